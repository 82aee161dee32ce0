// The commands that move the calendar's data in and out of files: export-ics, import-ics,
// export-vcf, import-vcf.
// FILE "-" is the standard output or input. The result is the exit status (command_line.h);
// failures are CommandErrors.
//   export-ics FILE [--from DATE] [--to DATE] [--no-holidays]: the notes of the range (every
//     note by default) and the holidays (calendar_export.h); 0, or 1 when there was nothing.
//   import-ics FILE: ical_import.h; a line on standard output tells what was added. 0 when
//     something was added, 1 when nothing was new, 2 when a day could not be changed (each
//     named on standard error).
//   export-vcf FILE: the phone list as vCards 3.0 (phone_transfer.h); 0, or 1 when the list
//     is empty (the file is written all the same).
//   import-vcf FILE: vCards 3.0 and 4.0 into the phone list (phone_transfer.h); a line on
//     standard output tells what was added, each part that had to be cut is a line on standard
//     error. 0 when something was added, 1 when nothing was new; malformed text (vcard.h) is
//     2 with nothing stored.
// The imports are refused with status 3 while a calendar runs on the directory
// (database_access.h). Input over 16 MB is refused before it is read whole.
#pragma once

#include <string>

#include "calendar/dates.h"
#include "cli/command_line.h"

namespace mv::cli {

inline constexpr std::size_t kMostInput = std::size_t{16} << 20;

int run_transfer(const Invocation& inv, const std::string& dir, const cal::Date& today,
                 std::size_t* unmapped);

}  // namespace mv::cli
