#include "calendar/condense.h"

#include <cerrno>
#include <string>

#include "calendar/calendar_db.h"
#include "calendar/screen_helpers.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace mv::cal {

namespace {

// The host path of a file of the current directory, matched without regard to case.
std::string host_path(const std::string& dosname) {
  std::string host;
  if (!dos_to_host(dosname, &host)) return dosname;
  return host;
}

}  // namespace

void remove_condense_files() {
  FileSystem& fs = file_system();
  for (const char* ext : {".DB", ".IDX", ".CLN"}) {
    std::string p = host_path(std::string(kCondenseName) + ext);
    if (fs.exists(p)) fs.remove(p);
  }
}

bool copy_to_condense_files(ProgramState& st, isamcopycount* salvage) {
  if (ISAMDB* db = database(st)) isamclose(db);
  st.db = nullptr;
  remove_condense_files();
  static const isamindexdef wanted[] = {
      {kDateIndex, kDateKeys}, {kPhoneIndex, kPhoneKeys}, {nullptr, nullptr}};
  const int r = salvage != nullptr ? isamsalvage(kDatabaseName, kCondenseName, 0, wanted, salvage)
                                   : isamcopy(kDatabaseName, kCondenseName, nullptr, 0);
  if (r != ISAM_OK) {
    // A copy that failed part way can leave index files open whose close failed on the same
    // fault, with blocks cached; the record manager is started afresh (no database is open
    // now), so that the reopen reads the old files from the disk. The copy's error is kept,
    // and the host's error number of the call that failed.
    const int err = isamerrno;
    const int host_err = errno;
    isamexit();
    remove_condense_files();
    isamerrno = err;
    errno = host_err;
    return false;
  }
  return true;
}

bool replace_with_condense_files() {
  FileSystem& fs = file_system();
  const std::string old_db = host_path(kDataFileName);
  const std::string old_idx = host_path(kIndexFileName);
  const std::string new_db = host_path(std::string(kCondenseName) + ".DB");
  const std::string new_idx = host_path(std::string(kCondenseName) + ".IDX");
  // rename() replaces the target in one step, so there is no moment without a data file. The
  // index goes first: a crash between the two leaves the new index beside the old data, which
  // the check at the next start sees and repairs from the data file.
  // A rename that fails keeps its errno for the message.
  const auto failed = [] {
    const int host_err = errno;
    remove_condense_files();
    errno = host_err;
    return false;
  };
  if (fs.rename(new_idx, old_idx) != 0) return failed();
  if (fs.rename(new_db, old_db) != 0) return failed();
  // The copy's clean-close record names the new files (it is bound to them, not to their
  // names): beside them it spares the reopen a second check. The old pair's record goes first;
  // without a new one the reopen checks the pair.
  const std::string old_cln = host_path(kCleanFileName);
  const std::string new_cln = host_path(std::string(kCondenseName) + ".CLN");
  if (fs.exists(old_cln)) fs.remove(old_cln);
  if (fs.exists(new_cln)) fs.rename(new_cln, old_cln);
  return true;
}

bool condense_files(ProgramState& st) {
  return copy_to_condense_files(st, nullptr) && replace_with_condense_files();
}

std::string condense_failure_cause(int host_err, int err) {
  if (host_err == ENOSPC || host_err == EDQUOT || host_err == EFBIG)
    return "there is no room left on the disk";
  if (host_err == EACCES || host_err == EPERM || host_err == EROFS)
    return "there is no permission to write in this directory";
  if (host_err == EIO) return "the disk could not be read or written";
  // The new files are gone again; their directory still shows a lack of room or rights.
  std::string seen = file_problem(std::string(kCondenseName) + ".DB");
  if (!seen.empty()) return seen;
  return isamerrmsg(err);
}

void condense() {
  ProgramState& st = state();
  busy_notice();
  errno = 0;
  const bool done = condense_files(st);
  const int host_err = errno;
  const int err = isamerrno;
  if (reopen_database(st) == OpenOutcome::none) end_for_open_error(isamerrno);
  header_refresh();
  if (!done) {
    show_database_message(
        "The database could not be condensed: " + condense_failure_cause(host_err, err) +
        ". Nothing was changed. Press any key...");
  }
}

}  // namespace mv::cal
