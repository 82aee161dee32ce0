// The device that shows the screen (screen.h) and delivers input: the terminal (terminal.h)
// when the program runs, a headless one (headless.h) in tests. The rest of the program uses
// it through keyboard.h and mouse.h; only start-up and tests choose the device.
#pragma once

#include <optional>

#include "platform/screen.h"

namespace mv {

enum class MouseButton { left, right, middle };

// One decoded unit of input.
struct InputEvent {
  enum Kind {
    key,            // a key: code holds its BIOS code (keys.h)
    mouse_press,    // a mouse button went down at (row, col)
    mouse_release,  // a mouse button came up at (row, col)
    brk,            // Ctrl-Break (Ctrl-C), or SIGINT / SIGTERM / SIGHUP (the number in
                    // code; 0 for Ctrl-C typed): end the program
  };
  Kind kind = key;
  int code = 0;
  MouseButton button = MouseButton::left;
  int row = 0;
  int col = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // Makes the display show s (cells, cursor); cheap when nothing changed since the last call.
  virtual void present(const Screen& s) = 0;

  // Waits up to timeout_ms (-1: without limit) for an event and returns it, or nothing when
  // the time ran out. Blocks in the host's wait; never spins.
  virtual std::optional<InputEvent> wait_event(int timeout_ms) = 0;

  // Leaves the full-screen mode with the terminal as it was found (Shell to DOS, exit) and
  // enters it again; resume() redraws the whole screen. Both may be called more than once.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  // True while Scroll Lock is on, where the device can tell; false elsewhere.
  virtual bool scroll_lock() const { return false; }

  // Rings the terminal's bell.
  virtual void bell() {}
};

// The device in use. Before set_device() is called it is a headless device with no input.
Device& device();
// Puts d in place (not owned; it must outlive its use). nullptr returns to the default.
void set_device(Device* d);

}  // namespace mv
