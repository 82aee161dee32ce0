// The mouse as its driver offers it: the pointer's text cell, whether the buttons are down,
// and counts of releases since they were last cleared. The terminal reports the mouse in
// text cells (xterm mouse reports); the pointer on screen is the terminal's own pointer, so
// showing and hiding it only records the state the program asked for.
#pragma once

#include "platform/device.h"

namespace mv {

struct MouseState {
  bool present = false;   // mouse reporting is on
  int row = 0;            // pointer cell of the last event
  int col = 0;
  bool left_down = false;
  bool right_down = false;
  int left_releases = 0;  // since mouse_clear_counts()
  int right_releases = 0;
  bool pointer_shown = false;
};

// Turns mouse reporting on (no effect on a device without a mouse).
void mouse_init();
void mouse_show();
void mouse_hide();
const MouseState& mouse_state();
// The pointer's text cell.
inline int mouse_row() { return mouse_state().row; }
inline int mouse_col() { return mouse_state().col; }
void mouse_clear_counts();
// Takes one mouse event into the state (called by the keyboard layer as events are read).
void mouse_take(const InputEvent& e);

}  // namespace mv
