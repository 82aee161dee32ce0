// morvanda: the calendar. Takes no command-line arguments.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "app/startup.h"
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
  mv::set_device(term.get());
  try {
    mv::cal::run_calendar();
  } catch (const std::bad_alloc&) {
    // Out of memory ends the program with status 1, the terminal restored.
    term->suspend();
    std::fprintf(stderr, "morvanda: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    term->suspend();
    std::fprintf(stderr, "morvanda: %s\n", e.what());
    return 1;
  }
  return 0;
}
