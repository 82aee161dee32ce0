/*
 * Turns one input event at a time into a command. A pass reads a key or a mouse release,
 * translates a mouse release into Esc or Enter, and hands the code to dispatch_key. The movement
 * and selection routines change the highlighted date in the shared program state and repaint it.
 */
#include "app/main_loop.h"

#include <functional>

#include "app/key_table.h"
#include "calendar/date_moves.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/key_reader.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/mouse.h"

namespace mv::cal {

namespace {
Date today() {
  DateTime t = now();
  return Date{t.year, t.month, t.day};
}
}  // namespace

void move_highlighted_date(int key) {
  ProgramState& st = state();
  Date from = st.highlighted;
  Date to = move_date(from, key, today());
  if (needs_full_redraw(key, from, to)) {
    st.highlighted = to;
    full_redraw();
  } else {
    // Neither highlight call takes a date, so the order matters: the old cell is unhighlighted
    // while the state still holds the old date.
    unhighlight_current();
    st.highlighted = to;
    highlight_day();
  }
}

bool select_day_at(int row, int col) {
  int day = day_at_screen(row, col);
  ProgramState& st = state();
  if (day < 1 || day > month_length(st.highlighted.month, st.highlighted.year)) return false;
  unhighlight_current();
  st.highlighted.day = day;
  highlight_day();
  return true;
}

void draw_under_mode_prompt(const std::function<void()>& draw) {
  ProgramState& st = state();
  if (st.mode_window && st.mode_window->is_open()) {
    st.mode_window->draw_beneath(draw);
  } else {
    draw();
  }
}

void main_loop_pass() {
  ProgramState& st = state();
  draw_under_mode_prompt(&redraw_weekday_header);
  st.in_calendar = true;
  mouse_show();
  int k = kit::read_key();
  if (k == kMouseRightRelease) {
    k = key::Esc;
  } else if (k == kMouseLeftRelease) {
    kit::MouseCell m = kit::mouse_cell();
    if (!select_day_at(m.row, m.col)) return;
    // A selected day goes on as Enter, so the mode routes apply to clicks too.
    k = key::Enter;
  }
  dispatch_key(k);
}

void main_loop() {
  for (;;) main_loop_pass();
}

}  // namespace mv::cal
