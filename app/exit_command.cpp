#include "app/exit_command.h"

#include <csignal>
#include <functional>

#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace mv::cal {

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
  end_program(0);
}

void ctrl_break_handler() {
  // A hang-up (the terminal closed) or SIGTERM while a changed note is open: it is stored as
  // Esc would store it, here in the program's own flow after the signal, never in the signal
  // handler. The routine is taken first, so that a failure inside it cannot run it again.
  ProgramState& st = state();
  if (const int sig = break_signal(); (sig == SIGHUP || sig == SIGTERM) && st.store_open_note) {
    std::function<void()> store = std::move(st.store_open_note);
    st.store_open_note = nullptr;
    store();
  }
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
  end_program(1);
}

}  // namespace mv::cal
