/*
 * Finds or makes the user's private directory, keeps the identification file in it, and decides
 * whether a resident program is really there. A Place is built and checked by private_place first;
 * the functions that read or write files take that Place and do not check the directory again.
 * resident_pid runs the whole chain, from directory to file to process to socket ping, and stops
 * at the first step that fails. No state is kept between calls, so each call looks at the disk
 * afresh.
 */
#include "ringot/rendezvous.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ringot/protocol.h"

namespace mv::ringot {

namespace {

bool private_dir(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string base_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/' && private_dir(xdg)) return xdg;
  return "/tmp";
}

}  // namespace

std::optional<Place> private_place(bool create, std::string* error) {
  Place p;
  p.dir = base_dir() + "/ringot-" + std::to_string(getuid());
  p.id_file = p.dir + "/ringot.id";
  p.socket = p.dir + "/ringot.sock";
  // Keeps the path within the small fixed array of a Unix socket address. With /run/user/1000 and
  // user id 1000 the path has 38 characters.
  if (p.socket.size() >= 100) {
    if (error) *error = "the runtime directory's path is too long for a socket: " + p.dir;
    return std::nullopt;
  }
  // An entry that already exists is no failure here; the checks below decide whether it may be
  // used.
  if (create && mkdir(p.dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot make " + p.dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (lstat(p.dir.c_str(), &st) != 0) {
    if (error) *error = p.dir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!private_dir(p.dir)) {
    if (error) *error = p.dir + " is not a private directory of this user; refusing to use it";
    return std::nullopt;
  }
  return p;
}

bool write_id_file(const Place& place, pid_t pid, std::string* error) {
  std::string tmp = place.id_file + ".new";
  // A leftover from an interrupted write would make the O_EXCL open fail.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  std::string body = std::string(kIdentification) + "\n" + std::to_string(pid) + "\n";
  bool ok = write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  // close comes first in the expression so that the descriptor is released even when the write
  // failed.
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), place.id_file.c_str()) != 0) ok = false;
  if (!ok) {
    if (error) *error = "cannot write " + place.id_file + ": " + std::strerror(errno);
    unlink(tmp.c_str());
  }
  return ok;
}

std::optional<IdRecord> read_id_file(const Place& place) {
  int fd = open(place.id_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  char buf[128];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid())
    n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view s(buf, static_cast<std::size_t>(n));
  std::size_t nl = s.find('\n');
  if (nl == std::string_view::npos || s.back() != '\n') return std::nullopt;
  IdRecord r;
  r.text = std::string(s.substr(0, nl));
  // With "4242" after the 23-character text, nl is 23 and the size 29, so 29 - 23 - 2 = 4 digits
  // are taken. With a single line feed the view is empty and is refused below.
  std::string_view num = s.substr(nl + 1, s.size() - nl - 2);
  // Nine digits at most keep the number within a 32-bit pid_t.
  if (num.empty() || num.size() > 9) return std::nullopt;
  long pid = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0) return std::nullopt;
  r.pid = static_cast<pid_t>(pid);
  return r;
}

// Signal 0 delivers nothing and only tests. Zero and negative ids are kept out because kill would
// take them for process groups.
bool process_alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

pid_t resident_pid(std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return static_cast<pid_t>(0);
  };
  std::optional<Place> place = private_place(false, nullptr);
  if (!place) return fail("no private directory");
  std::optional<IdRecord> id = read_id_file(*place);
  if (!id) return fail("no identification file");
  if (id->text != kIdentification) return fail("another identification text");
  if (!process_alive(id->pid)) return fail("the process it names is gone");
  // A process id can be reused after a crash, so a live process alone proves nothing; the ping
  // settles it.
  std::optional<std::string> reply = send_request(*place, "PING", 1000);
  if (!reply || *reply != std::string(kIdentification) + "\n")
    return fail("the socket does not answer");
  return id->pid;
}

}  // namespace mv::ringot
