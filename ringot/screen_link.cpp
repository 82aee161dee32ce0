/*
 * Connects to the resident alarm program over a Unix socket, passes it the terminal's descriptor,
 * and turns the lines that come back into alarms. take() gathers bytes in input_ until a line end
 * arrives, so a line cut in two is finished by a later call. fd_ alone tells whether the link is
 * open; refusal, malformed lines and failed sends end in close().
 */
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

// A sequence number up to the first blank (or the end), and the rest of s after that blank.
bool take_seq(std::string_view& s, std::uint64_t* seq) {
  // Without a blank, substr takes the whole of s and s ends up empty: "1" gives 1 and "", as a
  // LATE line needs.
  const std::size_t blank = s.find(' ');
  if (!parse_seq(s.substr(0, blank), seq)) return false;
  s.remove_prefix(blank == std::string_view::npos ? s.size() : blank + 1);
  return true;
}

}  // namespace

bool ScreenLink::open(const Place& place, int terminal_fd) {
  close();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The length is tested before the copy, and >= leaves room for the NUL copied along.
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
    // close() clears input_, which line points into, so line must not be read after it.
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
        // The min keeps substr in range when no blank follows the time: "12:00" has size 5 and
        // gives an empty message.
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
  if (!send_now(fd_, "SHOWN " + std::to_string(seq) + "\n")) close();
}

}  // namespace mv::ringot
