// ringot: the resident alarm program. Without arguments it stays resident in the background;
// with a time and a message it hands an alarm to the resident one (client.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ringot/client.h"
#include "ringot/rendezvous.h"
#include "ringot/resident.h"

namespace {

using namespace mv::ringot;

Resident* g_resident = nullptr;

void on_stop_signal(int) {
  if (g_resident) g_resident->request_stop();
}

// Tells the waiting parent how the start went: "" for success, else the message.
void report(int fd, const std::string& message) {
  std::string s = message.empty() ? std::string("OK") : message;
  ssize_t n = write(fd, s.data(), s.size());
  (void)n;
  close(fd);
}

int go_resident() {
  std::string error;
  if (pid_t pid = resident_pid()) {
    std::cout << "ringot " << MORVANDA_VERSION << ": already resident (process " << pid << ")\n";
    return kExitOk;
  }
  std::optional<Place> place = private_place(true, &error);
  if (!place) {
    std::cerr << "ringot: " << error << "\n";
    return kExitFailed;
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    std::perror("ringot: pipe");
    return kExitFailed;
  }
  const std::string terminal = starting_terminal();
  std::cout.flush();
  pid_t child = fork();
  if (child < 0) {
    std::perror("ringot: fork");
    return kExitFailed;
  }
  if (child > 0) {
    close(ready[1]);
    std::string answer;
    char buf[256];
    ssize_t n;
    while ((n = read(ready[0], buf, sizeof buf)) > 0)
      answer.append(buf, static_cast<std::size_t>(n));
    close(ready[0]);
    if (answer != "OK") {
      std::cerr << "ringot: " << (answer.empty() ? "the resident part ended at once" : answer)
                << "\n";
      return kExitFailed;
    }
    std::cout << "ringot " << MORVANDA_VERSION << ": resident (process " << child << ")\n";
    return kExitOk;
  }

  // The resident part detaches as a daemon: its own session, the root as its directory, its
  // standard streams on /dev/null, so that nobody who reads the starting process's output
  // waits for it. Alarms ring on the starting terminal, opened again by its name.
  close(ready[0]);
  setsid();
  if (chdir("/") != 0) {
  }
  TerminalRinger ringer(terminal);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    if (null > STDERR_FILENO) close(null);
  }
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<Resident> r = Resident::open(*place, &error);
  if (!r) {
    report(ready[1], error);
    return kExitFailed;
  }
  if (!r->publish(&error)) {
    report(ready[1], error);
    return kExitFailed;
  }
  g_resident = r.get();
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  report(ready[1], "");
  r->run(ringer.ringer());
  g_resident = nullptr;
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return run_command_line(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                          &go_resident);
}
