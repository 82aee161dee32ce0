#include "app/program_testutil.h"

#include <cstdlib>

#include "app/exit_command.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/headless.h"

namespace mv::cal::testing {

void throw_program_end(int status) { throw ProgramEnded{status}; }

ProgramDir::ProgramDir() {
  setenv("MORVANDA_DRIVE_C", cwd_.path().c_str(), 1);
  setenv("MORVANDA_PRINTER", cwd_.file("printer.out").c_str(), 1);
  state() = ProgramState{};
  set_program_end_hook(&throw_program_end);
}

ProgramDir::~ProgramDir() {
  set_program_end_hook(nullptr);
  kit::set_idle({});
  state() = ProgramState{};
  unsetenv("MORVANDA_DRIVE_C");
  unsetenv("MORVANDA_PRINTER");
}

int run_program() {
  try {
    startup();
    main_loop();
  } catch (const ProgramEnded& e) {
    return e.status;
  } catch (const HeadlessExhausted&) {
    return -1;
  }
  return -1;
}

}  // namespace mv::cal::testing
