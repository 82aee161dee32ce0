/*
 * Keeps the help category saved for a mode and returns the shared program state to normal when
 * range mode ends.
 */
#include "calendar/modes.h"

#include "calendar/program_state.h"
#include "kit/key_reader.h"

namespace mv::cal {

namespace {
int g_mode_saved_help = 1;
}  // namespace

void set_mode_saved_help(int category) { g_mode_saved_help = category; }

int mode_saved_help() { return g_mode_saved_help; }

void end_range_mode() {
  ProgramState& st = state();
  // Once this pointer is empty, full_redraw draws the month directly instead of beneath the
  // prompt.
  st.mode_window.reset();
  st.range_mode = false;
  st.range_waiting_for_start = false;
  st.range_run_due = false;
  st.range_action = 0;
  st.range_end = st.range_start = 0;
  st.copy_mode = false;
  kit::set_help_category(g_mode_saved_help);
  kit::set_help_category(1);
}

}  // namespace mv::cal
