// The automatic-format check and the paragraph formatter.
//
// The refill reads the range's words from the area and builds the new lines in the state's
// scratch buffer, then puts them back with at most one move of the text below the range. So
// reading never sees bytes already written, every output line is words, single blanks and
// blanks up to its end (column W - 1 included), and a refill that needs more lines than the
// area has free changes nothing.
#include <algorithm>
#include <cstring>

#include "editor/paragraph.h"

namespace mv::ed {

void edautoformat(EDITSTATE& s, int col, int row) {
  const bool locked = s.scroll_lock ? s.scroll_lock() : kbscrolllock() != 0;
  if (locked) return;
  const int line = s.view_top / s.W + row;
  if (line < 0 || line + 1 >= s.L) return;
  const std::uint8_t* cur = s.area + line * s.W;
  const std::uint8_t* next = cur + s.W;
  int t = 0;
  while (t < s.W && cur[s.W - 1 - t] == ' ') ++t;
  int x = 0;
  while (x <= s.W - 2 && next[x] == ' ') ++x;
  int f = 0;
  while (x <= s.W - 2 && next[x] != ' ') {
    ++f;
    ++x;
  }
  if (f != 0 && t > f) edformat(s, col, row);
}

bool edformat(EDITSTATE& s, int col, int row) {
  const int W = s.W;
  const int k = s.view_top / W + row + 1;  // 1-based line of the row
  if (k < 1 || k > s.L || edlineblank(s, k - 1)) return false;
  if (s.auto_format != 'Y' && !s.forced_format) return false;

  int first = k;
  int last = k;
  if (s.block_first == 0) {
    last = k + 1;
    while (last < s.L && !edlineblank(s, last - 1)) ++last;
    --last;
  } else {
    first = std::clamp(s.block_first, 1, s.L);
    last = std::clamp(s.block_last == 0 ? s.L : s.block_last, first, s.L);
  }
  int start_col = first == k ? std::clamp(col, 0, W - 1) : 0;

  const int range_start = (first - 1) * W;
  const int boundary = last * W;
  const std::uint8_t* src = s.area + range_start + start_col;
  const int size = boundary - (range_start + start_col);

  // Output lines, line 0 being the range's first line with its kept columns 0..start_col-1.
  const int max_lines = s.L - (first - 1);
  s.scratch.assign(static_cast<std::size_t>(max_lines) * W, ' ');
  std::uint8_t* out = s.scratch.data();
  std::memcpy(out, s.area + range_start, start_col);

  int out_line = 0;
  int out_col = start_col;
  int last_word_line = 0;
  bool overflow = false;
  auto put = [&](std::uint8_t b) {
    if (out_line >= max_lines) {
      overflow = true;
      return;
    }
    out[out_line * W + out_col] = b;
    ++out_col;
  };
  auto new_line = [&]() {
    ++out_line;
    out_col = 0;
  };

  const bool kept_text = start_col > 0 && s.area[range_start + start_col - 1] != ' ';
  if (kept_text && size > 0 && src[0] == ' ') {
    if (out_col >= W - 1) {
      new_line();
    } else {
      put(' ');
    }
  }
  int i = 0;
  while (!overflow) {
    while (i < size && src[i] == ' ') ++i;
    if (i >= size) break;
    int j = i;
    while (j < size && src[j] != ' ') ++j;
    const int len = j - i;
    if (out_col > 0 && out_col + len > W - 1) new_line();  // carry the word
    for (int b = i; b < j && !overflow; ++b) {
      if (out_col >= W - 1) new_line();  // a word longer than a line is broken
      put(src[b]);
    }
    last_word_line = out_line;
    i = j;
    if (i < size) {
      if (out_col >= W - 1) {
        new_line();
      } else {
        ++out_col;  // the separating blank (the scratch is blank)
      }
    }
  }
  const int n = last - first + 1;
  const int m = last_word_line + 1;
  if (overflow) {
    if (s.forced_format && s.error) s.error(kEndOfBuffer);
    return false;
  }
  if (m > n) {
    // The refill needs more lines: the text below moves down, which the area's last m - n
    // lines must be free for.
    for (int l = s.L - (m - n); l < s.L; ++l) {
      if (!edlineblank(s, l)) {
        if (s.forced_format && s.error) s.error(kEndOfBuffer);
        return false;
      }
    }
    edmove(s, boundary + (m - n) * W, boundary, s.end - boundary - (m - n) * W);
  } else if (m < n) {
    // Lines of the range left over are deleted as a block.
    const int to = range_start + m * W;
    edmove(s, to, boundary, s.end - boundary);
    edblank(s, s.end - (n - m) * W, (n - m) * W);
  }
  std::memcpy(s.area + range_start, out, static_cast<std::size_t>(m) * W);

  s.block_first = 0;
  s.block_last = 0;
  edpaintall(s);
  edfixend(s);
  return true;
}

void edformatkey(EDITSTATE& s) {
  s.forced_format = true;
  edformat(s, 0, s.row);
  s.forced_format = false;
}

}  // namespace mv::ed
