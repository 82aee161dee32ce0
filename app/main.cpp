// morvanda: the calendar. Without arguments it starts on today's month; --help and --version
// tell the usage and the version.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "app/startup.h"
#include "platform/device.h"
#include "platform/terminal.h"

namespace {
const char kUsage[] =
    "usage: morvanda          the calendar, in a terminal of at least 80x25\n"
    "       morvanda --help   this text\n"
    "       morvanda --version\n"
    "The calendar keeps its database, MORVANDA.DB and MORVANDA.IDX, in the directory it is\n"
    "started from. Leave it with Alt+X. F1 shows help.\n";
}  // namespace

// Each option counts only when it is the sole argument: with `--help extra` argc is 3, so the
// usage goes to stderr and the status is 2.
int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
      std::printf("morvanda %s\n", MORVANDA_VERSION);
      return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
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
  // The device is handed over as a bare pointer, so term has to outlive the calendar's run. It is
  // declared outside the try block, which also lets the handlers below use it.
  mv::set_device(term.get());
  try {
    mv::cal::run_calendar();
  } catch (const std::bad_alloc&) {
    // Out of memory ends the program with status 1, the terminal restored.
    term->suspend();
    // bad_alloc derives from std::exception, so its handler has to stand before the general one.
    std::fprintf(stderr, "morvanda: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    // Suspending comes first, so that the message is written to the restored terminal.
    term->suspend();
    std::fprintf(stderr, "morvanda: %s\n", e.what());
    return 1;
  }
  return 0;
}
