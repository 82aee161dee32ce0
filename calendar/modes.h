// The calendar's two modes, copy and range (the flags live in the program state): the help
// category saved when a mode starts, and the end of range mode. Every feature that starts or
// ends a mode uses these, so that the help category comes back the same way.
#pragma once

namespace mv::cal {

// The help category saved when copy or range mode started (1 until one did).
void set_mode_saved_help(int category);
int mode_saved_help();

// Ends range mode (Esc or / in range mode, and the range run's end): closes the prompt window,
// clears both mode flags and the range's start, end, action and pending run, restores the help
// category saved when the mode started and sets help category 1.
void end_range_mode();

}  // namespace mv::cal
