// The message windows the transfer commands share.
#pragma once

#include <string>

namespace mv::transfer {

// " Sorry, there is no\n note for this date.\n Press any key..." at rows 11-15, columns
// 26-51 (border type 0, border 4Eh, window 4Fh); waits for a key.
void show_no_note();

// One line of text in a window centred on the screen at rows 10-12 (border type 1, colours
// 30h), as wide as the text; waits for a key.
void show_message(const std::string& text);

}  // namespace mv::transfer
