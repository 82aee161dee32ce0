// Code page 437, the PC's character set, and Unicode: the glyph of every byte (the control
// range shows its graphic characters: 0Dh is the musical note U+266A, 0 a blank) and the byte
// of a typed Unicode character.
#pragma once

#include <cstdint>

namespace mv {

char32_t cp437_to_unicode(std::uint8_t ch);

// The byte of a Unicode character, or -1 when code page 437 has none. ASCII maps to itself;
// the graphic characters of the control range (U+263A and so on) map to bytes 01h-1Fh.
int unicode_to_cp437(char32_t u);

}  // namespace mv
