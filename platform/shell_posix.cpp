#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mv {

std::string user_shell() {
  const char* sh = std::getenv("SHELL");
  if (sh == nullptr || *sh == '\0') return "/bin/sh";
  return sh;
}

namespace {
// Makes the program's process group the terminal's foreground again (a shell with job control
// takes the terminal for itself and may end without handing it back).
void take_terminal_back() {
  if (!isatty(STDIN_FILENO)) return;
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, &old);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGTTOU, &old, nullptr);
}
}  // namespace

bool run_child_shell(const std::string& program) {
  // As system() does: the keyboard's signals are for the child while it runs.
  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGQUIT, &ign, &old_quit);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old_mask);

  // The child reports a failed exec through a pipe that a successful exec closes.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  bool started = false;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: the signals as a fresh program gets them.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
      sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* prog = program.c_str();
    execlp(prog, prog, static_cast<char*>(nullptr));
    if (report[1] >= 0) {
      const int e = errno;
      (void)!write(report[1], &e, sizeof e);
    }
    _exit(127);
  }
  if (report[1] >= 0) close(report[1]);
  if (pid > 0) {
    int e = 0;
    long n = -1;
    if (report[0] >= 0) {
      do {
        n = read(report[0], &e, sizeof e);
      } while (n < 0 && errno == EINTR);
    }
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    started = r == pid && n == 0;
  }
  if (report[0] >= 0) close(report[0]);
  take_terminal_back();
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return started;
}

bool free_disk_space(const std::string& dir, std::uint64_t* bytes) {
  struct statvfs sv {};
  if (statvfs(dir.c_str(), &sv) != 0) return false;
  if (bytes) *bytes = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
  return true;
}

}  // namespace mv
