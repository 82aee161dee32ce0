// morvanda: the calendar, and the command line beside it (cli/command_line.h). Without a
// command it starts the calendar on today's month, in the directory --dir or MORVANDA_HOME
// names (made when missing) or found as the calendar finds its database; a command runs
// without the screen; -h, --help and --version tell the usage and the version.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "app/startup.h"
#include "calendar/program_state.h"
#include "cli/command_line.h"
#include "cli/database_dir.h"
#include "cli/run.h"
#include "platform/device.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  mv::cli::Invocation inv;
  std::string problem;
  if (!mv::cli::parse_command_line(argc, argv, &inv, &problem)) {
    std::fprintf(stderr, "morvanda: %s\n", problem.c_str());
    return mv::cli::kUsage;
  }
  switch (inv.action) {
    case mv::cli::Invocation::Action::help:
      std::fputs(mv::cli::usage_text(), stdout);
      return 0;
    case mv::cli::Invocation::Action::version:
      std::printf("morvanda %s\n", MORVANDA_VERSION);
      return 0;
    case mv::cli::Invocation::Action::command:
      return mv::cli::run_command(inv);
    case mv::cli::Invocation::Action::calendar:
      break;
  }
  std::setlocale(LC_ALL, "");
  if (!isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "morvanda: standard output is not a terminal\n");
    return 1;
  }
  const std::string home = mv::cli::named_directory(inv);
  if (!home.empty()) {
    if (!mv::cli::enter_calendar_directory(home, &problem)) {
      std::fprintf(stderr, "morvanda: %s\n", problem.c_str());
      return 1;
    }
    mv::cal::state().search_path = false;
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
