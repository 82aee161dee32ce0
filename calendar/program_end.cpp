#include "calendar/program_end.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "calendar/program_state.h"
#include "platform/device.h"
#include "platform/dos_path.h"

namespace mv::cal {

namespace {
void (*g_end_hook)(int) = nullptr;
}  // namespace

void set_program_end_hook(void (*hook)(int)) { g_end_hook = hook; }

// The record manager's exit routine runs on every end (it closes what is still open); it is
// called here, before the static objects go, as well as at exit.
void end_program(int status) {
  isamexit();
  device().suspend();
  if (g_end_hook) {
    g_end_hook(status);
  }
  std::exit(status);
}

void close_program_database() {
  ProgramState& st = state();
  if (st.db != nullptr) {
    isamclose(st.db);
    st.db = nullptr;
  }
}

void restore_startup_directory() {
  const std::string& dir = state().startup_directory;
  if (dir.empty()) return;
  std::string host;
  if (dos_to_host(dir, &host) && chdir(host.empty() ? "/" : host.c_str()) != 0) {
    // The directory is gone: stay where we are.
  }
}

}  // namespace mv::cal
