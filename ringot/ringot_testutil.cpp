/*
 * Makes a raw pseudo-terminal pair for tests and reads back from the master what was written to
 * the slave.
 */
#include "ringot/ringot_testutil.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace mv::ringot::testing {

RawTerminal::RawTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  // Leaving early keeps slave_ at -1, so ok() is false; the destructor still closes the master.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  name_ = ptsname(master_);
  slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) return;
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
}

RawTerminal::~RawTerminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

std::string RawTerminal::drain(int ms) const {
  std::string got;
  char buf[512];
  pollfd p{master_, POLLIN, 0};
  while (poll(&p, 1, ms) > 0) {
    const ssize_t n = read(master_, buf, sizeof buf);
    // A failed or empty read ends the drain with what was gathered so far.
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace mv::ringot::testing
