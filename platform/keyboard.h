// The keyboard as the BIOS offers it, over the device in use (device.h): whether a key
// waits, and reading it. Waiting first shows the screen (device().present), so whatever was
// drawn is on the terminal whenever the program waits for the user.
//
// Mouse events that arrive are taken into the mouse state (mouse.h) as they are read; a
// released button is also queued as an input so that the window kit's key reader can return
// it in order with the keys.
#pragma once

#include <functional>
#include <optional>

#include "platform/device.h"

namespace mv {

// The routine run each time before the program looks for or waits for an input (kb_wait), so
// whatever the program changed is complete whenever it waits for the user; an empty function
// turns it off. The calendar lets its database's write lock go here (locked_file_system.h).
void set_wait_hook(std::function<void()> hook);

// Waits up to timeout_ms (0: just look, -1: without limit) until an input waits; returns
// whether one does. The screen is presented first.
bool kb_wait(int timeout_ms);

// As kb_wait(0), a look, but without presenting the screen or calling the wait hook: for a
// reader that does more before it waits (the key reader's idle routine), so that the screen
// goes out once, with what that adds.
bool kb_ready();

// Takes the next waiting input: a key, a mouse release, or a break request. Returns nothing
// when none waits (call kb_wait first). Mouse presses only update the mouse state.
std::optional<InputEvent> kb_next();

// Reads the next key, waiting without limit; mouse events update the mouse state and are
// skipped, a break request calls the break handler (signals.h). The BIOS key read.
int kb_read();

// Puts an input back in front of the queue (a reader that looked ahead).
void kb_unget(const InputEvent& e);

// Drops every queued input (tests).
void kb_flush();

// Shift state: true while Scroll Lock is on (where the terminal can tell).
bool kb_scroll_lock();

}  // namespace mv
