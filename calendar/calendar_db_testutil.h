// Helpers for the tests of the calendar's database: a temporary working directory, the
// program state's database closed at the end, and record counts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace mv::cal::testing {

// Makes a fresh temporary directory the current one for the life of the object; the old
// working directory comes back and the directory is removed afterwards.
class TempCwd {
 public:
  TempCwd();
  ~TempCwd();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string old_;
  std::string path_;
};

// A headless device that keeps the screen's text each time the program shows it: the last
// (shot), all of them one after the other (seen) and each apart (shots).
class ShotDevice : public HeadlessDevice {
 public:
  void present(const Screen& s) override {
    HeadlessDevice::present(s);
    shot.clear();
    for (int r = 0; r < kScreenRows; ++r) shot += s.text(r, 0, kScreenCols) + "\n";
    seen += shot;
    shots.push_back(shot);
  }
  std::string shot;
  std::string seen;
  std::vector<std::string> shots;
};

// Thrown by throw_end, the program-end hook of tests that go on after the program would end
// (set_program_end_hook): the status it would have ended with.
struct Ended {
  int status;
};
[[noreturn]] inline void throw_end(int status) { throw Ended{status}; }

// Closes st.db when there is one and lets go of the directory lock, as the end of the
// program does.
void close_database(ProgramState& st);

// Every record of the data file in file order.
std::vector<CalendarRecord> all_records(ISAMDB* db);

// How many records of each Switch value the data file holds.
std::map<std::string, int> count_by_switch(ISAMDB* db);

// A note text of n lines of 74 characters, line i beginning with prefix(i).
std::string note_lines(const std::vector<std::string>& lines);

// Reads or writes a whole host file.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace mv::cal::testing
