#include "calendar/program_state.h"

namespace mv::cal {

ProgramState& state() {
  // The state's windows are closed when it is destroyed at exit: the screen and the window
  // list are made first, so that they are destroyed after it.
  [[maybe_unused]] static const bool windows_made = (kit::prepare_windows(), true);
  static ProgramState s;
  return s;
}

}  // namespace mv::cal
