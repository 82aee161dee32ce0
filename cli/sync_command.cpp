/*
 * Runs one sync pass from the command line's arguments, prints its problems to standard error and
 * its notices and a summary to standard output, and turns the outcome into the exit status.
 */
#include "cli/sync_command.h"

#include <cstdio>
#include <ctime>

#include "cli/sync_pass.h"

namespace mv::cli {

namespace {

// Zero takes the plural: 0 gives "0 notes", 1 gives "1 note".
std::string count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int run_sync(const Invocation& inv, const std::string& dir, const cal::Date& today,
             std::size_t* unmapped) {
  SyncOptions o;
  o.calendar_vdir = inv.args[0];
  o.contacts_vdir = inv.contacts;
  o.force_delete = inv.force_delete;
  o.today = today;
  // Read once, so the files written in a pass share one stamp.
  o.stamp = std::time(nullptr);
  const SyncResult r = sync_pass(dir, o);
  *unmapped += r.log.unmapped;
  for (const std::string& p : r.log.problems) std::fprintf(stderr, "morvanda: %s\n", p.c_str());
  for (const std::string& n : r.log.notices) std::printf("%s\n", n.c_str());
  std::string db = count(r.notes_changed, "note", "notes") + ", " +
                   count(r.holidays_changed, "holiday", "holidays");
  if (!inv.contacts.empty()) db += ", " + count(r.entries_changed, "phone entry", "phone entries");
  std::printf("%s changed in the calendar; %s written, %s removed in the vdir%s\n", db.c_str(),
              count(r.files_written, "file", "files").c_str(),
              count(r.files_removed, "file", "files").c_str(), inv.contacts.empty() ? "" : "s");
  // Problems alone decide the status; notices leave it at kDone.
  return r.log.problems.empty() ? kDone : kUsage;
}

}  // namespace mv::cli
