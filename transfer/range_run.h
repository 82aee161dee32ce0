// The range run: after the range's end was chosen and " Export or Print notes (E/P) " answered,
// every day from the range start to the range end (both included, by day number) is made the
// highlighted day in turn and its note, when it has one, written by writenote: for 'E' to the
// file "%02d%02d%04d.EXP" (month, day, year) of the current directory, named in the export
// name buffer; for 'P' to the printer, each note ending with a form feed. Days without a note
// are passed over. With no answer (range action 0) nothing is written.
//
// Before an export that would write more than kRangeFilesWithoutAsking files, the run asks
// "This writes N files. Continue? (Y/N) N" (N the default); N or Esc writes nothing and says
// "Nothing was written. Press any key...". A day whose note could not be written whole (a file
// that cannot be created, a write answered with Abort) stops that day only; at the end the run
// says how many days could not be written, why the first of them failed, and whether their
// files were left as they were (range_failure_message).
//
// Range mode is off at the end, and the month of the highlighted day (the range's last day
// after a run) is drawn anew so that its highlight shows.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/note_export.h"

namespace mv::transfer {

inline constexpr int kRangeFilesWithoutAsking = 31;

void rangerun();

// The export file name of a date: "03051992.EXP" for 5 March 1992.
std::string range_file_name(int year, int month, int day);

// What a run over [first, last] with action ('E', 'P') did, for the message at its end and
// for tests and the benchmark.
struct RangeOutcome {
  int days_with_notes = 0;
  int written = 0;
  int failed = 0;
  int changed = 0;             // of the failed days: files left incomplete, not as they were
  WriteFailure first_failure;  // what kept the first failed day from being written
  bool declined = false;       // the question before many files was answered N or Esc
};

// The message at the end of a run with failed days, in three lines for 'E': "2 of 5 days could
// not be written:", the first failure's reason and what became of the files ("The disk is
// full. Their files were not changed."), "Press any key..."; for 'P' the one line "1 of 3 days
// could not be printed. Press any key...".
std::string range_failure_message(const RangeOutcome& out, char action);

// The run itself without the question or the drawing at the end: every day of [first, last]
// made the highlighted day, each note written. The screen's busy notice and header refresh of
// writenote still happen.
RangeOutcome run_range_days(std::int32_t first, std::int32_t last, char action);

// How many days of [first, last] have a note (exact finds in index "date & time").
int count_days_with_notes(std::int32_t first, std::int32_t last);

}  // namespace mv::transfer
