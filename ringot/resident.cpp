/*
 * Runs a single-threaded poll loop that takes one-line requests from a Unix socket, holds alarms
 * until they are due and then gives each to a connected calendar or to a terminal. run() passes
 * accepted connections to serve_one(), which answers and tells whether the connection stays in
 * screens_. An alarm handed over waits in handed_ until a SHOWN line removes it; a passed
 * deadline, a lost connection or the end of the loop sends it to Ringer::write instead.
 * TerminalRinger supplies such a Ringer, and the same loop collects its notification children.
 */
#include "ringot/resident.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ringot/protocol.h"

extern char** environ;

namespace mv::ringot {

namespace {

// Asks the kernel, not the peer, for the user id, which was recorded when the peer connected. A
// failing getsockopt counts as another user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Sends s whole, waiting as the socket needs (a request's reply).
bool write_all_socket(int fd, std::string_view s) {
  while (!s.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error; without it SIGPIPE would by
    // default end the resident process and lose its alarms.
    ssize_t w = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

// The counterpart for the terminal's descriptor, where send() cannot be used. A short write
// continues with the remainder, and a result of 0 counts as failure so that the loop cannot spin.
bool write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

long long system_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Resident> Resident::open(const Place& place, std::string* error) {
  std::unique_ptr<Resident> r(new Resident());
  r->place_ = place;
  // Reads errno, so it must be called before anything else can change it. Returning early destroys
  // r, which closes whatever was opened so far.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return nullptr;
  };
  if (pipe2(r->stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL: with Linux's 108-byte sun_path, 107 characters
  // fit and 108 are refused. No system call failed here, so errno is set by hand for fail().
  if (place.socket.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return fail(place.socket);
  }
  std::memcpy(addr.sun_path, place.socket.c_str(), place.socket.size() + 1);
  // The ping must come before the unlink, or a running resident would lose its socket file.
  // listen_fd_ is still -1 on this return, so the destructor leaves that file alone too.
  if (send_request(place, "PING", 500)) {
    if (error) *error = "another resident alarm program answers on " + place.socket;
    return nullptr;
  }
  // bind() refuses a path that exists, even one left by a dead process. The result is ignored
  // because a missing file is the normal case.
  unlink(place.socket.c_str());
  r->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (r->listen_fd_ < 0) return fail("socket");
  // The mask makes bind() create the socket file without permissions for group or others. It
  // belongs to the whole process, so it is restored at once; umask() leaves bind's errno intact
  // for fail().
  mode_t old = umask(077);
  int b = bind(r->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (b != 0) return fail("bind " + place.socket);
  if (listen(r->listen_fd_, 16) != 0) return fail("listen");
  return r;
}

Resident::~Resident() {
  for (const Screen& c : screens_) close(c.fd);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(place_.socket.c_str());
  }
  std::optional<IdRecord> id = read_id_file(place_);
  // Another process may have replaced the file since publish(), and its record must stay.
  if (id && id->pid == getpid()) unlink(place_.id_file.c_str());
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
}

bool Resident::publish(std::string* error) { return write_id_file(place_, getpid(), error); }

// Touches the pipe alone and no other member, and write() is async-signal-safe. The pipe is
// non-blocking, so repeated calls cannot hang. run() does not read the byte, so a stop requested
// before it starts still takes effect.
void Resident::request_stop() {
  char c = 1;
  ssize_t n = write(stop_pipe_[1], &c, 1);
  (void)n;
}

std::string Resident::answer(const std::string& req, const WallClock& clock) {
  if (req == "PING") return std::string(kIdentification) + "\n";
  if (req == "LIST") {
    std::string out;
    for (const PendingAlarm& a : alarms_.pending())
      out += format_24(a.time) + " " + a.message + "\n";
    return out;
  }
  if (req == "QUIT") {
    // Only marks the end: serve_one() still sends the OK, and run() leaves when it next tests
    // quit_.
    quit_ = true;
    return "OK\n";
  }
  if (req.rfind("ALARM ", 0) == 0) {
    std::string rest = req.substr(6);
    // For "21:30 Call home" the first five characters are the time, index 5 must be the space and
    // the message starts at index 6. "21:30" alone gives an empty message, while "21:30x" is
    // refused.
    std::optional<AlarmTime> t = parse_24(std::string_view(rest).substr(0, 5));
    if (!t || (rest.size() > 5 && rest[5] != ' ')) return "ERR malformed time\n";
    std::string message = rest.size() > 6 ? clean_message(rest.substr(6)) : std::string();
    std::time_t now = static_cast<std::time_t>(clock() / 1000);
    if (!alarms_.add(next_occurrence(now, *t), *t, message)) return "ERR too many alarms\n";
    return "OK " + format_24(*t) + "\n";
  }
  return "ERR unknown request\n";
}

// On false the caller closes fd; on true screens_ owns it. Only the first line is a request, and
// bytes after its line feed are discarded.
bool Resident::serve_one(int fd, const WallClock& clock) {
  if (!same_user(fd)) return false;
  std::string line;
  // Descriptors a request brought; only SCREEN keeps one (its device number), and every one
  // is closed before the request is done.
  std::vector<int> descriptors;
  auto done = [&](bool kept) {
    for (int d : descriptors) close(d);
    return kept;
  };
  // One deadline covers the whole request, so a client sending a byte at a time cannot extend it
  // and delay the alarms by more than about a second here.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (line.size() < kMaxRequest) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return done(false);
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return done(false);
    char buf[256];
    ssize_t n = receive_with_descriptors(fd, buf, sizeof buf, &descriptors, true);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return done(false);
    line.append(buf, static_cast<std::size_t>(n));
    std::size_t nl = line.find('\n');
    if (nl != std::string::npos) {
      const std::string request = line.substr(0, nl);
      bool kept = false;
      std::string reply;
      if (request == "SCREEN") {
        kept = take_screen(fd, descriptors);
        // A refused take_screen() leaves screens_ unchanged, so testing its size again tells a
        // full list from a descriptor that is no terminal.
        reply = kept                             ? "OK\n"
                : screens_.size() >= kMaxScreens ? "ERR too many screens\n"
                                                 : "ERR no terminal\n";
      } else {
        reply = answer(request, clock);
      }
      if (!write_all_socket(fd, reply)) {
        // take_screen() appended this connection last. It must leave the list, because the caller
        // closes fd after a false return.
        if (kept) screens_.pop_back();
        return done(false);
      }
      return done(kept);
    }
  }
  return done(false);
}

// Keeps the terminal's device number, not the descriptor, so the calendar's terminal is not held
// open. The number is what ring_one() compares with the Ringer's device.
bool Resident::take_screen(int fd, std::vector<int>& descriptors) {
  if (descriptors.empty() || screens_.size() >= kMaxScreens) return false;
  struct stat st {};
  if (fstat(descriptors[0], &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(descriptors[0]))
    return false;
  // From here on the loop writes alarms to this socket, and a calendar that stops reading must not
  // block it.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  screens_.push_back(Screen{fd, st.st_rdev, next_order_++, {}});
  return true;
}

// Picks the calendar with the highest order on the ringer's device. If sending to it fails, that
// calendar is dropped, which first writes out its earlier unshown alarms, and then this one goes
// to the terminal.
void Resident::ring_one(const PendingAlarm& alarm, const Ringer& ring) {
  if (ring.notify) ring.notify(alarm);
  const Screen* to = nullptr;
  if (ring.device) {
    for (const Screen& c : screens_)
      if (c.device == *ring.device && (!to || c.order > to->order)) to = &c;
  }
  if (to) {
    // Copied because drop_screen() erases the Screen that to points at.
    const int fd = to->fd;
    const std::uint64_t seq = next_seq_++;
    const std::string line =
        "RING " + std::to_string(seq) + " " + format_24(alarm.time) + " " + alarm.message + "\n";
    if (send_now(fd, line)) {
      const int ms = hand_over_ms_ > 0 ? hand_over_ms_ : kHandOverMs;
      handed_.push_back(HandOver{seq, fd, alarm,
                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)});
      return;
    }
    drop_screen(fd, ring);
  }
  if (ring.write) ring.write(alarm);
}

void Resident::read_screen(int fd, const Ringer& ring) {
  auto it =
      std::find_if(screens_.begin(), screens_.end(), [fd](const Screen& c) { return c.fd == fd; });
  if (it == screens_.end()) return;
  char buf[256];
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    drop_screen(fd, ring);
    return;
  }
  it->input.append(buf, static_cast<std::size_t>(n));
  for (;;) {
    std::size_t nl = it->input.find('\n');
    if (nl == std::string::npos) break;
    const std::string line = it->input.substr(0, nl);
    it->input.erase(0, nl + 1);
    std::uint64_t seq = 0;
    // A line other than a well-formed SHOWN ends the connection. The return is needed, since
    // drop_screen() has erased the element it refers to.
    if (line.rfind("SHOWN ", 0) != 0 || !parse_seq(line.substr(6), &seq)) {
      drop_screen(fd, ring);
      return;
    }
    // Matching fd as well as seq keeps one calendar from confirming another's alarm. A SHOWN that
    // comes after the deadline matches nothing and has no effect.
    std::erase_if(handed_, [&](const HandOver& h) { return h.fd == fd && h.seq == seq; });
  }
  if (it->input.size() > kMaxRequest) drop_screen(fd, ring);
}

void Resident::drop_screen(int fd, const Ringer& ring) {
  auto it =
      std::find_if(screens_.begin(), screens_.end(), [fd](const Screen& c) { return c.fd == fd; });
  // An fd already dropped is ignored, so callers may report the same loss twice.
  if (it == screens_.end()) return;
  close(fd);
  screens_.erase(it);
  // What the calendar had not shown yet goes to the terminal.
  std::vector<HandOver> lost;
  for (const HandOver& h : handed_)
    if (h.fd == fd) lost.push_back(h);
  std::erase_if(handed_, [fd](const HandOver& h) { return h.fd == fd; });
  for (const HandOver& h : lost)
    if (ring.write) ring.write(h.alarm);
}

void Resident::expire_hand_overs(const Ringer& ring) {
  const SteadyTime now = std::chrono::steady_clock::now();
  std::vector<HandOver> late;
  for (const HandOver& h : handed_)
    if (h.deadline <= now) late.push_back(h);
  // Entries leave handed_ before being written, so a drop_screen() below cannot ring them a second
  // time. LATE tells the calendar that its alarm was taken back.
  std::erase_if(handed_, [now](const HandOver& h) { return h.deadline <= now; });
  for (const HandOver& h : late) {
    if (ring.write) ring.write(h.alarm);
    if (!send_now(h.fd, "LATE " + std::to_string(h.seq) + "\n")) drop_screen(h.fd, ring);
  }
}

void Resident::run(const Ringer& ring, const WallClock& clock) {
  quit_ = false;
  while (!quit_) {
    long long now_ms = clock();
    for (const PendingAlarm& a : alarms_.take_due(static_cast<std::time_t>(now_ms / 1000)))
      ring_one(a, ring);
    expire_hand_overs(ring);
    reap_children();
    // -1 makes poll() wait without limit, which holds when no alarm is pending and no hand-over is
    // open.
    long long timeout = -1;
    if (std::optional<std::time_t> due = alarms_.next_due()) {
      long long wait = static_cast<long long>(*due) * 1000 - clock();
      // Wake at least once a minute, so that a clock that jumps is noticed.
      timeout = std::clamp(wait, 0LL, 60000LL);
    }
    for (const HandOver& h : handed_) {
      // The cast drops fractions, so 1 ms is added: 299.6 ms left becomes 300, not 299. Otherwise
      // poll() could wake just before the deadline and spin with a zero timeout.
      long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                           h.deadline - std::chrono::steady_clock::now())
                           .count() +
                       1;
      wait = std::max(wait, 0LL);
      if (timeout < 0 || wait < timeout) timeout = wait;
    }
    // Index 0 is the listener, 1 the stop pipe, and calendars follow from 2; the tests below rely
    // on this order.
    std::vector<pollfd> p = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (const Screen& c : screens_) p.push_back({c.fd, POLLIN, 0});
    int r = poll(p.data(), p.size(), static_cast<int>(timeout));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (p[1].revents) break;
    // Calendars are read before accept4(), so a descriptor number freed by a drop cannot be
    // mistaken for a new connection. read_screen() looks the fd up again and ignores one that is
    // gone.
    for (std::size_t i = 2; i < p.size(); ++i)
      if (p[i].revents) read_screen(p[i].fd, ring);
    if (p[0].revents & POLLIN) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && !serve_one(fd, clock)) close(fd);
    }
  }
  // Due alarms set just before a QUIT are not rung; pending ones are dropped. Those handed to
  // a calendar that has not shown them yet go to the terminal.
  for (const HandOver& h : handed_)
    if (ring.write) ring.write(h.alarm);
  handed_.clear();
}

std::string ring_text(const PendingAlarm& alarm) {
  // The leading line break keeps the text off a line already begun; the explicit carriage returns
  // matter on a terminal in raw mode, which does not add them.
  std::string text = "\a\r\n*** Alarm " + format_12(alarm.time);
  if (!alarm.message.empty()) text += ": " + alarm.message;
  text += " ***\r\n";
  return text;
}

std::string find_program(const std::string& name, const char* path) {
  if (!path) return "";
  std::string_view rest = path;
  while (true) {
    std::size_t colon = rest.find(':');
    // Without a colon, substr() takes all that remains. "/a::/b" yields "/a", an empty entry that
    // is skipped, then "/b".
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = std::string(dir) + "/" + name;
      struct stat st {};
      // The regular-file test is needed because access() with X_OK also succeeds for a searchable
      // directory.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

// Waits for any child of the process, so code that needs the exit status of its own child would
// lose it to this loop.
void reap_children() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

std::string starting_terminal() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    if (!isatty(fd)) continue;
    if (const char* name = ttyname(fd)) return name;
  }
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  const char* name = ttyname(fd);
  // ttyname() returns a static buffer, so the name is copied.
  std::string device = name ? name : "";
  close(fd);
  return device;
}

TerminalRinger::TerminalRinger(std::string device) : device_(std::move(device)) {
  // A failure is accepted here, since write() tries the device again at each alarm. The number
  // below is found by name and so does not depend on this open.
  open_device();
  struct stat st {};
  if (!device_.empty() && stat(device_.c_str(), &st) == 0 && S_ISCHR(st.st_mode))
    device_number_ = st.st_rdev;
}

// The callbacks hold this, so the TerminalRinger must outlive the Ringer and any run() using it.
Ringer TerminalRinger::ringer() {
  return Ringer{[this](const PendingAlarm& a) { write(a); },
                [this](const PendingAlarm& a) { notify(a); }, device_number_};
}

TerminalRinger::~TerminalRinger() {
  if (fd_ >= 0) close(fd_);
}

bool TerminalRinger::open_device() {
  if (fd_ >= 0) close(fd_);
  // Reset before the early return, so that a closed descriptor is not closed again by the
  // destructor.
  fd_ = -1;
  if (device_.empty()) return false;
  fd_ = ::open(device_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
  return fd_ >= 0;
}

void TerminalRinger::write(const PendingAlarm& alarm) {
  if (device_.empty()) return;
  const std::string text = ring_text(alarm);
  // A terminal closed and opened again (a new window on the same device) takes a new
  // descriptor.
  if ((fd_ < 0 || !write_all(fd_, text)) && open_device()) write_all(fd_, text);
}

void TerminalRinger::notify(const PendingAlarm& alarm) {
  std::string program = find_program("notify-send", std::getenv("PATH"));
  if (program.empty()) return;
  std::string summary = "Alarm " + format_12(alarm.time);
  std::string body = alarm.message;
  // The "--" keeps a message such as "-t 5" from being read as options. No shell is involved, so
  // "; rm -rf ~" arrives as plain text.
  std::string arg0 = "notify-send", dashes = "--";
  char* argv[] = {arg0.data(), dashes.data(), summary.data(), body.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Neither a failed start nor the child's result is checked: the terminal or calendar still gets
  // the alarm. The child is not waited for, so run() collects it later.
  posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
}

}  // namespace mv::ringot
