#include "ringot/screen_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ringot/protocol.h"

namespace mv::ringot {

namespace {

// A decimal sequence number, and the rest of s after it and one blank.
bool take_seq(std::string_view& s, std::uint64_t* seq) {
  std::size_t n = 0;
  std::uint64_t v = 0;
  while (n < s.size() && n < 19 && s[n] >= '0' && s[n] <= '9') v = v * 10 + (s[n++] - '0');
  if (n == 0 || (n < s.size() && s[n] != ' ')) return false;
  *seq = v;
  s.remove_prefix(std::min(n + 1, s.size()));
  return true;
}

}  // namespace

bool ScreenLink::open(const Place& place, int terminal_fd) {
  close();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (place.socket.size() >= sizeof addr.sun_path ||
      (std::memcpy(addr.sun_path, place.socket.c_str(), place.socket.size() + 1),
       connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ||
      !send_with_descriptor(fd, "SCREEN\n", terminal_fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  input_.clear();
  return true;
}

void ScreenLink::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  input_.clear();
}

std::vector<HandedAlarm> ScreenLink::take() {
  std::vector<HandedAlarm> got;
  while (fd_ >= 0) {
    char buf[1024];
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      close();
      break;
    }
    input_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; fd_ >= 0 && (nl = input_.find('\n')) != std::string::npos;) {
      std::string_view line(input_.data(), nl);
      std::uint64_t seq = 0;
      if (line == "OK") {
      } else if (line.rfind("RING ", 0) == 0) {
        line.remove_prefix(5);
        std::optional<AlarmTime> t;
        if (!take_seq(line, &seq) || !(t = parse_24(line.substr(0, 5))) ||
            (line.size() > 5 && line[5] != ' ')) {
          close();
          break;
        }
        got.push_back(
            HandedAlarm{seq, *t, std::string(line.substr(std::min<std::size_t>(6, line.size())))});
      } else if (line.rfind("LATE ", 0) == 0) {
        line.remove_prefix(5);
        if (!take_seq(line, &seq) || !line.empty()) {
          close();
          break;
        }
        std::erase_if(got, [seq](const HandedAlarm& a) { return a.seq == seq; });
      } else {
        close();  // "ERR ...": the terminal was not taken
        break;
      }
      if (fd_ >= 0) input_.erase(0, nl + 1);
    }
    if (input_.size() > 64 * 1024) close();
  }
  return got;
}

void ScreenLink::shown(std::uint64_t seq) {
  if (fd_ < 0) return;
  const std::string line = "SHOWN " + std::to_string(seq) + "\n";
  ssize_t n;
  do {
    n = send(fd_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(line.size())) close();
}

}  // namespace mv::ringot
