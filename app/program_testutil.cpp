/*
 * Runs the calendar inside a test process, with its exit turned into an exception. ProgramDir
 * points the environment at a temporary directory and installs a hook that throws ProgramEnded;
 * run() and run_program() catch it and return the status, or -1 once the pushed keys are used up.
 * CalendarTest skips startup() and builds the database and month itself, so ProgramDir must exist
 * before SetUp.
 */
#include "app/program_testutil.h"

#include <cstdlib>

#include "app/exit_command.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/critical_error.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/signals.h"

namespace mv::cal::testing {

void throw_program_end(int status) { throw ProgramEnded{status}; }

ProgramDir::ProgramDir() {
  setenv("MORVANDA_DRIVE_C", cwd_.path().c_str(), 1);
  setenv("MORVANDA_PRINTER", cwd_.file("printer.out").c_str(), 1);
  // Shell to DOS must not start an interactive shell on the tester's terminal.
  const char* sh = std::getenv("SHELL");
  saved_shell_ = sh ? sh : "";
  // Kept apart from the saved text so that the destructor can tell an unset SHELL from an empty
  // one.
  had_shell_ = sh != nullptr;
  setenv("SHELL", "true", 1);
  state() = ProgramState{};
  set_program_end_hook(&throw_program_end);
}

// The hooks and handlers are global and would outlive the test, so they are cleared here, while
// cwd_ still exists.
ProgramDir::~ProgramDir() {
  set_program_end_hook(nullptr);
  kit::set_idle({});
  set_printer_wait_hooks({});
  set_critical_handler({});
  state() = ProgramState{};
  unsetenv("MORVANDA_DRIVE_C");
  unsetenv("MORVANDA_PRINTER");
  if (had_shell_) {
    setenv("SHELL", saved_shell_.c_str(), 1);
  } else {
    unsetenv("SHELL");
  }
}

void CalendarTest::SetUp() {
  ProgramState& st = state();
  st.config = ConfigArea::defaults(Palette::colour);
  create_database(st);
  ASSERT_NE(st.db, nullptr);
  set_break_handler(&ctrl_break_handler);
  screen().clear(0x07);
  build_cell_table();
  show(Date{2020, 8, 30});
}

void CalendarTest::TearDown() {
  // The F12 handler captures this fixture, so it must go before the fixture does.
  kit::set_hot_key(key::F12, {});
  EXPECT_TRUE(looks_.empty()) << looks_.size() << " looks at the screen did not happen";
  set_break_handler({});
  ProgramState& st = state();
  st.mode_window.reset();
  st.calendar_window.reset();
  close_database(st);
}

void CalendarTest::show(Date d) {
  state().highlighted = d;
  state().calendar_window.reset();
  full_redraw();
}

// Exhausted input unwinds out of whatever was reading keys, open dialogs included.
int CalendarTest::run() {
  try {
    for (;;) main_loop_pass();
  } catch (const ProgramEnded& e) {
    return e.status;
  } catch (const HeadlessExhausted&) {
  }
  return -1;
}

void CalendarTest::add_note(Date d, const std::string& text) {
  ASSERT_EQ(write_note(database(state()), date_text(d), text), 1);
  full_redraw();
}

bool CalendarTest::has_note(Date d) {
  std::string text;
  return read_note(database(state()), date_text(d), text);
}

// One handler serves the whole queue, first in, first out: with key A, look x, key B, look y, x
// runs between A and B.
void CalendarTest::look(std::function<void()> check) {
  looks_.push_back(std::move(check));
  kit::set_hot_key(key::F12, [this] {
    ASSERT_FALSE(looks_.empty());
    std::function<void()> next = std::move(looks_.front());
    looks_.pop_front();
    next();
  });
  dev().push_key(key::F12);
}

int run_program() {
  try {
    startup();
    main_loop();
  } catch (const ProgramEnded& e) {
    return e.status;
  } catch (const HeadlessExhausted&) {
    return -1;
  }
  return -1;
}

}  // namespace mv::cal::testing
