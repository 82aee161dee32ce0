// The program state of the calendar's main loop: one instance for the whole run, owned by the
// main loop and read and written by the commands it calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calendar/config_area.h"
#include "calendar/dates.h"
#include "db/isam/isam.h"
#include "kit/window.h"
#include "platform/database_lock.h"
#include "platform/dir_lock.h"

namespace mv::cal {

struct ProgramState {
  // The day every day command acts on; starts as the system date.
  Date highlighted;

  // The database "morvanda" opened at start-up; null while the program runs without one.
  // Index handles are looked up by name ("date & time", "phone index") when needed.
  ISAMDB* db = nullptr;

  // The configuration area (colours and options), read or built at start-up, in memory for
  // the run.
  ConfigArea config = ConfigArea::defaults(Palette::colour);

  // The first 40 characters of `Nag string`, trailing white space removed; taken at start-up
  // and again after Setup.
  std::string nag_string;

  // The 12000-byte note buffer, held by the commands that keep a whole note record in memory
  // (carry-forward, edit, copy mode) and released (emptied) by them; copy mode keeps it until
  // the mode ends.
  std::vector<char> note_buffer;

  // Set at the top of every loop pass, cleared when the main menu opens; Delete and Exit ask
  // for confirmation only when it is set.
  bool in_calendar = false;
  // Set while the main menu or the setup screen is shown; the clock does not tick then.
  bool menu_active = false;

  bool copy_mode = false;
  bool range_mode = false;
  bool range_waiting_for_start = false;
  std::int32_t range_start = 0;  // day numbers, start not after end once chosen
  std::int32_t range_end = 0;
  char range_action = 0;          // 'E', 'P' or 0 (Esc)
  // Set by the range step from its " Export or Print notes (E/P) " answer until the range run
  // has taken it: only then does the export command run the range. Range mode's end clears it
  // with the range's end and action, so that no later export repeats an old run.
  bool range_run_due = false;
  // The prompt window of copy or range mode while one is open (closed by Exit).
  std::unique_ptr<kit::Window> mode_window;

  // Set by the critical-error handler when the user answers A; printing and import test it.
  bool abort_flag = false;

  // Drive letter, colon, backslash, path: recorded when the database is opened, restored at
  // exit. Empty until then.
  std::string startup_directory;

  // The full-screen calendar window: screen rows 0-24, columns 1-78, no border.
  std::unique_ptr<kit::Window> calendar_window;

  // Cursor shape saved at start-up and restored at exit.
  std::uint16_t saved_cursor_shape = 0x0607;

  // Set by the note editor while a note is open: stores it as Esc would when it was changed.
  // The Ctrl-Break handler runs it on a hang-up (SIGHUP) or SIGTERM, before the end.
  std::function<void()> store_open_note;

  // False when the database's directory was named (--dir, MORVANDA_HOME): the database is
  // opened or made in the current directory, never looked for along PATH.
  bool search_path = true;

  // The lock on the directory of the open database: one calendar at a time works on it.
  std::unique_ptr<DirectoryLock> database_lock;
  // The write lock of that directory (platform/database_lock.h); null where none can be had.
  std::unique_ptr<DatabaseLock> write_lock;
};

// The one program state.
ProgramState& state();

}  // namespace mv::cal
