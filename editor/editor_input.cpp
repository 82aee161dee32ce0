#include "editor/editor_input.h"

#include "calendar/screen_helpers.h"
#include "platform/keyboard.h"

namespace mv::ed {
namespace {

class PlatformInput : public EditorInput {
 public:
  bool key_waiting(int timeout_ms) override {
    for (;;) {
      if (!kb_wait(timeout_ms)) return false;
      std::optional<InputEvent> ev = kb_next();
      if (!ev) {
        if (timeout_ms != 0) continue;
        return false;
      }
      if (ev->kind == InputEvent::mouse_release) continue;  // the mouse state has it
      kb_unget(*ev);  // a key, or a break request that kb_read() hands to its handler
      return true;
    }
  }
  int read_key() override { return kb_read(); }
  bool scroll_lock() override { return kb_scroll_lock(); }
  MouseState mouse() override { return mouse_state(); }
  void clear_mouse_counts() override { mouse_clear_counts(); }
  void show_mouse(bool shown) override {
    if (shown) {
      mouse_show();
    } else {
      mouse_hide();
    }
  }
  void idle() override { cal::clock_tick(); }
};

PlatformInput platform_input;
EditorInput* current = nullptr;

}  // namespace

EditorInput& editor_input() { return current ? *current : platform_input; }
void set_editor_input(EditorInput* in) { current = in; }

}  // namespace mv::ed
