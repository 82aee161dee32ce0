// Where the editor's input comes from: keys, the Scroll Lock state, the mouse and the idle
// routine it runs while it waits. The program uses the platform's keyboard, mouse and the
// calendar's clock tick; tests put a scripted source in place.
#pragma once

#include "platform/mouse.h"

namespace mv::ed {

class EditorInput {
 public:
  virtual ~EditorInput() = default;
  // Waits up to timeout_ms (0: just look) until a key waits; true when one does. Mouse events
  // that arrive meanwhile only update the mouse state.
  virtual bool key_waiting(int timeout_ms) = 0;
  // The next key as a BIOS code (scan code x 256 + character); waits without limit.
  virtual int read_key() = 0;
  virtual bool scroll_lock() = 0;
  // The mouse: present, pointer cell, buttons held, release counts.
  virtual MouseState mouse() = 0;
  virtual void clear_mouse_counts() = 0;
  virtual void show_mouse(bool shown) = 0;
  // The routine run while waiting (the calendar's clock tick).
  virtual void idle() = 0;
};

// The source in use: the platform's one unless set_editor_input() put another in place.
EditorInput& editor_input();
// Puts in (not owned) in place; nullptr returns to the platform's source.
void set_editor_input(EditorInput* in);

}  // namespace mv::ed
