// A command's hold on the database of a directory, with the locks of
// platform/database_lock.h:
//
//   for reading (the queries and the exports): the write lock's shared side, waited for at
//   most kBusyWaitMs (then status 3, "the calendar is writing; try again"), held until the
//   object goes; the pair opened for reading alone (isamopenat, ISAM_READONLY), so nothing
//   is checked as a whole, repaired or written;
//
//   for a change (the imports): the directory lock, refused at once while a calendar runs
//   there (status 3, "the calendar is open in DIR; leave it first"); the pair opened for
//   changes; the write lock taken before the first change (begin_change) and let go after
//   the close.
//
// Every failure of the record manager while reading is damage (status 4: "start the calendar
// to repair it"); a missing index file or calendar index is damage too.
#pragma once

#include <memory>
#include <string>

#include "db/isam/isam.h"
#include "platform/database_lock.h"
#include "platform/dir_lock.h"

namespace mv::cli {

inline constexpr int kBusyWaitMs = 5000;

class DatabaseAccess {
 public:
  enum class Mode { read, change };
  // Opens the database of the absolute host directory dir (database_dir.h). CommandError on
  // failure.
  DatabaseAccess(const std::string& dir, Mode mode);
  ~DatabaseAccess();
  DatabaseAccess(const DatabaseAccess&) = delete;
  DatabaseAccess& operator=(const DatabaseAccess&) = delete;

  ISAMDB* db() const { return db_; }
  ISAMIDX* date_index() const { return date_; }
  ISAMIDX* phone_index() const { return phone_; }
  const std::string& dir() const { return dir_; }

  // A change is about to be made: takes the write lock (waiting for the readers of the
  // moment). Mode::change only.
  void begin_change();
  // Flushes and closes; the write lock goes after the close. CommandError when a write failed.
  void finish();

  // Throws the damage error (status 4) when r is a failure (-1) of the record manager.
  void check(int r) const;
  [[noreturn]] void damaged() const;

 private:
  void open();
  void release();
  std::string dir_;
  Mode mode_;
  std::unique_ptr<DirectoryLock> dir_lock_;
  std::unique_ptr<DatabaseLock> lock_;
  ISAMDB* db_ = nullptr;
  ISAMIDX* date_ = nullptr;
  ISAMIDX* phone_ = nullptr;
};

}  // namespace mv::cli
