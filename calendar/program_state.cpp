#include "calendar/program_state.h"

namespace mv::cal {

ProgramState& state() {
  static ProgramState s;
  return s;
}

}  // namespace mv::cal
