// Whole texts between code page 437 and UTF-8, for the files and streams that leave or enter
// the calendar (exports, imports, the command line). The characters 00h-1Fh and 7Fh pass both
// ways as themselves, so line ends, tabs and Ctrl-Z keep their meaning; every other byte is the
// glyph of cp437_to_unicode().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv {

std::string cp437_to_utf8(std::string_view cp437);

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The code page 437 form of UTF-8 text. A character that code page 437 has no form for, and a
// byte that does not start a well-formed sequence, becomes '?' and counts in *unmapped (when it
// is given). A letter followed by a combining accent (U+0300-U+036F) is taken as the composed
// letter where code page 437 has it ("e" + U+0301 gives 82h).
std::string utf8_to_cp437(std::string_view utf8, std::size_t* unmapped = nullptr);

}  // namespace mv
