#include "editor/editor_input.h"

#include <algorithm>
#include <chrono>

#include "kit/key_reader.h"
#include "platform/keyboard.h"

namespace mv::ed {
namespace {

class PlatformInput : public EditorInput {
 public:
  // The terminal reports presses and releases only. A press is taken into the mouse state
  // while the keyboard waits, so the wait is cut into slices and ends as soon as a button
  // changed, letting the editor look at the mouse; a release ends it as well.
  bool key_waiting(int timeout_ms) override {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    const MouseState before = mouse_state();
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      const int slice = static_cast<int>(std::clamp<long long>(left, 0, 50));
      if (kb_wait(slice)) {
        std::optional<InputEvent> ev = kb_next();
        if (!ev || ev->kind == InputEvent::mouse_release) return false;  // the state has it
        kb_unget(*ev);  // a key, or a break request that kb_read() hands to its handler
        return true;
      }
      const MouseState& now = mouse_state();
      if (now.left_down != before.left_down || now.right_down != before.right_down) return false;
      if (left <= 0) return false;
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
  // The program's idle routine: the clock, and the alarms handed to the calendar.
  void idle() override { kit::run_idle(); }
};

PlatformInput platform_input;
EditorInput* current = nullptr;

}  // namespace

EditorInput& editor_input() { return current ? *current : platform_input; }
void set_editor_input(EditorInput* in) { current = in; }

}  // namespace mv::ed
