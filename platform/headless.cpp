/*
 * Plays scripted input events to the code under test and holds the pointer to the current device.
 * The push functions append to a queue that wait_event takes from the front, and HeadlessScope
 * installs its own device for a test's lifetime.
 */
#include "platform/headless.h"

#include "platform/keyboard.h"
#include "platform/signals.h"

namespace mv {

void HeadlessDevice::push_key(int code) {
  InputEvent e;
  e.kind = InputEvent::key;
  e.code = code;
  script_.push_back(e);
}

void HeadlessDevice::push_keys(std::initializer_list<int> codes) {
  for (int c : codes) push_key(c);
}

void HeadlessDevice::push_click(int row, int col, MouseButton button) {
  InputEvent e;
  e.kind = InputEvent::mouse_press;
  e.button = button;
  e.row = row;
  e.col = col;
  script_.push_back(e);
  e.kind = InputEvent::mouse_release;
  script_.push_back(e);
}

void HeadlessDevice::push_break(int signal) {
  InputEvent e;
  e.kind = InputEvent::brk;
  e.code = signal;
  script_.push_back(e);
}

std::optional<InputEvent> HeadlessDevice::wait_event(int timeout_ms) {
  // A pending termination request goes ahead of the script, which stays untouched.
  if (int sig = 0; take_termination_request(&sig)) {
    InputEvent e;
    e.kind = InputEvent::brk;
    e.code = sig;
    return e;
  }
  if (!script_.empty()) {
    InputEvent e = script_.front();
    script_.pop_front();
    return e;
  }
  if (timeout_ms == 0) return std::nullopt;  // just looking
  // The count is not reset here: with set_idle_waits(2), two timed waits on an empty script return
  // nothing and the third throws.
  if (timeout_ms > 0 && idle_waits_done_ < idle_waits_) {
    ++idle_waits_done_;
    return std::nullopt;
  }
  throw HeadlessExhausted();
}

namespace {
Device*& current() {
  static Device* d = nullptr;
  return d;
}
}  // namespace

Device& device() {
  static HeadlessDevice fallback;
  return current() ? *current() : fallback;
}

void set_device(Device* d) { current() = d; }

HeadlessScope::HeadlessScope() {
  kb_flush();
  set_device(&dev_);
}

HeadlessScope::~HeadlessScope() {
  // Goes back to the fallback, not to a device set earlier, so scopes do not nest.
  set_device(nullptr);
  kb_flush();
}

}  // namespace mv
