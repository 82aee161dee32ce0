// morvanda: the calendar. Takes no command-line arguments.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "calendar/startup.h"
#include "platform/device.h"
#include "platform/terminal.h"

int main() {
  std::setlocale(LC_ALL, "");
  if (!isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "morvanda: standard output is not a terminal\n");
    return 1;
  }
  std::string error;
  std::unique_ptr<mv::TerminalDevice> term = mv::TerminalDevice::open(&error);
  if (!term) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The device is passed as a plain pointer while term keeps ownership, so term has to live until
  // run_calendar returns. It must be set before the calendar starts drawing.
  mv::set_device(term.get());
  mv::cal::run_calendar();
  return 0;
}
