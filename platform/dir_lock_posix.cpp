/*
 * Takes the lock with a non-blocking flock on an open descriptor of the directory, which the
 * object keeps until its destructor closes it.
 */
#include "platform/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace mv {

DirectoryLock::Result DirectoryLock::take(const std::string& dir,
                                          std::unique_ptr<DirectoryLock>* out) {
  out->reset();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::unlocked;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Result::held : Result::unlocked;
  }
  out->reset(new DirectoryLock(fd, dir));
  return Result::taken;
}

DirectoryLock::~DirectoryLock() { ::close(fd_); }

}  // namespace mv
