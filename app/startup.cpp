#include "app/startup.h"

#include <unistd.h>

#include "app/critical_error_window.h"
#include "app/day_commands.h"
#include "app/exit_command.h"
#include "app/main_loop.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "platform/keyboard.h"
#include "platform/locked_file_system.h"
#include "calendar/startup_db.h"
#include "editor/edit_text.h"
#include "kit/key_reader.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "setup/alarm_link.h"
#include "setup/alarm_screen.h"
#include "setup/help_setup.h"
#include "transfer/note_export.h"

namespace mv::cal {

void startup() {
  ProgramState& st = state();
  Screen& s = screen();
  // 1-2. Cursor shape; Ctrl-Break, the critical errors and the signals. The routine that
  // closes the database at every exit is the record manager's own, registered when it starts.
  st.saved_cursor_shape = s.cursor_shape();
  install_signal_handlers(&TerminalDevice::emergency_restore);
  set_break_handler(&ctrl_break_handler);
  install_critical_error_handler();
  // The range selection's answer goes to the export command, which runs the range.
  set_range_run(&transfer::exportnote);
  // 4. Video: the cursor hidden.
  s.set_cursor_visible(false);
  // The database's write lock: held from the first change of a file until the program next
  // waits for the user, its changes flushed then (platform/database_lock.h), so that the
  // commands beside the calendar never read half a change.
  static LockedFileSystem locked(file_system(), [] { return state().write_lock.get(); });
  static FileSystemOverride locked_files(locked);
  set_wait_hook([] {
    if (!locked.changed()) return;
    ProgramState& ps = state();
    const int saved = isamerrno;
    if (ps.db != nullptr) isamflush(database(ps));
    isamerrno = saved;
    locked.release();
  });
  // 5-6. Database and holidays.
  startup_open_database(st);
  // 7. Help: the help file, F1, the help window; category 1 in the calendar.
  setup::define_program_help();
  // 8. Clock and mouse. The idle routine also shows the alarms the resident alarm program
  // hands to the calendar while it draws on its terminal.
  kit::set_idle([] {
    clock_tick();
    setup::show_handed_alarms();
  });
  mouse_init();
  // The note editor's alarm command reaches the alarm program through the alarm link.
  ed::edalarmhooks() = {&setup::alarm_program_resident,
                        [](const std::vector<std::string>& argv) { setup::hand_alarm_over(argv); }};
  // 9-15. Configuration record, nag string, carry-forward.
  startup_configuration(st);
  // 16. Cell table.
  build_cell_table();
  // 17. Clear the screen.
  std::uint8_t fg = st.config.color(ColorField::calendar).foreground & 0x0F;
  s.clear(fg);
  s.set_cursor(23, 0);
  s.set_cursor_visible(false);
  // 18. Today.
  DateTime t = now();
  st.highlighted = Date{t.year, t.month, t.day};
  // 19. The calendar window, the grid and the month.
  st.calendar_window.reset();
  full_redraw();
}

void run_calendar() {
  startup();
  // The calendar draws on the terminal of its standard output: alarms for it come here.
  setup::start_alarm_screen(STDOUT_FILENO);
  main_loop();
}

}  // namespace mv::cal
