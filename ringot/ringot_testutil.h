// Helpers of the tests that meet the alarm program on a terminal.
#pragma once

#include <string>

namespace mv::ringot::testing {

// A pseudo-terminal whose slave side is open in raw mode, so that what is written to the slave
// reaches the master as written. Both sides are closed with the object.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // False when either side could not be opened.
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave's device name ("/dev/pts/N").
  const std::string& name() const { return name_; }

  // Everything the master side can read until nothing more comes for ms milliseconds.
  std::string drain(int ms) const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

}  // namespace mv::ringot::testing
