// The calendar screen's header routines, used by the month view and by every command that
// draws over the calendar. All draw with the colours of the configuration area in the program
// state (program_state.h) into the screen's cell array.
#pragma once

#include <string>

namespace mv::cal {

// Row 0: 35 blanks from column 20 in the header background with brown foreground, then
// " Please Wait " from column 31 in CEh (yellow on red, blinking). Shown on the terminal at
// once; stays until the header is redrawn.
void busy_notice();

// Rows 0 and 1 in header colours: the title line "MORVANDA V1.1" centred, the key line
// "ESC = Menu  ENTER = Notes  F1 = Help" centred, the month title from column 1; empties the
// last clock text so that the next clock tick redraws the clock.
void header_refresh();

// While the note editor is open: row 0 the title line, row 1 columns 20-57 blanked.
void editor_header();

// Rows 3 and 4: the weekday names between bars and the separator under them, in calendar
// colours; clears the menu-active flag.
void redraw_weekday_header();

// The clock, the key reader's idle routine: unless the menu-active flag is set, shows the
// time as "hh:mm:ss" with AM / PM at row 1, columns 65-75, in header colours, when it
// differs from the last clock text. Cursor position and shape are kept.
void clock_tick();

// Empties the last clock text (the next tick redraws).
void clock_invalidate();

// The clock's eight characters for a time of day: 0 h gives "12" with 'A', 1-11 h keep their
// two digits with 'A', 12 h gives "12" with 'P', 13-23 h give hour - 12 with a leading blank
// for one digit and 'P'. *am_pm receives the letter.
std::string clock_text(int hour, int minute, int second, char* am_pm);

}  // namespace mv::cal
