// Alarms on the calendar's screen. While the calendar draws on its terminal it holds the
// hand-over of the resident alarm program (ringot/protocol.h): alarms that ring for that
// terminal come to the calendar instead of being written across its screen, and the calendar
// shows each in a window with the bell; a key closes the window, which gives back what it
// covered. Without the hand-over (no alarm program, or the calendar on another terminal, or a
// shell on the terminal) the alarm program writes to the terminal as it always does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ringot/screen_link.h"

namespace mv::setup {

// The calendar draws on terminal_fd from now on: the hand-over is offered to the resident
// alarm program when one runs. Only the program itself calls this (tests give a
// pseudo-terminal); until then the other routines do nothing.
void start_alarm_screen(int terminal_fd);

// The calendar no longer draws on the terminal at all: as before start_alarm_screen().
void end_alarm_screen();

// The terminal goes to another program (Shell): the hand-over ends.
void leave_alarm_screen();
// The calendar draws on its terminal again (after Shell; also when the Alarm command finds the
// alarm program, which may have been started since): the hand-over is offered when it is not
// held.
void enter_alarm_screen();
// True while the hand-over is held (or offered and not refused yet).
bool alarm_screen_held();

// Part of the key reader's idle routine: shows every alarm handed over, each in its window
// until a key is pressed. Alarms that arrive meanwhile open their windows on top.
void show_handed_alarms();

// One alarm's window, as show_handed_alarms() opens it: the time in the title, the message
// (code page 437) cut into lines at blanks, "Press any key..."; shown with the bell until a key
// (which is taken). on_screen runs once the window is on the terminal.
void show_alarm_window(const ringot::HandedAlarm& alarm, const std::function<void()>& on_screen);

// The message lines of that window: words put into lines of at most width characters (a
// longer word is cut), at most max_lines of them.
std::vector<std::string> alarm_message_lines(const std::string& cp437, std::size_t width,
                                             std::size_t max_lines);

}  // namespace mv::setup
