#include <cctype>
#include <utility>

#include "app/day_commands.h"
#include "calendar/dates.h"
#include "calendar/modes.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {

namespace {
constexpr int kDialogBorder = 1;  // border type 1 of the dialogs, passed to the kit as it is
constexpr const char* kRangeTitle = "[ Press ESC to abort the Range function ]";

// The range run over the chosen days (printing or exporting them). Set once it is built.
RangeRun g_range_run = nullptr;

std::unique_ptr<kit::Window> range_prompt(int top, const char* text) {
  auto w = kit::open_window(top, 11, top + 2, 64, kDialogBorder, 0x06, 0x70, kRangeTitle, 0x06);
  w->print(0, 0, text);
  return w;
}

// 'E', 'P', or 0 for Esc.
char ask_export_or_print() {
  auto w = kit::open_window(11, 23, 13, 55, kDialogBorder, 0x04, 0x70);
  w->print(0, 0, " Export or Print notes (E/P) ");
  Screen& s = screen();
  const bool was_visible = s.cursor_visible();
  w->set_cursor(0, 29);
  s.set_cursor_visible(true);
  char answer = 0;
  for (;;) {
    int k = kit::read_key();
    if (k == key::Esc) break;
    char c = static_cast<char>(std::toupper(k & 0xFF));
    if (k > 0 && (c == 'E' || c == 'P')) {
      answer = c;
      w->put_char(0, 29, static_cast<std::uint8_t>(c), 0x70);
      break;
    }
  }
  s.set_cursor_visible(was_visible);
  return answer;
}
}  // namespace

void set_range_run(RangeRun run) { g_range_run = run; }

void start_range() {
  ProgramState& st = state();
  if (!st.range_mode) set_mode_saved_help(kit::help_category());
  st.mode_window.reset();
  st.mode_window = range_prompt(3, " Highlight the start date and press the ENTER key");
  st.range_mode = true;
  st.range_waiting_for_start = true;
  // Nothing of an earlier range is left for this one to run.
  st.range_run_due = false;
  st.range_action = 0;
  st.range_start = st.range_end = 0;
  kit::set_help_category(48);
}

void range_step() {
  ProgramState& st = state();
  if (st.range_waiting_for_start) {
    st.mode_window.reset();
    st.mode_window = range_prompt(20, " Highlight the end date and press the ENTER key  ");
    st.range_start = day_number(st.highlighted);
    st.range_waiting_for_start = false;
    return;
  }
  st.mode_window.reset();
  st.range_end = day_number(st.highlighted);
  if (st.range_end < st.range_start) std::swap(st.range_start, st.range_end);
  st.range_action = ask_export_or_print();
  // The run is due from this answer only; it takes it (or the mode's end drops it).
  st.range_run_due = true;
  if (g_range_run) g_range_run();
  st.range_run_due = false;
  // The run ends range mode; without one (or after one that did not) it ends here.
  if (st.range_mode) end_range_mode();
}

}  // namespace mv::cal
