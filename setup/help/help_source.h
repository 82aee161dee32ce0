// The readable source of the help file and its compiler (the mkhelp tool runs it at build
// time; kit/help_file.h has the file format).
//
// Source format, one line at a time (LF or CR LF line ends, ASCII):
//   @ <number> <name>   starts a category: its number (1-65535) and its name (1-29
//                       characters), the name cross-references use; the text follows
//   @# ...              a comment
//   *P                  ends a page; the text after it is the category's next page
//   anything else       a text line, '^' marks around a cross-reference, "^^" for a '^'
// Blank lines at the end of a page are dropped.
//
// A source is refused, with every fault reported by its line number, when it has a line over
// 79 characters, text that is wider than the help window or a page longer than it, a number
// or name given to two categories, a cross-reference to a name that no category has, an
// empty page or category, a text line that would read as a page or category end ("*P...",
// "*E..."), a control or non-ASCII character, text before the first category, or an unknown
// '@' line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/help_file.h"

namespace mv::setup {

// The inside of the program's help window (rows 3-23, columns 8-72, with a border).
struct HelpLimits {
  int width = 63;
  int rows = 19;
};

struct HelpSourceError {
  int line = 0;  // 1-based; 0 for the source as a whole
  std::string message;
};

// The categories of source in source order; faults go to *errors (the result is then not to
// be used).
std::vector<kit::HelpTopic> compile_help_source(std::string_view source, const HelpLimits& limits,
                                                std::vector<HelpSourceError>* errors);

}  // namespace mv::setup
