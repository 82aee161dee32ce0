// Helpers for the tests that run the calendar program itself: the program's end as an
// exception, and a directory of its own to run in.
#pragma once

#include <string>

#include "calendar/calendar_db_testutil.h"

namespace mv::cal::testing {

// What the end hook of the tests throws: the program ended with status.
struct ProgramEnded {
  int status;
};
[[noreturn]] void throw_program_end(int status);

// For the life of the object: a fresh temporary directory is the current one and drive C
// (the printer is its file "printer.out"),
// the program's end throws ProgramEnded. Afterwards the program state is fresh again.
class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  const std::string& path() const { return cwd_.path(); }

 private:
  TempCwd cwd_;
};

// Start-up, then the main loop until the program ends: its exit status, or -1 when the
// headless device's input ran out first.
int run_program();

}  // namespace mv::cal::testing
