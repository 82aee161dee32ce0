// One sync pass: the database of a directory and its vdir(s) brought in step both ways
// (sync_calendar.h and sync_contacts.h have the rules), then the pass ends.
//
// Order, so that a pass stopped at any point (killed) loses nothing and the next pass
// finishes the work:
//   1. the directory lock (database_access.h): refused while a calendar runs there (status 3);
//   2. the state of the last pass (sync_state.h), the vdir's files, the database: read, and
//      every change planned in memory;
//   3. the database's changes, one note or holiday at a time, each flushed before the next
//      (termination signals wait until it is written);
//   4. the vdir's files written (each through a renamed temporary) and removed;
//   5. the state, last, and only when it differs from the one read.
// Every step can be done again: a pass that finds a side already changed the way the plan
// says sees both sides equal and only records it; a block or "changed elsewhere" text that
// stands in the note already is not added again. A pass with nothing to do writes nothing.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "calendar/dates.h"
#include "cli/sync_calendar.h"

namespace mv::cli {

struct SyncOptions {
  std::string calendar_vdir;  // the .ics vdir
  std::string contacts_vdir;  // the .vcf vdir, empty: none
  bool force_delete = false;
  cal::Date today;
  std::time_t stamp = 0;
  // Called before each write of the pass with what it writes ("note 20241225", "holiday", "entry
  // NAME", "file NAME", "remove NAME", "state"); the tests stop a pass there.
  std::function<void(const std::string&)> before_write;
};

struct SyncResult {
  SyncLog log;
  int notes_changed = 0, holidays_changed = 0, entries_changed = 0;
  int files_written = 0, files_removed = 0;
  bool state_written = false;
};

// Runs one pass over the database of the absolute directory dir. Failures that stop the
// pass (no database, a vdir that is no directory, a damaged state file, a write that fails)
// are CommandErrors; a file passed over is a problem in the log.
SyncResult sync_pass(const std::string& dir, const SyncOptions& options);

}  // namespace mv::cli
