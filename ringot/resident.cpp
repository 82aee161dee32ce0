/*
 * Runs the alarm service on one thread: a poll loop rings what is due, then waits for a
 * connection, the stop pipe or the next alarm. Resident::open must succeed before publish and run,
 * and the destructor takes the files away again. Each accepted connection carries one request,
 * which serve_one reads and answer turns into a reply, changing the alarm list or the quit flag on
 * the way. Because requests and ringing share the thread, the list needs no lock, but a slow
 * caller or ringer delays everything else. TerminalRinger is a ready-made ringer that writes to a
 * terminal and starts a notification child, which the loop collects later.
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

// "hh:mm" on the twenty-four-hour clock.
std::optional<AlarmTime> parse_24(std::string_view s) {
  // The length is tested first, so the fixed indexes below stay inside the view; "9:30" is refused
  // here.
  if (s.size() != 5 || s[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  int h = (s[0] - '0') * 10 + (s[1] - '0');
  int m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return AlarmTime{h, m};
}

// The kernel supplies these credentials, so the caller cannot choose them. A failed lookup counts
// as another user.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// A write may take only part of the text, so the rest is offered again until nothing is left. An
// interrupted write is repeated; any other failure gives false, possibly after part of the text
// has gone out.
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
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return nullptr;
  };
  // Non-blocking, so that request_stop() cannot hang in a signal handler when the pipe is full.
  if (pipe2(r->stop_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A length equal to the array size is refused too, since the copy below includes the terminating
  // zero.
  if (place.socket.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return fail(place.socket);
  }
  std::memcpy(addr.sun_path, place.socket.c_str(), place.socket.size() + 1);
  // This must come before the unlink, which would otherwise cut callers off from a resident
  // program that is still running.
  if (send_request(place, "PING", 500)) {
    if (error) *error = "another resident alarm program answers on " + place.socket;
    return nullptr;
  }
  unlink(place.socket.c_str());
  r->listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (r->listen_fd_ < 0) return fail("socket");
  // The mask makes bind create the socket file without group or other permissions. It belongs to
  // the whole process, so it is put back at once.
  mode_t old = umask(077);
  int b = bind(r->listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (b != 0) return fail("bind " + place.socket);
  if (listen(r->listen_fd_, 16) != 0) return fail("listen");
  return r;
}

Resident::~Resident() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(place_.socket.c_str());
  }
  std::optional<IdRecord> id = read_id_file(place_);
  // A file naming another process is left alone.
  if (id && id->pid == getpid()) unlink(place_.id_file.c_str());
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
}

bool Resident::publish(std::string* error) { return write_id_file(place_, getpid(), error); }

void Resident::request_stop() {
  char c = 1;
  // The byte is never read back, so the pipe stays readable: a stop requested before run() starts
  // still ends it at its first poll.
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
    // Only sets the flag; the loop sees it after serve_one has sent the reply.
    quit_ = true;
    return "OK\n";
  }
  if (req.rfind("ALARM ", 0) == 0) {
    std::string rest = req.substr(6);
    std::optional<AlarmTime> t = parse_24(std::string_view(rest).substr(0, 5));
    // "21:30x" has a good time but no blank after it, and is refused. "21:31 " passes, and its
    // message is empty.
    if (!t || (rest.size() > 5 && rest[5] != ' ')) return "ERR malformed time\n";
    std::string message = rest.size() > 6 ? clean_message(rest.substr(6)) : std::string();
    std::time_t now = static_cast<std::time_t>(clock() / 1000);
    if (!alarms_.add(next_occurrence(now, *t), *t, message)) return "ERR too many alarms\n";
    return "OK " + format_24(*t) + "\n";
  }
  return "ERR unknown request\n";
}

void Resident::serve_one(int fd, const WallClock& clock) {
  if (!same_user(fd)) return;
  std::string line;
  // One deadline covers the whole request, so a caller that sends a byte now and then cannot
  // extend it. The steady clock keeps it independent of changes to the wall clock.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // When kMaxRequest bytes or more have come without a line feed, the loop ends and the caller
  // gets no reply.
  while (line.size() < kMaxRequest) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    line.append(buf, static_cast<std::size_t>(n));
    std::size_t nl = line.find('\n');
    if (nl != std::string::npos) {
      std::string reply = answer(line.substr(0, nl), clock);
      std::string_view s = reply;
      while (!s.empty()) {
        // MSG_NOSIGNAL turns a caller that has already hung up into an error return instead of a
        // SIGPIPE that would end the program.
        ssize_t w = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(w));
      }
      return;
    }
  }
}

void Resident::run(const Ringer& ring, const WallClock& clock) {
  quit_ = false;
  while (!quit_) {
    long long now_ms = clock();
    // Ringing comes before polling, so an alarm that fell due while a request was being served
    // rings before the next request is taken.
    for (const PendingAlarm& a : alarms_.take_due(static_cast<std::time_t>(now_ms / 1000)))
      ring(a);
    reap_children();
    // Without a pending alarm the loop sleeps until a connection, a stop or a signal arrives.
    int timeout = -1;
    if (std::optional<std::time_t> due = alarms_.next_due()) {
      // At 21:29:50 an alarm for 21:30:00 gives 10000 ms. One that fell due in the meantime gives
      // a negative wait, raised to 0.
      long long wait = static_cast<long long>(*due) * 1000 - clock();
      // Wake at least once a minute, so that a clock that jumps is noticed.
      timeout = static_cast<int>(std::clamp(wait, 0LL, 60000LL));
    }
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    int r = poll(p, 2, timeout);
    if (r < 0 && errno != EINTR) break;
    // A timeout or a signal just goes round again, which rings what is due and collects children.
    if (r <= 0) continue;
    // A stop wins over a connection waiting at the same moment.
    if (p[1].revents) break;
    if (p[0].revents & POLLIN) {
      // The listening socket is non-blocking, so a caller that has gone since the poll cannot
      // stall the loop here.
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        serve_one(fd, clock);
        close(fd);
      }
    }
  }
  // Due alarms set just before a QUIT are not rung; pending ones are dropped.
}

std::string ring_text(const PendingAlarm& alarm) {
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
    // Without a colon left, the length is npos and the view takes the whole remainder. "/a::/b"
    // gives "/a", an empty entry and "/b".
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = std::string(dir) + "/" + name;
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

void reap_children() {
  // Waits for any child of the process, not only notifications; the loop ends when none has
  // finished or none exists.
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
  std::string device = name ? name : "";
  close(fd);
  return device;
}

// A failed open is not reported here, because ring() tries again.
TerminalRinger::TerminalRinger(std::string device) : device_(std::move(device)) {
  open_device();
}

TerminalRinger::~TerminalRinger() {
  if (fd_ >= 0) close(fd_);
}

bool TerminalRinger::open_device() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (device_.empty()) return false;
  // Without O_CREAT a missing device stays missing instead of becoming an ordinary file.
  fd_ = ::open(device_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_APPEND);
  return fd_ >= 0;
}

void TerminalRinger::ring(const PendingAlarm& alarm) {
  if (!device_.empty()) {
    const std::string text = ring_text(alarm);
    // A terminal closed and opened again (a new window on the same device) takes a new
    // descriptor.
    if ((fd_ < 0 || !write_all(fd_, text)) && open_device()) write_all(fd_, text);
  }
  std::string program = find_program("notify-send", std::getenv("PATH"));
  if (program.empty()) return;
  std::string summary = "Alarm " + format_12(alarm.time);
  std::string body = alarm.message;
  // posix_spawn wants writable character pointers, so the strings are locals that outlive the
  // call. The "--" ends the options, so a message beginning with a dash is not taken for one.
  std::string arg0 = "notify-send", dashes = "--";
  char* argv[] = {arg0.data(), dashes.data(), summary.data(), body.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The child is not waited for; run() collects it through reap_children. When it cannot be
  // started, the alarm has only its terminal text.
  posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
}

}  // namespace mv::ringot
