#include "calendar/exit_command.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/device.h"
#include "platform/dos_path.h"
#include "platform/screen.h"

namespace mv::cal {

namespace {
void (*g_end_hook)(int) = nullptr;

// The record manager's exit routine runs on every end (it closes what is still open); it is
// called here, before the static objects go, as well as at exit.
[[noreturn]] void end_process(int status) {
  isamexit();
  device().suspend();
  if (g_end_hook) {
    g_end_hook(status);
  }
  std::exit(status);
}
}  // namespace

void set_program_end_hook(void (*hook)(int)) { g_end_hook = hook; }

void close_program_database() {
  ProgramState& st = state();
  if (st.db != nullptr) {
    isamclose(st.db);
    st.db = nullptr;
  }
}

void restore_startup_directory() {
  const std::string& dir = state().startup_directory;
  if (dir.empty()) return;
  std::string host;
  if (dos_to_host(dir, &host) && chdir(host.empty() ? "/" : host.c_str()) != 0) {
    // The directory is gone: stay where we are.
  }
}

void exit_command() {
  ProgramState& st = state();
  if (st.in_calendar) {
    auto w = kit::open_window(11, 27, 13, 53, kit::kBorderDouble, 0x04, 0x0F);
    for (;;) {
      w->move_to(0, 1);
      w->write("Exit to DOS? (Y or N) Y\b");
      char a = kit::ask_yes_no(*w, 0, 23, 'Y');
      if (a == 0) {
        st.menu_active = false;
        return;
      }
      if (a == 'N') return;
      if (a == 'Y') break;
    }
  }
  st.mode_window.reset();
  busy_notice();
  close_program_database();
  restore_startup_directory();
  Screen& s = screen();
  s.set_cursor_visible(true);
  st.calendar_window.reset();
  s.clear(0x07);
  s.set_cursor(23, 0);
  s.set_cursor_shape(st.saved_cursor_shape);
  device().present(s);
  end_process(0);
}

void ctrl_break_handler() {
  close_program_database();
  restore_startup_directory();
  Screen& s = screen();
  s.set_cursor_visible(true);
  kit::Window* w = kit::Window::active();
  if (w) {
    w->set_cursor(23, 0);
  } else {
    s.set_cursor(23, 0);
  }
  end_process(1);
}

}  // namespace mv::cal
