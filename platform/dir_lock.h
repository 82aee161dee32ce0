// An advisory lock on a directory, so that two calendars never work on one database at once.
// The lock belongs to the process that took it (an open descriptor of the directory with an
// exclusive flock); it is not handed to the programs the calendar starts (close-on-exec) and
// ends with the object or the process.
#pragma once

#include <memory>
#include <string>

namespace mv {

class DirectoryLock {
 public:
  enum class Result {
    taken,      // this process holds the lock now
    held,       // another holder has it
    unlocked,   // the host gives no lock here (no such directory, or no locks on its file
                // system); the caller goes on without one
  };
  // Tries once, without waiting, to lock the host directory dir.
  static Result take(const std::string& dir, std::unique_ptr<DirectoryLock>* out);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // The directory as it was given to take().
  const std::string& directory() const { return dir_; }

 private:
  DirectoryLock(int fd, std::string dir) : fd_(fd), dir_(std::move(dir)) {}
  int fd_;
  std::string dir_;
};

}  // namespace mv
