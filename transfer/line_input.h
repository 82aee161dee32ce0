// The simple line input of the export and import prompts: keys read through the kit's key
// reader, each typed character (20h-FEh) stored and echoed at the window's print position,
// Backspace removing the last one (echoed as backspace, blank, backspace), Enter ending the
// input, Esc emptying it and cancelling; characters beyond the maximum are ignored. The input
// starts empty. Other keys and mouse releases are ignored.
#pragma once

#include <cstddef>
#include <string>

#include "kit/window.h"

namespace mv::transfer {

// Reads a line of at most max characters into *text. False on Esc (*text is then empty).
bool read_simple_line(kit::Window& w, std::size_t max, std::string* text);

}  // namespace mv::transfer
