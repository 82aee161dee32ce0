#include "kit/key_reader.h"

#include <map>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/signals.h"

namespace mv::kit {

namespace {
struct ReaderState {
  IdleRoutine idle;
  std::map<int, std::function<void()>> hot_keys;
  bool in_hot_key = false;
  MouseCell cell;
  int help_category = 1;
};
ReaderState& rs() {
  static ReaderState s;
  return s;
}
}  // namespace

void set_idle(IdleRoutine idle) { rs().idle = std::move(idle); }

void run_idle() {
  if (rs().idle) rs().idle();
}

void set_hot_key(int key, std::function<void()> handler) {
  if (handler) {
    rs().hot_keys[key] = std::move(handler);
  } else {
    rs().hot_keys.erase(key);
  }
}

bool run_hot_key(int key) {
  auto it = rs().hot_keys.find(key);
  // While a handler runs, its own read_key() gets hot keys back as ordinary keys, so handlers
  // never nest.
  if (it == rs().hot_keys.end() || rs().in_hot_key) return false;
  rs().in_hot_key = true;
  auto handler = it->second;  // the handler may replace its own entry
  // The flag has to be cleared on a throw too, or no hot key would run again.
  try {
    handler();
  } catch (...) {
    rs().in_hot_key = false;
    throw;
  }
  rs().in_hot_key = false;
  return true;
}

bool key_waiting() { return kb_wait(0); }

int read_key() {
  for (;;) {
    // The idle routine runs whenever nothing waits, then the wait lasts until the next whole
    // second (when the clock changes) or the next input. The screen is presented when an input
    // waits, else once after the idle routine, with what it drew (one update, not two).
    if (kb_ready()) {
      kb_wait(0);
    } else {
      run_idle();
      if (!kb_wait(ms_to_next_second())) continue;
    }
    std::optional<InputEvent> e = kb_next();
    if (!e) continue;
    switch (e->kind) {
      case InputEvent::key: {
        if (run_hot_key(e->code)) continue;
        return e->code;
      }
      case InputEvent::mouse_release:
        if (e->button == MouseButton::middle) continue;
        rs().cell = MouseCell{e->row, e->col};
        return e->button == MouseButton::left ? kMouseLeftRelease : kMouseRightRelease;
      case InputEvent::brk:
        run_break_handler(e->code);
        continue;
      case InputEvent::mouse_press:
        continue;
    }
  }
}

MouseCell mouse_cell() { return rs().cell; }

int help_category() { return rs().help_category; }
void set_help_category(int category) { rs().help_category = category; }

}  // namespace mv::kit
