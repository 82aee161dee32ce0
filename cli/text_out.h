// Texts of the calendar (code page 437) as the commands print them: UTF-8, and JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace mv::cli {

// The UTF-8 form of a line of code page 437 text. Every byte becomes its glyph, those of the
// control range too (a note holds no line ends or tabs: 1Bh shows as its arrow and never
// reaches a terminal as an escape).
std::string utf8_line(std::string_view cp437);

// s (UTF-8) as a JSON string literal, quotes included.
std::string json_string(std::string_view s);

}  // namespace mv::cli
