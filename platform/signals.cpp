/*
 * Turns termination signals into a flag and a byte in a pipe, so that the real work happens in the
 * ordinary input loop and not inside a signal handler. The loop waits on the pipe's read end and
 * then collects the flag with take_termination_request(). Crash signals take a direct way out.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace mv {

namespace {
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_termination = 0;
void (*g_restore)() = nullptr;

int g_break_signal = 0;

std::function<void()>& break_handler() {
  static std::function<void()> h;
  return h;
}

// May be called repeatedly. Non-blocking ends keep a full pipe from stalling the handler and let
// the draining loop stop at an empty one.
void make_pipe() {
  if (g_pipe[0] >= 0) return;
  if (pipe(g_pipe) != 0) return;
  for (int fd : g_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void on_termination(int sig) {
  if (g_termination) {
    // A second request before the program could act on the first: end now.
    if (g_restore) g_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    // Ends the process with status 128 + sig, for example 143 for SIGTERM (15).
    _exit(128 + sig);
  }
  g_termination = sig;
  if (g_pipe[1] >= 0) {
    char b = 1;
    ssize_t r = write(g_pipe[1], &b, 1);
    (void)r;
  }
}

void on_crash(int sig) {
  if (g_restore) g_restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace

void install_signal_handlers(void (*restore)()) {
  // The pipe and g_restore must be ready before a handler can run.
  make_pipe();
  g_restore = restore;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_termination;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = on_crash;
  crash.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &crash, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void set_break_handler(std::function<void()> handler) { break_handler() = std::move(handler); }

void run_break_handler(int signal) {
  g_break_signal = signal;
  if (break_handler()) break_handler()();
  g_break_signal = 0;
}

int break_signal() { return g_break_signal; }

int signal_wakeup_fd() {
  make_pipe();
  return g_pipe[0];
}

bool take_termination_request(int* sig) {
  if (!g_termination) return false;
  if (sig != nullptr) *sig = g_termination;
  char buf[64];
  // Drained before the flag is cleared; the other way round, a new signal's byte could be
  // swallowed here.
  while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
  }
  g_termination = 0;
  return true;
}

}  // namespace mv
