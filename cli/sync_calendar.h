// The calendar's side of a sync pass: the notes and holidays of the database against a vdir
// of .ics files, planned in memory (nothing is written here; sync_pass.h carries it out).
//
// Own items: one per day's note and one per holiday, with export-ics's UIDs and contents
// (calendar_export.h), each in the file UID.ics. Against the state of the last pass:
//
//   database        file            result
//   changed, new    unchanged, none the file is written from the database
//   unchanged       changed, new    the note (holiday) takes the file's text
//   changed         changed         a note keeps its text, then "-- changed elsewhere --"
//                                   and the file's text below an empty line; the file is
//                                   rewritten from it. A holiday keeps its name (a message
//                                   names the other one) and the file is rewritten
//   deleted         unchanged       the file is removed
//   unchanged       deleted         the note (holiday) is deleted
//   deleted         changed         the note (holiday) is made again from the file
//   changed         deleted         the file is written again
// Both sides equal counts as in step, whatever changed. A note's own item is its text
// without the blocks foreign items gave it (while they stand); a holiday a foreign item made
// is no own item while it stands as made.
//
// The file's text: an event on the UID's day alone gives the lines the import step gives it
// (its time, summary and description); a holiday's file gives its name. An own note file whose
// event moved (to other days, or repeating) is a move: its lines go to the days it now falls
// on as the user's text, the UID's day loses its own text as if the file were deleted, and
// the file goes (or is rewritten, when the day's note changed too).
//
// Foreign items (every other .ics file): imported as import-ics does (ical_import.h) and
// remembered with the pieces they gave. A changed file: each old piece that still stands is
// replaced by the new piece of the same day (or removed), the other new pieces are added
// (once: a block standing there already is not added again). A deleted file: its pieces that
// stand are removed, unless another file gave the same piece. A foreign file is never
// written or removed.
//
// A file that cannot be read or parsed, a text that would pass a note's 159 lines, a name
// that fits no holiday, a full holiday table: the item is passed over with a message (the
// pass ends with status 2) and its state stays as it was, so the next pass tries again.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calendar/dates.h"
#include "calendar/holiday_table.h"
#include "cli/sync_state.h"
#include "cli/sync_vdir.h"

namespace mv::cli {

// The database's part the calendar side reads and changes.
struct CalendarData {
  std::map<std::string, std::string> notes;  // yyyymmdd -> Note text
  HolidayTables holidays;
};

// What a vdir's side of a pass does to the vdir, and the state it leaves.
struct VdirPlan {
  VdirState state;  // the stamps of files to write are filled in when they are written
  std::map<std::string, std::string> writes;  // file name -> bytes
  std::set<std::string> removes;
};

// What a pass tells the user.
struct SyncLog {
  std::vector<std::string> problems;  // one line each, naming the file; status 2
  std::vector<std::string> notices;   // what the user should know, no failure
  std::size_t unmapped = 0;           // characters taken in as '?'
  int files_read = 0;
};

struct PlanOptions {
  cal::Date today;        // bounds the days of repeating items (ical_reader.h)
  std::time_t stamp = 0;  // the DTSTAMP of the files written
  // A vdir with no item at all, while the last pass left some, is refused (status 2: a
  // vdir emptied by mistake would delete every note); force_delete takes it as it is.
  bool force_delete = false;
};

// Plans the calendar side: data is changed as the database is to be; old is the state of
// the last pass with this vdir (empty for a first pass).
VdirPlan plan_calendar(CalendarData& data, const VdirState& old, const Vdir& vdir,
                       const PlanOptions& options, SyncLog* log);

}  // namespace mv::cli
