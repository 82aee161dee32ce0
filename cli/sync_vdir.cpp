/*
 * Lists, reads, replaces and removes files of one directory through a descriptor held from
 * constructor to destructor, so the work stays in that directory even if its path is renamed.
 * Names must pass one check before they are used. A file that cannot be read gives false and a
 * message, so a caller can go on to the next, while failed writes and removals end in fail. Writes
 * go through temporaries whose prefix hides them from the other methods until remove_temporaries
 * clears leftovers.
 */
#include "cli/sync_vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/output_file.h"

namespace mv::cli {

namespace {

constexpr const char* kTempPrefix = ".morvanda-";

// The hash is not set here, since it needs the content; read and write add it.
FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  return s;
}

}  // namespace

// Without a slash a name is a single component and cannot lead out of the directory; a NUL would
// cut it short in the system calls. "..ics" passes, ".morvanda-123" does not.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.rfind(kTempPrefix, 0) != 0;
}

Vdir::Vdir(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0)
    fail(kUsage, path + ": the vdir cannot be opened: " +
                     (errno == ENOTDIR ? std::string("not a directory") : std::strerror(errno)));
  // realpath allocates its result, hence the free. If it fails, the path stays as given.
  char* real = ::realpath(path.c_str(), nullptr);
  path_ = real ? real : path;
  std::free(real);
}

Vdir::~Vdir() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<Vdir::Entry> Vdir::list(const std::string& ext) const {
  std::vector<Entry> out;
  // closedir closes the descriptor given to fdopendir, so the listing opens its own; a dup of fd_
  // would share its read position with later listings.
  const int dfd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) fail(kUsage, path_ + ": cannot be read: " + std::strerror(errno));
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    fail(kUsage, path_ + ": cannot be read: " + std::strerror(errno));
  }
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The name must be longer than the extension, so a file called just ".ics" is not listed.
    if (!plain_file_name(name) || name.size() <= ext.size() ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
      continue;
    struct stat st;
    // A symbolic link is examined itself, not its target, so it is no regular file and is skipped.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    out.push_back(Entry{name, stamp_of(st)});
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) fail(kUsage, path_ + ": cannot be read: " + std::strerror(err));
  return out;
}

bool Vdir::read(const std::string& name, std::size_t max, std::string* bytes, FileStamp* stamp,
                std::string* error) const {
  const std::string shown = file_path(name);
  if (!plain_file_name(name)) {
    *error = shown + ": not a plain file name";
    return false;
  }
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking the open
  // before its type can be checked.
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = shown + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // The check is made on the open descriptor, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = shown + ": not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max) {
    ::close(fd);
    *error = shown + ": longer than " + std::to_string(max >> 20) + " MB; passed over";
    return false;
  }
  bytes->clear();
  bytes->reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = shown + ": cannot be read: " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    // The file may have grown since fstat, so the limit is checked again for each chunk. Exactly
    // max bytes still pass.
    if (bytes->size() + static_cast<std::size_t>(got) > max) {
      ::close(fd);
      *error = shown + ": longer than " + std::to_string(max >> 20) + " MB; passed over";
      return false;
    }
    bytes->append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  *stamp = stamp_of(st);
  // The size counts the bytes really read, while time and inode come from before the reading.
  stamp->size = bytes->size();
  stamp->hash = content_hash(*bytes);
  return true;
}

FileStamp Vdir::write(const std::string& name, const std::string& bytes) {
  const std::string shown = file_path(name);
  if (!plain_file_name(name)) fail(kUsage, shown + ": not a plain file name; not written");
  static std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  // Only a name already taken is worth another try; any other error ends the loop at once.
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    tmp = std::string(kTempPrefix) + suffix;
    fd = ::openat(fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) fail(kUsage, shown + ": cannot be written: " + std::strerror(errno));
  // The data is flushed before the rename, so that a crash does not leave the final name on a file
  // with missing content.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  struct stat st {};
  // The stamp is taken from the written file before it gets its name, so it describes these bytes
  // even if a client replaces the file right after the rename.
  if (ok && ::fstat(fd, &st) != 0) ok = false, err = errno;
  // The descriptor is closed in every case, but a close error counts only if nothing failed
  // earlier, which keeps the first cause for the message.
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  // Within one directory the rename is atomic: a reader sees the whole old file or the whole new
  // one.
  if (ok && ::renameat(fd_, tmp.c_str(), fd_, name.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlinkat(fd_, tmp.c_str(), 0);
    fail(kUsage, shown + ": cannot be written: " + std::strerror(err));
  }
  FileStamp s = stamp_of(st);
  s.hash = content_hash(bytes);
  return s;
}

void Vdir::remove(const std::string& name) {
  if (!plain_file_name(name)) fail(kUsage, file_path(name) + ": not a plain file name");
  // A file already gone counts as removed.
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
    fail(kUsage, file_path(name) + ": cannot be removed: " + std::strerror(errno));
}

// Flushing the directory makes earlier renames and removals durable; the result is not reported.
void Vdir::sync() { ::fsync(fd_); }

// Clears what an interrupted write left behind. Run it when no write to this directory is under
// way, since it would take that write's temporary too. Failures are passed over in silence.
void Vdir::remove_temporaries() {
  const int dfd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return;
  }
  // Names are gathered first so that the directory does not change while it is being read.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d))
    if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
      names.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : names) {
    struct stat st;
    if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(fd_, n.c_str(), 0);
  }
}

}  // namespace mv::cli
