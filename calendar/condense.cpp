#include "calendar/condense.h"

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
  static const char* const date_keys[] = {"switch", "Date", nullptr};
  static const char* const phone_keys[] = {"Switch", "Short note", nullptr};
  static const isamindexdef wanted[] = {
      {kDateIndex, date_keys}, {kPhoneIndex, phone_keys}, {nullptr, nullptr}};
  const int r = salvage != nullptr ? isamsalvage(kDatabaseName, kCondenseName, 0, wanted, salvage)
                                   : isamcopy(kDatabaseName, kCondenseName, nullptr, 0);
  if (r != ISAM_OK) {
    // A copy that failed part way can leave index files open whose close failed on the same
    // fault, with blocks cached; the record manager is started afresh (no database is open
    // now), so that the reopen reads the old files from the disk. The copy's error is kept.
    int err = isamerrno;
    isamexit();
    remove_condense_files();
    isamerrno = err;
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
  if (fs.rename(new_idx, old_idx) != 0) {
    remove_condense_files();
    return false;
  }
  if (fs.rename(new_db, old_db) != 0) {
    remove_condense_files();
    return false;
  }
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

void condense() {
  ProgramState& st = state();
  busy_notice();
  condense_files(st);
  if (reopen_database(st) == OpenOutcome::none) end_for_open_error(isamerrno);
  header_refresh();
}

}  // namespace mv::cal
