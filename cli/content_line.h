// Content lines as iCalendar (RFC 5545) and vCard (RFC 6350) write them: each logical line ends
// in CR LF and is folded so that no physical line passes 75 octets, the CR LF not counted; a
// fold is CR LF and one blank, the blank counting towards the next line's 75, and never falls
// inside a UTF-8 character.
#pragma once

#include <string>
#include <string_view>

namespace mv::cli {

inline constexpr std::size_t kFoldOctets = 75;

// Appends line (one logical line, without its line end) folded, with its CR LF, to *out.
void append_folded(std::string_view line, std::string* out);

}  // namespace mv::cli
