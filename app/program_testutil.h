// Helpers for the tests that run the calendar program itself: the program's end as an
// exception, and a directory of its own to run in.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>

#include "calendar/calendar_db_testutil.h"
#include "calendar/dates.h"
#include "platform/clock.h"
#include "platform/headless.h"

namespace mv::cal::testing {

// What the end hook of the tests throws: the program ended with status.
struct ProgramEnded {
  int status;
};
[[noreturn]] void throw_program_end(int status);

// For the life of the object: a fresh temporary directory is the current one and drive C
// (the printer is its file "printer.out"), the program's end throws ProgramEnded, and the
// user's shell ($SHELL) is "true", so that Shell to DOS comes straight back. Afterwards the
// program state is fresh again.
class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  const std::string& path() const { return cwd_.path(); }

 private:
  TempCwd cwd_;
  std::string saved_shell_;
  bool had_shell_ = false;
};

// The calendar drawn on a fresh database in a directory of its own (ProgramDir), on a headless
// device, today fixed at 30 August 2020 09:05:07, the month of `start` shown. Loop passes read
// the keys pushed; run() goes on until they are used up.
class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Shows d with a full redraw.
  void show(Date d);
  // Main loop passes until the input runs out; the status when the program ended, else -1.
  int run();
  void keys(std::initializer_list<int> k) { hs_.dev().push_keys(k); }
  // Adds a note for d straight through the database and redraws the month.
  void add_note(Date d, const std::string& text);
  bool has_note(Date d);
  HeadlessDevice& dev() { return hs_.dev(); }
  // Runs check with the screen as it is when the key reader takes the next key pushed after
  // the ones pushed so far (an F12 is pushed for it). Every look must happen by TearDown.
  void look(std::function<void()> check);

  ProgramDir dir_;
  ClockOverride clock_{[] { return DateTime{2020, 8, 30, 9, 5, 7}; }};
  HeadlessScope hs_;
  std::deque<std::function<void()>> looks_;
};

// Start-up, then the main loop until the program ends: its exit status, or -1 when the
// headless device's input ran out first.
int run_program();

}  // namespace mv::cal::testing
