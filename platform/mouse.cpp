/*
 * Holds the single mouse state of the process: mouse_take writes events into it, and callers read
 * it through a const reference that follows later events.
 */
#include "platform/mouse.h"

namespace mv {

namespace {
MouseState& state() {
  static MouseState s;
  return s;
}
}  // namespace

void mouse_init() { state().present = true; }
void mouse_show() { state().pointer_shown = true; }
void mouse_hide() { state().pointer_shown = false; }
const MouseState& mouse_state() { return state(); }

// Leaves the position and the button-down flags alone, so a button held now still counts when
// released.
void mouse_clear_counts() {
  state().left_releases = 0;
  state().right_releases = 0;
}

void mouse_take(const InputEvent& e) {
  // Keys and break requests must not move the pointer cell.
  if (e.kind != InputEvent::mouse_press && e.kind != InputEvent::mouse_release) return;
  MouseState& s = state();
  s.row = e.row;
  s.col = e.col;
  bool down = e.kind == InputEvent::mouse_press;
  if (e.button == MouseButton::left) {
    s.left_down = down;
    if (!down) ++s.left_releases;
  } else if (e.button == MouseButton::right) {
    s.right_down = down;
    if (!down) ++s.right_releases;
  }
}

}  // namespace mv
