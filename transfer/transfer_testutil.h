// Helpers of the transfer commands' tests: a calendar database in a directory of its own
// (drive C mounted there, the printer its file "printer.out"), a headless device that
// remembers every screen it waited on, and a critical-error handler that records what it was
// asked and answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/calendar_db_testutil.h"
#include "platform/critical_error.h"
#include "platform/headless.h"

namespace mv::transfer::testing {

// Remembers the screen's 25 rows each time input is awaited.
class RecordingDevice : public HeadlessDevice {
 public:
  std::optional<InputEvent> wait_event(int timeout_ms) override;
  // Whether any remembered screen showed text.
  bool showed(const std::string& text) const;
  // The remembered screen that showed text first ("" when none).
  std::string screen_with(const std::string& text) const;
  void forget() { screens_.clear(); }
  void type(const std::string& text);

 private:
  std::vector<std::string> screens_;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static ISAMDB* db();
  // The highlighted day is 22 December 2026 unless a test moves it.
  static std::string day() { return "20261222"; }
  // Stores a note for the highlighted day.
  void store(const std::string& text);
  // The highlighted day's note; false when it has none.
  bool stored(std::string* text);
  std::string file(const std::string& name) const { return cwd_.file(name); }
  const std::string& dir() const { return cwd_.path(); }

  cal::testing::TempCwd cwd_;
  RecordingDevice dev;
  std::vector<CriticalError> asked;
  std::vector<CriticalAnswer> answers;  // then Abort

 private:
  CriticalHandler old_handler_;
};

}  // namespace mv::transfer::testing
