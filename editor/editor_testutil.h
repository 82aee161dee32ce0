// A note area with its editing state for the editor's tests: 159 lines of 74 characters in
// an allocation of exactly that size (so a sanitizer build catches any byte written outside),
// no window, errors and bells recorded.
#pragma once

#include <string>
#include <vector>

#include "editor/paragraph.h"
#include "editor/text_buffer.h"

namespace mv::ed::test {

struct Buffer {
  std::vector<std::uint8_t> bytes;
  EDITSTATE s;
  std::vector<std::string> errors;
  int bells = 0;
  bool scroll_lock = false;

  // lines: the text of lines 0, 1, ... (blank-padded); the rest blank.
  explicit Buffer(const std::vector<std::string>& lines = {}, char auto_format = 'N',
                  int line_count = kNoteLines);

  // Puts text at line k from column 0 (blank-padded to W; longer text runs on into the
  // following lines, as an import leaves it).
  void set_line(int k, const std::string& text);
  // The text of line k without its trailing blanks.
  std::string line(int k) const;
  // Lines 0..n-1 without trailing blanks.
  std::vector<std::string> lines(int n) const;
  // Cursor to absolute line k (from 0), column c; the view moves only when k is not shown.
  void go(int k, int c);
  int abs_line() const { return edline(s); }
  // Types every character of text (edtype).
  void type(const std::string& text);
  // The area as one string.
  std::string all() const { return std::string(bytes.begin(), bytes.end()); }
};


}  // namespace mv::ed::test
