/*
 * Pulls events from the device one at a time into a single queue shared by the functions here.
 * kb_wait and kb_ready fill it, passing each event through mouse_take first and dropping presses;
 * kb_next empties it, and kb_read loops over both until a key comes.
 */
#include "platform/keyboard.h"

#include <chrono>
#include <deque>

#include "platform/mouse.h"
#include "platform/signals.h"

namespace mv {

namespace {
std::deque<InputEvent>& queue() {
  static std::deque<InputEvent> q;
  return q;
}
std::function<void()>& wait_hook() {
  static std::function<void()> h;
  return h;
}
}  // namespace

void set_wait_hook(std::function<void()> hook) { wait_hook() = std::move(hook); }

bool kb_wait(int timeout_ms) {
  // The hook and the present run even when an input is already queued.
  if (wait_hook()) wait_hook()();
  device().present(screen());
  if (!queue().empty()) return true;
  using clock = std::chrono::steady_clock;
  // With a negative timeout this deadline is never consulted, since left stays -1.
  auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int left = -1;
    if (timeout_ms >= 0) {
      // Rounded up: a wait with time left never becomes a zero-length look, which would send
      // the caller round its idle loop again before the deadline.
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now());
      // With 1 microsecond left, (1 + 999) / 1000 gives 1 ms, not 0.
      left = us.count() <= 0 ? 0 : static_cast<int>((us.count() + 999) / 1000);
    }
    std::optional<InputEvent> e = device().wait_event(left);
    if (!e) return false;
    mouse_take(*e);
    if (e->kind == InputEvent::mouse_press) {
      // Otherwise the wait resumes against the same deadline, so presses never lengthen it.
      if (left == 0) return false;
      continue;
    }
    queue().push_back(*e);
    return true;
  }
}

bool kb_ready() {
  if (!queue().empty()) return true;
  std::optional<InputEvent> e = device().wait_event(0);
  if (!e) return false;
  mouse_take(*e);
  if (e->kind == InputEvent::mouse_press) return false;
  queue().push_back(*e);
  return true;
}

std::optional<InputEvent> kb_next() {
  if (queue().empty()) return std::nullopt;
  InputEvent e = queue().front();
  queue().pop_front();
  return e;
}

int kb_read() {
  for (;;) {
    kb_wait(-1);
    std::optional<InputEvent> e = kb_next();
    // Reached when the wait ended without an input; mouse releases fall through below and are
    // dropped.
    if (!e) continue;
    if (e->kind == InputEvent::key) return e->code;
    if (e->kind == InputEvent::brk) run_break_handler(e->code);
  }
}

void kb_unget(const InputEvent& e) { queue().push_front(e); }

void kb_flush() { queue().clear(); }

bool kb_scroll_lock() { return device().scroll_lock(); }

}  // namespace mv
