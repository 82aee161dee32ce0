// Shell to DOS (s, S, Ctrl+S, Alt+S, menu "Shell"): the user's shell on the terminal while the
// calendar waits, and back.
//
//   1. the busy notice; the current directory remembered;
//   2. the screen saved to "calscrn.cal" in the current directory (kit/screen_file.h);
//   3. the hand-over of alarms ended (setup/alarm_screen.h), the terminal handed back,
//      cleared, "Type exit to return to calendar" printed;
//   4. the free space of the current drive asked; a drive that cannot be asked prints
//      "\nError on getdfree" and ends the program with status 0;
//   5. $SHELL (or /bin/sh) run as a child process; one that cannot start, or that is killed,
//      simply returns;
//   6. the cursor hidden, the directory restored, the terminal taken again, the screen
//      restored from "calscrn.cal" (redrawn when the file could not be written or read back),
//      the file removed, the header refreshed, and the hand-over of alarms offered again.
// The database stays open and the directory lock held, so a calendar started from the shell
// in the same directory is refused.
#pragma once

namespace mv::cal {

inline constexpr const char* kScreenFileName = "calscrn.cal";

void shell_to_dos();

}  // namespace mv::cal
