// How a command ends with a failure: a CommandError carries the exit status (command_line.h)
// and the one line that goes to stderr, naming the file or the argument.
#pragma once

#include <stdexcept>
#include <string>

namespace mv::cli {

class CommandError : public std::runtime_error {
 public:
  CommandError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] inline void fail(int status, const std::string& message) {
  throw CommandError(status, message);
}

}  // namespace mv::cli
