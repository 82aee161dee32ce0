/*
 * Coordinates readers and a writer, each with its own open of one lock file, through locks on two
 * of its bytes. A writer takes the gate byte exclusively, then the files byte, and keeps both
 * until it ends. A reader holds the gate only long enough to get a shared lock on the files byte.
 * A writer waiting for readers to finish therefore already turns new ones away.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/database_lock.h"

namespace mv {

namespace {

constexpr off_t kFilesByte = 0;
constexpr off_t kGateByte = 1;

// One byte-range lock of the open file description: type F_RDLCK, F_WRLCK or F_UNLCK.
// Returns 0, or the errno of the refusal.
int lock_byte(int fd, off_t byte, short type, bool wait) {
  // Zeroed because open file description locks require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

bool busy_error(int err) { return err == EAGAIN || err == EACCES; }

}  // namespace

std::unique_ptr<DatabaseLock> DatabaseLock::open(const std::string& dir) {
  std::string path = (dir.empty() ? std::string(".") : dir);
  if (path.back() != '/') path += '/';
  path += kLockFileName;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Another user's calendar made it: reading locks need only reading.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DatabaseLock>(new DatabaseLock(fd, path));
}

DatabaseLock::~DatabaseLock() { ::close(fd_); }

DatabaseLock::Result DatabaseLock::begin_write() {
  if (writing_) return Result::taken;
  // Waits without limit. A descriptor opened read-only cannot take a write lock, so it ends here
  // as unavailable.
  int err = lock_byte(fd_, kGateByte, F_WRLCK, true);
  if (err != 0) return Result::unavailable;
  err = lock_byte(fd_, kFilesByte, F_WRLCK, true);
  if (err != 0) {
    // Gives the gate back, or readers would stay shut out.
    lock_byte(fd_, kGateByte, F_UNLCK, false);
    return Result::unavailable;
  }
  writing_ = true;
  return Result::taken;
}

void DatabaseLock::end_write() {
  if (!writing_) return;
  lock_byte(fd_, kFilesByte, F_UNLCK, false);
  lock_byte(fd_, kGateByte, F_UNLCK, false);
  writing_ = false;
}

DatabaseLock::Result DatabaseLock::begin_read(int timeout_ms) {
  if (reading_) return Result::taken;
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int err = lock_byte(fd_, kGateByte, F_RDLCK, false);
    if (err == 0) {
      err = lock_byte(fd_, kFilesByte, F_RDLCK, false);
      // Released whether or not the files byte was obtained, since a shared gate lock would hold
      // up a writer.
      lock_byte(fd_, kGateByte, F_UNLCK, false);
      if (err == 0) {
        reading_ = true;
        return Result::taken;
      }
    }
    if (!busy_error(err)) return Result::unavailable;
    // Tested after the attempt, so a timeout of 0 still tries once.
    if (clock::now() >= deadline) return Result::busy;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void DatabaseLock::end_read() {
  if (!reading_) return;
  lock_byte(fd_, kFilesByte, F_UNLCK, false);
  reading_ = false;
}

}  // namespace mv
