// The calendar's main loop and the routines its key table calls for date movements.
#pragma once

#include <functional>

namespace mv::cal {

// Runs the loop until a command ends the program (Exit, Ctrl-Break). Returns only when the
// device runs out of input (tests).
void main_loop();

// One pass of the loop: repaint the weekday header, read one event, dispatch it.
void main_loop_pass();

// Moves the highlighted date by a movement key and redraws (full redraw when the month
// changed or the key always redraws, else the highlight moves).
void move_highlighted_date(int key);

// Mouse selection: the day under the pointer's screen cell (row, col) becomes the highlighted
// date. Returns false (nothing changed) when the click is on no day.
bool select_day_at(int row, int col);

// Runs draw (which draws on the calendar) with the prompt of copy or range mode, when one is
// open, kept on top of it.
void draw_under_mode_prompt(const std::function<void()>& draw);

}  // namespace mv::cal
