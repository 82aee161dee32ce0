#include "app/shell_command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/main_loop.h"
#include "calendar/month_view.h"
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/screen_file.h"
#include "platform/device.h"
#include "platform/file.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "setup/alarm_screen.h"

namespace mv::cal {

namespace {
// Text for the terminal while it is handed back (nothing when the output is not a terminal,
// as in the tests).
void say(const char* text) {
  if (!isatty(STDOUT_FILENO)) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
}
}  // namespace

void shell_to_dos() {
  busy_notice();
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec);
  const bool saved = kit::save_screen_file(kScreenFileName);

  Screen& s = screen();
  setup::leave_alarm_screen();  // alarms go to the terminal as text while the shell has it
  device().suspend();
  s.set_cursor_visible(true);
  say("\033[H\033[2J");  // cls
  say("Type exit to return to calendar\n");

  std::uint64_t free_bytes = 0;
  if (ec || !free_disk_space(dir.string(), &free_bytes)) {
    say("\nError on getdfree");
    end_program(0);
  }
  // Whatever the free space, the shell runs as an ordinary child: the calendar keeps its
  // memory, so there is nothing to swap out.
  run_child_shell(user_shell());

  s.set_cursor_visible(false);
  if (!ec) std::filesystem::current_path(dir, ec);
  device().resume();
  if (!saved || !kit::restore_screen_file(kScreenFileName)) {
    if (state().calendar_window) draw_under_mode_prompt(&full_redraw);
  }
  if (saved) file_system().remove(kScreenFileName);
  header_refresh();
  device().present(s);
  setup::enter_alarm_screen();
}

}  // namespace mv::cal
