/*
 * Gives each test a fresh calendar in a scratch directory, with scripted keys and scripted answers
 * to critical errors. SetUp installs the device and the error handler before it creates the
 * database and draws the month, and TearDown closes the database while both are still in place.
 * The device stores the screen's text at each wait for input, and searches look only there, so
 * text drawn and wiped between two waits is not found.
 */
#include "transfer/transfer_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "platform/screen.h"

namespace mv::transfer::testing {

std::optional<InputEvent> RecordingDevice::wait_event(int timeout_ms) {
  std::string s;
  for (int r = 0; r < kScreenRows; ++r) s += screen().text(r, 0, kScreenCols) + "\n";
  // A screen equal to the last one is dropped, so repeated waits add nothing; one that returns
  // after a change is stored again.
  if (screens_.empty() || screens_.back() != s) screens_.push_back(s);
  return HeadlessDevice::wait_event(timeout_ms);
}

bool RecordingDevice::showed(const std::string& text) const { return !screen_with(text).empty(); }

std::string RecordingDevice::screen_with(const std::string& text) const {
  for (const std::string& s : screens_)
    if (s.find(text) != std::string::npos) return s;
  return "";
}

void RecordingDevice::type(const std::string& text) {
  // Unsigned, so characters from 0x80 up do not become negative keys.
  for (unsigned char c : text) push_key(c);
}

void TransferTest::SetUp() {
  setenv("MORVANDA_DRIVE_C", cwd_.path().c_str(), 1);
  // No test reaches a real spooler.
  setenv("MORVANDA_PRINTER", cwd_.file("printer.out").c_str(), 1);
  set_device(&dev);
  // The handler captures this, so TearDown must put the old one back before the fixture is
  // destroyed.
  old_handler_ = set_critical_handler([this](const CriticalError& e) {
    asked.push_back(e);
    CriticalAnswer a = CriticalAnswer::abort;
    if (!answers.empty()) {
      a = answers.front();
      answers.erase(answers.begin());
    }
    if (a == CriticalAnswer::abort) cal::state().abort_flag = true;
    return a;
  });
  cal::ProgramState& st = cal::state();
  st.config = ConfigArea::defaults(Palette::colour);
  cal::create_database(st);
  ASSERT_NE(st.db, nullptr);
  st.highlighted = cal::Date{2026, 12, 22};
  cal::draw_month();
}

void TransferTest::TearDown() {
  cal::ProgramState& st = cal::state();
  cal::testing::close_database(st);
  st.calendar_window.reset();
  st.abort_flag = false;
  set_critical_handler(std::move(old_handler_));
  set_device(nullptr);
  unsetenv("MORVANDA_DRIVE_C");
  unsetenv("MORVANDA_PRINTER");
}

ISAMDB* TransferTest::db() { return cal::database(cal::state()); }

void TransferTest::store(const std::string& text) {
  ASSERT_EQ(cal::write_note(db(), cal::date_text(cal::state().highlighted), text), 1);
}

bool TransferTest::stored(std::string* text) {
  return cal::read_note(db(), cal::date_text(cal::state().highlighted), *text);
}

}  // namespace mv::transfer::testing
