// The calendar's start-up: from the saved cursor shape to the drawn month of today.
#pragma once

namespace mv::cal {

// Start-up steps in order: cursor shape saved; exit, break and signal handlers installed;
// video set up with the cursor hidden; the database opened and the holidays loaded; the
// clock installed as the key reader's idle routine and the mouse turned on; the configuration
// record loaded or built and the reminders carried forward; the cell table built; the screen
// cleared in the `Calendar color` foreground on black with the cursor at row 23, column 0,
// hidden; the highlighted date set to today; the calendar window opened and the month drawn.
// The device must be in place (platform/device.h).
void startup();

// startup(), the hand-over of alarms for the terminal (setup/alarm_screen.h), and then the
// main loop; does not return while there is input.
void run_calendar();

}  // namespace mv::cal
