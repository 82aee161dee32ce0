#include "install/startup.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "install/build.h"
#include "install/interpreter.h"
#include "install/script_buffer.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace mv::install {

Mode choose_mode(int argc, const char* const* argv, bool built) {
  if (argc == 2 && argv[1] != nullptr) {
    const std::string a = argv[1];
    if (a == "--version") return Mode::version;
    if (a == "--help" || a == "-h") return Mode::help;
  }
  if (built) return Mode::run_embedded;
  if (argc < 2 || argv[1] == nullptr) return Mode::run_file;
  switch (argv[1][0]) {
    case 'T':
    case 't':
      return Mode::run_file;
    case 'B':
    case 'b':
      return Mode::build;
    default:
      return Mode::run_buffer;
  }
}

namespace {

void print(const std::string& s) {
  if (s.empty()) return;
  std::fputs(s.c_str(), stdout);
  if (s.back() != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Lets the break handler, a lambda without captures, reach the terminal that installer_main owns.
TerminalDevice*& terminal() {
  static TerminalDevice* t = nullptr;
  return t;
}

}  // namespace

int installer_main(int argc, const char* const* argv) {
  std::setlocale(LC_ALL, "");
  const Mode mode = choose_mode(argc, argv, buffer_built());
  if (mode == Mode::version) {
    std::printf("install %s\n", MORVANDA_VERSION);
    return 0;
  }
  if (mode == Mode::help) {
    std::fputs(
        "usage: KITWEAVE.EXE [T]   run INSTALL.SCR of the current directory\n"
        "       KITWEAVE.EXE B     build INSTALL.EXE from INSTALL.SCR and KITWEAVE.EXE there\n"
        "       INSTALL.EXE        run the install script built into it\n"
        "Drives are host directories: MORVANDA_DRIVE_A=DIR, MORVANDA_DRIVE_C=DIR, ...\n"
        "       -h, --help         this text;  --version  the version\n",
        stdout);
    return 0;
  }
  if (mode == Mode::build) {
    // No windows in this mode: the build's messages go to the plain terminal.
    print(build_installer(buffer_text()));
    return 0;
  }
  if (mode == Mode::run_file) {
    std::string script, message;
    if (!read_script_file("INSTALL.SCR", &script, &message)) {
      print(message);
      return 0;
    }
    set_buffer_text(script);
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "install: standard input and output must be a terminal\n");
    return 1;
  }
  std::string error;
  std::unique_ptr<TerminalDevice> term = TerminalDevice::open(&error);
  if (!term) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 1;
  }
  terminal() = term.get();
  set_device(term.get());
  install_signal_handlers(&TerminalDevice::emergency_restore);
  // Ctrl-Break ends the installation at once, the terminal restored; nothing is undone.
  set_break_handler([] {
    if (terminal() != nullptr) terminal()->suspend();
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::_Exit(1);
  });
  screen().clear(0x07);
  screen().set_cursor(0, 0);
  std::string output;
  try {
    Interpreter in(buffer_text());
    in.run();
    output = in.output();
    term->present(screen());
  } catch (const std::bad_alloc&) {
    term->suspend();
    std::fprintf(stderr, "install: out of memory\n");
    return 1;
  }
  term->suspend();
  set_device(nullptr);
  terminal() = nullptr;
  print(output);
  return 0;
}

}  // namespace mv::install
