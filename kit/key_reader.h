// The window kit's key reader: the one place where the program waits for the user.
//
// read_key() returns the next key as a BIOS code (platform/keys.h), or kMouseLeftRelease /
// kMouseRightRelease when a mouse button was released; the pointer's cell at that moment is
// mouse_cell(). While nothing waits it calls the idle routine (the calendar's clock) and
// blocks in the host's wait until the next whole second or the next input, so it never spins
// and the idle routine runs about once a second. Hot keys (F1 for help) are handled inside:
// their handler runs and the reader goes on waiting. A break request (Ctrl-C, SIGINT, SIGTERM,
// SIGHUP) runs the break handler of platform/signals.h.
#pragma once

#include <functional>

namespace mv::kit {

using IdleRoutine = std::function<void()>;

// The idle routine; an empty function turns it off.
void set_idle(IdleRoutine idle);
// Runs the idle routine once (callers that wait themselves).
void run_idle();

// Registers handler for key (replacing any earlier one); an empty handler removes it. While a
// hot key's handler runs, hot keys are not handled (the handler's own reads return them).
void set_hot_key(int key, std::function<void()> handler);

// Runs the handler of hot key key, as read_key() does for it; false when key is no hot key or
// a hot key's handler is running already (a reader of its own, such as the note editor's,
// hands its keys over this way).
bool run_hot_key(int key);

// The next key or mouse release, as above.
int read_key();

// True when an input waits now (does not wait, does not call the idle routine).
bool key_waiting();

struct MouseCell {
  int row = 0;
  int col = 0;
};
// The pointer's screen cell at the last mouse release returned by read_key().
MouseCell mouse_cell();

// The current help category: what the F1 handler shows. Screens set it; the main loop saves
// and restores it around commands.
int help_category();
void set_help_category(int category);

}  // namespace mv::kit
