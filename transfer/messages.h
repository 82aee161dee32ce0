// The message windows the transfer commands share.
#pragma once

#include <string>

namespace mv::transfer {

// " Sorry, there is no\n note for this date.\n Press any key..." at rows 11-15, columns
// 26-51 (border type 0, border 4Eh, window 4Fh); waits for a key.
void show_no_note();

// Text in a window centred on the screen from row 10 (border type 1, colours 30h), as wide as
// its longest line: one line at rows 10-12, each '\n' one row more. Waits for a key.
void show_message(const std::string& text);

// The sentence for a host error number of a file that could not be written: "The disk is
// full.", "There is no permission to write there.", ...; empty for 0.
std::string write_failure_reason(int err);

}  // namespace mv::transfer
