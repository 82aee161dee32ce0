// The printer on a POSIX host: a file appended to, or a program with the job on its input.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/critical_error.h"
#include "platform/printer.h"

extern char** environ;

namespace mv {
namespace {

// A started program reading the job from a pipe.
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

  // Ends its input and waits for it. True when it exited with status 0.
  bool finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    errno = EIO;
    return false;
  }

  void stop() {
    if (running()) {
      const int saved = errno;
      finish();
      errno = saved;
    }
  }

 private:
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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
    return 0;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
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
    const bool ok = retry_critical(err_, [&] {
      if (!child_.running() && !restart()) return false;
      return child_.finish();
    });
    if (!ok) failed_ = true;
    return ok;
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
