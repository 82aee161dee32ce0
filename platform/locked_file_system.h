// A file system over another that takes a database's write lock (database_lock.h) before the
// first change made through it: a write, a cut, a sync or a new modification time of a file
// opened through it, a file opened to be made, a removal, a rename or an exchange. The lock is
// kept until release(), which the calendar calls when it next waits for the user (its changes
// flushed first), so that a reader never sees files that are half changed. Reads go through
// untouched.
#pragma once

#include <functional>

#include "platform/database_lock.h"
#include "platform/file.h"

namespace mv {

class LockedFileSystem : public FileSystem {
 public:
  // base stays the file system underneath; lock() names the lock to take (null: none, the
  // changes go through unlocked), asked at each change, so that it may be set later.
  LockedFileSystem(FileSystem& base, std::function<DatabaseLock*()> lock);

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int exchange(const std::string& a, const std::string& b) override;
  bool exists(const std::string& path) override;

  // True when a change was made since the last release().
  bool changed() const { return changed_; }
  // Lets the write lock go (when held) and forgets the changes.
  void release();
  // Called before each change (the File wrappers use it).
  void before_change();

 private:
  FileSystem& base_;
  std::function<DatabaseLock*()> lock_;
  bool changed_ = false;
  DatabaseLock* held_ = nullptr;
};

}  // namespace mv
