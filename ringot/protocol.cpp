/*
 * Carries the text protocol over a Unix socket: clean_message makes text fit for one line,
 * send_request performs a whole exchange as the caller, and the remaining functions send or
 * receive single pieces on a socket that is already connected. send_request opens and closes its
 * own socket; the others leave theirs to the caller. The senders pass MSG_NOSIGNAL, so a peer that
 * has gone gives an error and not SIGPIPE.
 */
#include "ringot/protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mv::ringot {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i, char32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte such as
  // 0x80 fits no case and gives 0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 2) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses values written longer than needed, surrogates and values beyond Unicode. C0 AF decodes
  // to 0x2F, below the 0x80 that two bytes must reach, so it is not taken as a slash.
  if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

}  // namespace

std::string clean_message(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t len = utf8_length(text, i, &cp);
    std::string piece;
    if (len == 0) {
      piece = "?";
      // Only the one bad byte is skipped, so valid text after it survives: C3 41 becomes "?A".
      len = 1;
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      piece = " ";
    } else {
      piece = std::string(text.substr(i, len));
    }
    // Stops before a character that does not fit whole: after 199 bytes a two-byte character ends
    // the text at 199.
    if (out.size() + piece.size() > kMaxMessage) break;
    out += piece;
    i += len;
  }
  return out;
}

std::optional<std::string> send_request(const Place& place, std::string_view request,
                                        int timeout_ms) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the memcpy below copies along.
  if (place.socket.size() >= sizeof addr.sun_path) {
    close(fd);
    return std::nullopt;
  }
  std::memcpy(addr.sun_path, place.socket.c_str(), place.socket.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return std::nullopt;
  }
  // Cutting to kMaxRequest - 1 keeps the line within kMaxRequest once the line feed is added.
  std::string line(request.substr(0, kMaxRequest - 1));
  line.push_back('\n');
  std::size_t sent = 0;
  while (sent < line.size()) {
    ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  // One deadline covers the whole reply, so bytes that trickle in cannot prolong the wait; the
  // time left is worked out anew on each pass.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[1024];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // The peer's close marks the end of the reply, so this is the one exit that returns it. Each
    // break below or above gives up and drops what was read so far.
    if (n == 0) {
      close(fd);
      return reply;
    }
    reply.append(buf, static_cast<std::size_t>(n));
    if (reply.size() > 64 * 1024) break;
  }
  close(fd);
  return std::nullopt;
}

bool send_now(int socket_fd, std::string_view text) {
  ssize_t n;
  do {
    n = send(socket_fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // A partly sent text counts as failure, since the peer may now hold a piece of a line.
  return n == static_cast<ssize_t>(text.size());
}

bool parse_seq(std::string_view text, std::uint64_t* seq) {
  // 19 digits reach at most 9999999999999999999, which fits in 64 bits; 20 digits could overflow.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *seq = v;
  return true;
}

bool send_with_descriptor(int socket_fd, std::string_view text, int descriptor) {
  iovec iov{const_cast<char*>(text.data()), text.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  // cmsg_len counts the header and the descriptor without the trailing padding, while the buffer
  // was sized by CMSG_SPACE, which includes it.
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
  ssize_t n;
  do {
    n = sendmsg(socket_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(text.size());
}

ssize_t receive_with_descriptors(int socket_fd, char* buf, std::size_t size, std::vector<int>* fds,
                                 bool dontwait) {
  iovec iov{buf, size};
  // Room for a few descriptors; a peer that sends more has the rest cut off by the kernel.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // A failed call, an interrupted one included, goes back to the caller with nothing added to fds.
  ssize_t n = recvmsg(socket_fd, &msg, MSG_CMSG_CLOEXEC | (dontwait ? MSG_DONTWAIT : 0));
  if (n < 0) return n;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the header: with a 16-byte header, 24 bytes hold (24 - 16) / 4 = 2
    // descriptors.
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      // The descriptor is now open in this process, and closing it falls to the caller.
      fds->push_back(fd);
    }
  }
  return n;
}

}  // namespace mv::ringot
