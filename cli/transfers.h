// The commands that move the calendar's data in and out of files: export-ics, import-ics.
// FILE "-" is the standard output or input. The result is the exit status (command_line.h);
// failures are CommandErrors.
//   export-ics FILE [--from DATE] [--to DATE] [--no-holidays]: the notes of the range (every
//     note by default) and the holidays (calendar_export.h); 0, or 1 when there was nothing.
//   import-ics FILE: ical_import.h; a line on standard output tells what was added. 0 when
//     something was added, 1 when nothing was new, 2 when a day could not be changed (each
//     named on standard error). Input over 16 MB is refused before it is read whole.
#pragma once

#include <string>

#include "calendar/dates.h"
#include "cli/command_line.h"

namespace mv::cli {

inline constexpr std::size_t kMostInput = std::size_t{16} << 20;

int run_transfer(const Invocation& inv, const std::string& dir, const cal::Date& today,
                 std::size_t* unmapped);

}  // namespace mv::cli
