// One-character answers in a window, as Exit and Delete ask them ("Exit to DOS? (Y or N) Y"
// with the cursor on the offered Y), and the kit's yes/no answer that the first-run colour
// question and the copy's overwrite question read. Both show the cursor on the answer while
// they wait and give it back as it was.
#pragma once

#include "kit/window.h"

namespace mv::kit {

// Result of read_one_char besides a typed character.
inline constexpr int kAnswerEmpty = 0;   // Enter with nothing typed
inline constexpr int kAnswerEscape = -1; // Esc

// Reads at most one character at inside cell (row, col) of w: a printable character is
// echoed there (the cell's old character is shown again when Backspace erases it), Enter ends,
// Esc cancels. Returns the typed character upper-cased, kAnswerEmpty or kAnswerEscape. Other
// keys and mouse releases are ignored.
int read_one_char(Window& w, int row, int col);

// Asks until the answer is Y, N, empty (the default) or Esc: returns 'Y', 'N' or 0 for Esc.
// Any other character asks again.
char ask_yes_no(Window& w, int row, int col, char default_answer);

// The kit's yes/no answer at (row, col), where the default is shown: Y or N (either case)
// answers at once, Enter takes the default, Esc gives no answer; other keys are ignored. The
// answer is echoed over the default as "Yes" or "No" and stays on the display for a moment
// (kEchoHoldMs) before the caller goes on. Returns 'Y', 'N', or 0 for Esc (nothing echoed).
inline constexpr int kEchoHoldMs = 300;
char ask_yes_no_echo(Window& w, int row, int col, char default_answer);
// The moment the echo stays, kEchoHoldMs unless set (the fuzz targets run headless with 0).
void set_echo_hold_ms(int ms);

}  // namespace mv::kit
