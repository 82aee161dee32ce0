// The printer on a POSIX host: a file appended to, or a program with the job on its input.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/critical_error.h"
#include "platform/printer.h"

extern char** environ;

namespace mv {
namespace {

PrinterWaitHooks& hooks_slot() {
  static PrinterWaitHooks hooks;
  return hooks;
}

using steady = std::chrono::steady_clock;

int ms_since(steady::time_point t) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - t).count());
}

void sleep_ms(int ms) {
  struct timespec ts {
    ms / 1000, (ms % 1000) * 1000000L
  };
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// How the wait for a program's end came out.
enum class Finish { done, failed, aborted };

// A started program reading the job from a pipe, in a process group of its own (so that an
// abort ends whatever it started too).
class Child {
 public:
  ~Child() { stop(); }
  bool running() const { return pid_ > 0; }

  // Starts the first of the programs that can be started. False, with errno set, when none.
  bool start(const std::vector<std::vector<std::string>>& candidates) {
    stop();
    errno = ENOENT;
    for (const std::vector<std::string>& argv : candidates) {
      if (argv.empty() || argv[0].empty()) continue;
      int rc = spawn(argv);
      if (rc == 0) return true;
      errno = rc;
      if (rc != ENOENT) return false;
    }
    return false;
  }

  // Hands bytes to the program. False, with errno set (EPIPE: it stopped reading), on failure.
  bool send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t r = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(r);
    }
    return true;
  }

  // Ends its input and waits for its end (printer.h: the wait hooks): done when it exited with
  // status 0, failed (errno set) otherwise, aborted when the hooks' question said so.
  Finish finish() {
    close_input();
    const PrinterWaitHooks& hooks = hooks_slot();
    if (!hooks.ask) {
      reap(true);
    } else {
      steady::time_point since = steady::now();
      const auto ended = [this] { return !running() || reap(false); };
      while (!ended()) {
        sleep_ms(kPrinterLookMs);
        if (ended()) break;
        const bool now = hooks.idle && hooks.idle();
        if (!now && ms_since(since) < hooks.ask_after_ms) continue;
        if (!hooks.ask(ended)) {
          if (!running()) break;  // it ended meanwhile: its own status counts
          terminate();
          errno = ECANCELED;
          return Finish::aborted;
        }
        since = steady::now();
      }
    }
    if (status_lost_) return Finish::failed;
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return Finish::done;
    errno = EIO;
    return Finish::failed;
  }

  // Ends a job that failed: its input closed, the program ended when it has not ended by
  // itself, and reaped. errno is kept.
  void stop() {
    if (!running()) return;
    const int saved = errno;
    close_input();
    if (!reap(false)) terminate();
    errno = saved;
  }

 private:
  void close_input() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Looks (block: waits) whether the program has ended; when it has, its status is kept and it
  // is no longer running.
  bool reap(bool block) {
    pid_t r;
    do {
      r = ::waitpid(pid_, &status_, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    status_lost_ = r < 0;
    pid_ = -1;
    return true;
  }

  // Whether the program has ended, without reaping it: while it is not reaped, its process
  // group's number cannot go to another.
  bool exited_unreaped() {
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r < 0 || info.si_pid == pid_;
  }

  // SIGTERM to the program's group; SIGKILL to what is left of it once the program has ended or
  // kPrinterKillAfterMs have passed; then the program is reaped.
  void terminate() {
    ::kill(-pid_, SIGTERM);
    for (int waited = 0; waited < kPrinterKillAfterMs && !exited_unreaped(); waited += 10)
      sleep_ms(10);
    ::kill(-pid_, SIGKILL);
    reap(true);
  }

  // posix_spawnp's result: 0, or the error number.
  int spawn(const std::vector<std::string>& argv) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&def, s);
    posix_spawnattr_setsigdefault(&attr, &def);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> cargs;
    for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
    cargs.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, cargs[0], &fa, &attr, cargs.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[0]);
    if (rc != 0) {
      ::close(p[1]);
      return rc;
    }
    pid_ = pid;
    fd_ = p[1];
    status_ = 0;
    status_lost_ = false;
    return 0;
  }

  pid_t pid_ = -1;  // also the number of its process group
  int fd_ = -1;
  int status_ = 0;
  bool status_lost_ = false;
};

class PrinterJob : public TextOutput {
 public:
  PrinterJob(PrinterTarget target, const std::string& device) : target_(std::move(target)) {
    err_.disk = false;
    err_.code = kCritGeneralFailure;
    err_.drive = 0;
    err_.path = device;
    if (target_.kind == PrinterTarget::spooler) {
      candidates_ = {{"lp"}, {"lpr"}};
    } else if (target_.kind == PrinterTarget::command) {
      candidates_ = {target_.argv};
    }
  }
  ~PrinterJob() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reaches the printer: the file opened or the program started.
  bool open() {
    const bool ok = retry_critical(err_, [&] {
      if (target_.kind != PrinterTarget::file) return child_.start(candidates_);
      fd_ =
          ::open(target_.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
      return fd_ >= 0;
    });
    return ok;
  }

  bool write(std::string_view text) override {
    if (failed_ || closed_) return false;
    const std::string bytes = dos_text_mode(text);
    if (bytes.empty()) return true;
    bool ok;
    if (target_.kind == PrinterTarget::file) {
      std::size_t done = 0;
      ok = retry_critical(err_, [&] { return append(bytes, &done); });
    } else {
      job_ += bytes;
      bool first = true;
      ok = retry_critical(err_, [&] {
        if (first && child_.running()) {
          first = false;
          if (child_.send(bytes)) return true;
          child_.stop();
          return false;
        }
        first = false;
        return restart();
      });
    }
    if (!ok) failed_ = true;
    return ok;
  }

  bool close() override {
    if (closed_) return !failed_;
    closed_ = true;
    if (target_.kind == PrinterTarget::file) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      return !failed_;
    }
    if (failed_) {
      child_.stop();
      return false;
    }
    // As retry_critical, except that an abort answered to the wait ends the job unasked.
    for (;;) {
      errno = 0;
      Finish f = Finish::failed;
      if (child_.running() || restart()) f = child_.finish();
      if (f == Finish::done) return true;
      if (f == Finish::aborted) break;
      CriticalError e = err_;
      e.code = critical_code_for_errno(errno, true, true);
      if (report_critical_error(e) == CriticalAnswer::abort) break;
    }
    failed_ = true;
    return false;
  }

 private:
  // Writes the rest of bytes from *done on to the file.
  bool append(const std::string& bytes, std::size_t* done) {
    while (*done < bytes.size()) {
      ssize_t r = ::write(fd_, bytes.data() + *done, bytes.size() - *done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r == 0) {
        errno = ENOSPC;
        return false;
      }
      *done += static_cast<std::size_t>(r);
    }
    return true;
  }

  // Starts the program again and hands it the job so far.
  bool restart() {
    if (!child_.start(candidates_)) return false;
    if (child_.send(job_)) return true;
    child_.stop();
    return false;
  }

  PrinterTarget target_;
  std::vector<std::vector<std::string>> candidates_;
  CriticalError err_;
  Child child_;
  int fd_ = -1;
  std::string job_;  // everything handed to a program, for a start from the beginning
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace

PrinterTarget printer_target(const char* setting) {
  PrinterTarget t;
  if (setting == nullptr || *setting == '\0') return t;
  std::string_view s(setting);
  if (s[0] != '|') {
    t.kind = PrinterTarget::file;
    t.path = std::string(s);
    return t;
  }
  t.kind = PrinterTarget::command;
  s.remove_prefix(1);
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) t.argv.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return t;
}

namespace {
PrinterOpener& opener_slot() {
  static PrinterOpener opener;
  return opener;
}
}  // namespace

PrinterWaitHooks set_printer_wait_hooks(PrinterWaitHooks hooks) {
  return std::exchange(hooks_slot(), std::move(hooks));
}

PrinterOpener set_printer_opener(PrinterOpener opener) {
  return std::exchange(opener_slot(), std::move(opener));
}

std::unique_ptr<TextOutput> open_printer(const std::string& device) {
  if (opener_slot()) return opener_slot()(device);
  PrinterTarget target = printer_target(std::getenv("MORVANDA_PRINTER"));
  // A program that stops reading must show as a failed write, not end the calendar.
  if (target.kind != PrinterTarget::file) ::signal(SIGPIPE, SIG_IGN);
  auto job = std::make_unique<PrinterJob>(std::move(target), device);
  if (!job->open()) return nullptr;
  return job;
}

}  // namespace mv
