// The POSIX implementation of the file layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file.h"

namespace mv {
namespace {

// Null stands for the POSIX file system; otherwise it is borrowed from the latest
// FileSystemOverride.
FileSystem* g_current = nullptr;

// Owns its descriptor and closes it on destruction. Reads and writes pass their own offset, so no
// file position is shared between calls.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  // Loops over short reads, so a result below n means end of file. An error gives -1 even after
  // some bytes have arrived, and those bytes are not counted.
  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    auto& c = file_counters();
    ++c.reads;
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                          static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    c.bytes_read += done;
    return static_cast<long>(done);
  }

  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    auto& c = file_counters();
    ++c.writes;
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      // A zero result would repeat for ever and sets no errno, so it is reported as a full disk.
      if (r == 0) {
        errno = ENOSPC;
        return -1;
      }
      done += static_cast<std::size_t>(r);
    }
    c.bytes_written += done;
    return static_cast<long>(done);
  }

  std::int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }

  int truncate(std::uint64_t n) override {
    return ::ftruncate(fd_, static_cast<off_t>(n)) == 0 ? 0 : -1;
  }

  // fdatasync() writes the data and a changed size, but may leave timestamps unwritten.
  int sync() override { return ::fdatasync(fd_) == 0 ? 0 : -1; }

  int stamp(FileStamp* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    out->size = st.st_size;
    out->device = static_cast<std::uint64_t>(st.st_dev);
    out->inode = static_cast<std::uint64_t>(st.st_ino);
    out->mtime_sec = st.st_mtim.tv_sec;
    out->mtime_nsec = st.st_mtim.tv_nsec;
    return 0;
  }

  int set_modified(std::int64_t sec, std::int64_t nsec) override {
    struct timespec t[2];
    t[0].tv_sec = 0;
    t[0].tv_nsec = UTIME_OMIT;  // the access time stays
    t[1].tv_sec = static_cast<time_t>(sec);
    t[1].tv_nsec = static_cast<long>(nsec);
    return ::futimens(fd_, t) == 0 ? 0 : -1;
  }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read_only: flags |= O_RDONLY; break;
      case OpenMode::read_write: flags |= O_RDWR; break;
      case OpenMode::create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      // O_NOFOLLOW refuses a link as the last path component only; links among the directories
      // before it are still followed.
      case OpenMode::create_no_link: flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
      // With O_EXCL any existing name, even a dangling link, makes the open fail, so nothing is
      // overwritten.
      case OpenMode::create_new: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      // Set after close(), which could change errno. One value covers directories, devices, pipes
      // and a failed fstat().
      errno = EISDIR;
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }
  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : -1; }
  int rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
  }
  int exchange(const std::string& a, const std::string& b) override {
#ifdef RENAME_EXCHANGE
    // Swaps the two names in one atomic step; both must exist.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : -1;
#else
    (void)a;
    (void)b;
    errno = ENOSYS;
    return -1;
#endif
  }
  bool exists(const std::string& path) override {
    struct stat st;
    // stat() follows links, so a link to a regular file counts as existing while a directory does
    // not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
};

}  // namespace

// The answer of a file system that does not override this; callers must be ready for ENOSYS.
int FileSystem::exchange(const std::string&, const std::string&) {
  errno = ENOSYS;
  return -1;
}

int File::stamp(FileStamp*) {
  errno = ENOTSUP;
  return -1;
}

int File::set_modified(std::int64_t, std::int64_t) {
  errno = ENOTSUP;
  return -1;
}

FileCounters& file_counters() {
  static FileCounters counters;
  return counters;
}

FileSystem& posix_file_system() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& file_system() { return g_current ? *g_current : posix_file_system(); }

// Overrides nest by remembering the previous pointer, so they must end in reverse order of
// creation. fs is not owned and must outlive the override.
FileSystemOverride::FileSystemOverride(FileSystem& fs) : previous_(g_current) { g_current = &fs; }
FileSystemOverride::~FileSystemOverride() { g_current = previous_; }

}  // namespace mv
