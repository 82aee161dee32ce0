// The locks that let the commands work beside a running calendar on one database directory.
//
// Two advisory locks guard a directory's database (MORVANDA.DB and MORVANDA.IDX):
//
//   1. The directory lock (dir_lock.h): an exclusive flock on the directory itself. A calendar
//      holds it for its whole run, a command that changes the database (import-ics,
//      import-vcf) for its own run; a second taker is refused at once (a calendar says so and
//      ends, an import ends with status 3). Queries never take it.
//
//   2. The write lock, this file: byte-range locks of the open file description (Linux
//      F_OFD_SETLK) on the empty file MORVANDA.LCK beside the pair:
//        byte 0, "files"  held exclusively by a writer while the files change, and shared by
//                         each reader while it reads;
//        byte 1, "gate"   a writer takes it exclusively before byte 0 and lets it go after
//                         byte 0; a reader takes it shared for a moment before it takes byte 0.
//      So a reader never sees the files while a writer changes them, and a writer waiting for
//      the readers of the moment to finish is not overtaken by new ones. A writer waits as
//      long as readers hold byte 0 (each holds it only while it reads); a reader waits at most
//      the time it is given, then reports busy.
//      What counts as writing for the calendar: from the first change of any file (a write,
//      a cut, a new file, a removal, a rename) to the moment the program next waits for the
//      user, when its changes are flushed and the lock is let go (locked_file_system.h); every
//      save, flush, close, Condense and repair falls inside. An import holds it from its first
//      change to its close.
//
// The lock file is opened without following a symbolic link and is not handed to programs
// that are started (close-on-exec); its locks end with the object or the process, so a killed
// holder never leaves one behind. Where the directory cannot hold the file (read-only) or the
// file system gives no locks, the lock is "unavailable" and the caller goes on without it: no
// calendar can write there either.
#pragma once

#include <memory>
#include <string>

namespace mv {

inline constexpr const char* kLockFileName = "MORVANDA.LCK";

class DatabaseLock {
 public:
  enum class Result { taken, busy, unavailable };

  // Opens (making it when missing) the lock file of host directory dir. Null when the file
  // cannot be had (read-only directory, no such directory).
  static std::unique_ptr<DatabaseLock> open(const std::string& dir);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  // The writer's side: waits for the gate and then for byte 0. unavailable when the file
  // system refuses the locks. Nothing happens when the lock is held already.
  Result begin_write();
  void end_write();
  bool writing() const { return writing_; }

  // The reader's side: byte 0 shared, trying for at most timeout_ms (0: once). busy when a
  // writer kept it that long.
  Result begin_read(int timeout_ms);
  void end_read();

  const std::string& path() const { return path_; }

 private:
  DatabaseLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  bool writing_ = false;
  bool reading_ = false;
};

}  // namespace mv
