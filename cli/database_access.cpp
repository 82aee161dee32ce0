/*
 * Opens a command's pair of database files under the locks its mode asks for, and undoes the hold
 * in the opposite order. The constructor runs open, whose failures leave through fail or damaged;
 * begin_change, finish and release then move db_ and lock_ through the change. A null db_ marks a
 * database already closed, and a null lock_ is tolerated throughout.
 */
#include "cli/database_access.h"

#include "calendar/calendar_db.h"
#include "cli/command_error.h"
#include "cli/command_line.h"

namespace mv::cli {

DatabaseAccess::DatabaseAccess(const std::string& dir, Mode mode) : dir_(dir), mode_(mode) {
  try {
    // A constructor that throws gets no destructor call, so whatever open had acquired must be let
    // go here before the error goes on.
    open();
  } catch (...) {
    release();
    throw;
  }
}

void DatabaseAccess::open() {
  const std::string& dir = dir_;
  const Mode mode = mode_;
  if (mode == Mode::change) {
    switch (DirectoryLock::take(dir, &dir_lock_)) {
      case DirectoryLock::Result::held:
        fail(kBusy, "the calendar is open in " + dir + "; leave it first");
      case DirectoryLock::Result::taken:
      case DirectoryLock::Result::unlocked:
        break;
    }
  }
  // In change mode this only opens the lock; readers are not kept out until begin_change.
  lock_ = DatabaseLock::open(dir);
  if (lock_ && mode == Mode::read && lock_->begin_read(kBusyWaitMs) == DatabaseLock::Result::busy)
    fail(kBusy, "the calendar is writing; try again");
  db_ = isamopenat(dir.c_str(), cal::kDatabaseName,
                   mode == Mode::read ? ISAM_READONLY : ISAM_READWRITE);
  if (db_ == nullptr) {
    if (isamerrno == ISAM_ENOFILE) fail(kUsage, dir + ": no MORVANDA.DB here");
    if (isamerrno == ISAM_ENOMEM) fail(kUsage, dir + ": out of memory");
    damaged();
  }
  // A non-null handle is not enough: an error left in isamerrno by the open counts as damage too.
  if (isamerrno != ISAM_ENONE) damaged();
  date_ = isamgetindex(db_, cal::kDateIndex);
  phone_ = isamgetindex(db_, cal::kPhoneIndex);
  if (date_ == nullptr || phone_ == nullptr || isamfieldcount(db_) != 5) damaged();
}

DatabaseAccess::~DatabaseAccess() { release(); }

void DatabaseAccess::release() {
  // The close comes before the locks go, so no other process gets in while this one still has the
  // files open.
  if (db_ != nullptr) isamclose(db_);
  db_ = nullptr;
  if (lock_) {
    lock_->end_read();
    lock_->end_write();
  }
}

void DatabaseAccess::begin_change() {
  if (mode_ != Mode::change) return;
  if (lock_) lock_->begin_write();
}

void DatabaseAccess::finish() {
  if (db_ == nullptr) return;
  ISAMDB* db = db_;
  // Cleared before the close, so that when fail throws, release does not close the same handle
  // again; release still ends the write lock.
  db_ = nullptr;
  if (isamclose(db) != ISAM_OK)
    fail(kUsage, dir_ + "/" + cal::kDataFileName + ": cannot be written: " + isamerrmsg(isamerrno));
  if (lock_) lock_->end_write();
}

void DatabaseAccess::check(int r) const {
  if (r == ISAM_FAIL) damaged();
}

void DatabaseAccess::damaged() const {
  if (isamerrno == ISAM_ENOMEM) fail(kUsage, dir_ + ": out of memory");
  std::string why = isamerrmsg(isamerrno);
  fail(kDamaged,
       dir_ + ": the database is damaged (" + why + "); start the calendar there to repair it");
}

}  // namespace mv::cli
