/*
 * Moves whole byte strings between memory and files or the standard streams. Output to a named
 * file is written to a temporary file, flushed and then renamed into place; input is gathered in
 * chunks under a size limit. Both end in fail on an error, and the code after each such call
 * relies on it not returning.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/command_error.h"
#include "cli/command_line.h"

namespace mv::cli {

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    // A write may take only part of the bytes; the next one goes on from there.
    done += static_cast<std::size_t>(w);
  }
  return true;
}

void write_output(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    if (!write_all(STDOUT_FILENO, bytes))
      fail(kUsage, "standard output: cannot be written: " + std::string(std::strerror(errno)));
    return;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    fail(kUsage, path + ": is a directory");
  const std::size_t slash = path.find_last_of('/');
  // In the target's own directory, because rename cannot cross file systems: "out/cal.ics" gives
  // "out/.morvanda-XXXXXX".
  std::string tmp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".morvanda-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(kUsage, path + ": cannot be written: " + std::strerror(errno));
  tmp = name.data();
  // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // private to its owner; a mask of 022 gives it the usual 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // fsync comes before the rename, so that the name does not come to stand for data not yet on
  // disk.
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  // Kept now, since close and unlink may change errno; a later failure of close does not replace
  // the first error.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    fail(kUsage, path + ": cannot be written: " + std::strerror(err));
  }
}

std::string read_input(const std::string& path, std::size_t max) {
  const bool in = path == "-";
  const std::string name = in ? std::string("standard input") : path;
  const int fd = in ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(kUsage, name + ": cannot be read: " + std::strerror(errno));
  struct stat st;
  const std::string too_long = name + ": longer than " + std::to_string(max >> 20) + " MB; refused";
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (!in) ::close(fd);
      fail(kUsage, name + ": is a directory");
    }
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max) {
      if (!in) ::close(fd);
      fail(kUsage, too_long);
    }
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int err = errno;
      if (!in) ::close(fd);
      fail(kUsage, name + ": cannot be read: " + std::strerror(err));
    }
    if (got == 0) break;
    // Checked before appending, so data never passes max. This also covers pipes, which have no
    // size to look at beforehand, and files that grow while being read.
    if (data.size() + static_cast<std::size_t>(got) > max) {
      if (!in) ::close(fd);
      fail(kUsage, too_long);
    }
    data.append(buf, static_cast<std::size_t>(got));
  }
  if (!in) ::close(fd);
  return data;
}

}  // namespace mv::cli
