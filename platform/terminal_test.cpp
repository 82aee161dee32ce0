// The terminal device on a real terminal (a pseudo-terminal): each screen update reaches the
// terminal in one write, whatever ncurses writes on the way, and it is the screen drawn.
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/screen.h"

namespace mv {
namespace {

// Runs child with the slave of a new pseudo-terminal of 80x25 as its controlling terminal and
// standard input, output and error; returns its exit status and what it wrote there.
int on_terminal(void (*child)(), std::string* shown) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string name = ptsname(master);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(name.c_str(), O_RDWR);
    if (tty < 0) _exit(100);
    ioctl(tty, TIOCSCTTY, 0);
    ioctl(tty, TIOCSWINSZ, &ws);
    for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
    setenv("TERM", "xterm-256color", 1);
    child();
    _exit(101);
  }
  // Read until the child has ended and closed the terminal (a read fails then).
  int status = -1;
  char buf[4096];
  for (bool ended = false;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        shown->append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (ended) break;
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid)
      ended = true;
    else if (ended)
      break;
  }
  close(master);
  return status;
}

// The child: a first screen, then an update that changes cells all over it (as a PageDown
// redraws the month's numbers), counted.
void draw_twice() {
  std::setlocale(LC_ALL, "C.UTF-8");
  std::string error;
  std::unique_ptr<TerminalDevice> t = TerminalDevice::open(&error);
  if (!t) _exit(102);
  Screen& s = screen();
  s.clear(0x17);
  s.print(1, 2, "January 2027", 0x30);
  t->present(s);
  s.print(1, 2, "February 2027", 0x30);
  for (int r = 5; r < 24; r += 4)
    for (int c = 10; c < 80; c += 11) s.print(r, c, std::to_string(r * 7 + c), 0x1E);
  s.print(24, 60, "UPDATE SHOWN", 0x4F);
  const std::uint64_t before = TerminalDevice::terminal_writes();
  t->present(s);
  const std::uint64_t writes = TerminalDevice::terminal_writes() - before;
  t.reset();
  _exit(static_cast<int>(writes));
}

TEST(TerminalTest, AScreenUpdateReachesTheTerminalInOneWrite) {
  std::string shown;
  const int status = on_terminal(&draw_twice, &shown);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "writes to the terminal for one update";
  EXPECT_NE(shown.find("February 2027"), std::string::npos);
  EXPECT_NE(shown.find("UPDATE SHOWN"), std::string::npos);
}

}  // namespace
}  // namespace mv
