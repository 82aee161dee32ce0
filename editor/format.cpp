// The automatic-format check and the paragraph formatter.
//
// The refill reads the range's words and builds the new lines in the state's scratch buffer,
// then puts them back with at most one move of the text below the range. So reading never
// sees bytes already written, every output line is words, single blanks and blanks up to its
// end (column W - 1 included), and a refill that needs more lines than the area has free
// changes nothing.
#include <algorithm>
#include <cstring>

#include "editor/paragraph.h"

namespace mv::ed {
namespace {

bool scroll_locked(const EDITSTATE& s) {
  return s.scroll_lock ? s.scroll_lock() : kbscrolllock() != 0;
}

// Trailing blanks of a line and the length of the first word of the line after it (its
// leading blanks skipped, columns 0..W-2): the two numbers of the automatic-format check.
int trailing_blanks(const std::uint8_t* line, int W) {
  int t = 0;
  while (t < W && line[W - 1 - t] == ' ') ++t;
  return t;
}
int first_word_length(const std::uint8_t* line, int W) {
  int x = 0;
  while (x <= W - 2 && line[x] == ' ') ++x;
  int f = 0;
  while (x <= W - 2 && line[x] != ' ') {
    ++f;
    ++x;
  }
  return f;
}

// Refills src[0..size) into out, whose line 0 already holds the kept columns 0..start_col-1
// (kept_text: column start_col - 1 is a non-blank). out has room for max_lines lines, blank.
// Returns the number of output lines used, or -1 when they do not fit.
int refill(const std::uint8_t* src, int size, int start_col, bool kept_text, std::uint8_t* out,
           int max_lines, int W) {
  int out_line = 0;
  int out_col = start_col;
  int last_word_line = 0;
  auto new_line = [&]() {
    ++out_line;
    out_col = 0;
  };
  auto put = [&](std::uint8_t b) {
    if (out_line >= max_lines) return false;
    out[out_line * W + out_col] = b;
    ++out_col;
    return true;
  };
  // The kept text and the first word stay separated.
  if (kept_text && size > 0 && src[0] == ' ') {
    if (out_col >= W - 1) {
      new_line();
    } else {
      ++out_col;
    }
  }
  int i = 0;
  for (;;) {
    while (i < size && src[i] == ' ') ++i;
    if (i >= size) break;
    int j = i;
    while (j < size && src[j] != ' ') ++j;
    if (out_col > 0 && out_col + (j - i) > W - 1) new_line();  // the word starts a new line
    for (int b = i; b < j; ++b) {
      if (out_col >= W - 1) new_line();  // a word longer than a line is broken
      if (!put(src[b])) return -1;
    }
    last_word_line = out_line;
    i = j;
    if (i < size) {
      if (out_col >= W - 1) {
        new_line();
      } else {
        ++out_col;  // the separating blank (out is blank)
      }
    }
  }
  return last_word_line + 1;
}

// The last 1-based line of the paragraph that starts at 1-based line k, given whether a
// 1-based line is blank: the lines below k up to the first blank one, never line L.
template <typename Blank>
int paragraph_last(int k, int L, Blank blank) {
  int last = k + 1;
  while (last < L && !blank(last)) ++last;
  return last - 1;
}

// Puts m refilled lines from out at line `first` (from 0) in place of n lines; the text below
// moves once. The caller checked that a growth pushes only blank lines out.
void put_back(EDITSTATE& s, int first, int n, int m, const std::uint8_t* out) {
  const int W = s.W;
  const int from = (first + n) * W;  // the text below the range
  const int to = (first + m) * W;
  if (to > from) {
    edmove(s, to, from, s.end - to);
  } else if (to < from) {
    edmove(s, to, from, s.end - from);
    edblank(s, s.end - (from - to), from - to);
  }
  std::memcpy(s.area + first * W, out, static_cast<std::size_t>(m) * W);
}

bool tail_blank(const EDITSTATE& s, int lines) {
  for (int l = s.L - lines; l < s.L; ++l) {
    if (!edlineblank(s, l)) return false;
  }
  return true;
}

}  // namespace

void edautoformat(EDITSTATE& s, int col, int row) {
  if (scroll_locked(s)) return;
  const int line = s.view_top / s.W + row;
  if (line < 0 || line + 1 >= s.L) return;
  const std::uint8_t* cur = s.area + line * s.W;
  const int t = trailing_blanks(cur, s.W);
  const int f = first_word_length(cur + s.W, s.W);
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
    last = paragraph_last(k, s.L, [&](int l) { return edlineblank(s, l - 1); });
  } else {
    first = std::clamp(s.block_first, 1, s.L);
    last = std::clamp(s.block_last == 0 ? s.L : s.block_last, first, s.L);
  }
  const int start_col = first == k ? std::clamp(col, 0, W - 1) : 0;
  const int range_start = (first - 1) * W;
  const int max_lines = s.L - (first - 1);
  s.scratch.assign(static_cast<std::size_t>(max_lines) * W, ' ');
  std::memcpy(s.scratch.data(), s.area + range_start, start_col);
  const bool kept_text = start_col > 0 && s.area[range_start + start_col - 1] != ' ';
  const int m = refill(s.area + range_start + start_col, last * W - range_start - start_col,
                       start_col, kept_text, s.scratch.data(), max_lines, W);
  const int n = last - first + 1;
  if (m < 0 || (m > n && !tail_blank(s, m - n))) {
    if (s.forced_format && s.error) s.error(kEndOfBuffer);
    return false;
  }
  put_back(s, first - 1, n, m, s.scratch.data());
  s.block_first = 0;
  s.block_last = 0;
  edpaintall(s);
  edfixend(s);
  return true;
}

bool edsplitformat(EDITSTATE& s) {
  // Only the plain case: automatic formatting on, no block, Scroll Lock off.
  if (s.auto_format != 'Y' || s.block_first != 0 || s.block_last != 0) return false;
  const int W = s.W;
  const int k = edline(s);  // the cursor line, from 0; the new line will be k + 1
  const int col = s.col;
  if (k + 2 >= s.L) return false;
  const std::uint8_t* cur = s.area + k * W;
  // The new line: the cursor line's columns col..W-1 from column 0.
  std::uint8_t* fresh = nullptr;
  s.scratch.assign(static_cast<std::size_t>(s.L + 1) * W, ' ');
  fresh = s.scratch.data();
  std::memcpy(fresh, cur + col, W - col);
  bool fresh_blank = true;
  for (int x = 0; x < W; ++x) {
    if (fresh[x] != ' ') fresh_blank = false;
  }
  if (fresh_blank) return false;
  const int t = trailing_blanks(fresh, W);
  const int f = first_word_length(cur + W, W);
  if (!(f != 0 && t > f)) return false;
  if (scroll_locked(s)) return false;

  // The paragraph after the split, in the numbering after it: the new line (1-based k + 2) and
  // the old lines k+1.. (now one further down) up to the first blank one, never line L.
  const int kk = k + 2;
  const int last = paragraph_last(kk, s.L, [&](int l) { return edlineblank(s, l - 2); });
  const int old_count = last - kk;  // old lines k+1 .. k+old_count follow the new line
  // Source: the new line, then those old lines, one string.
  std::uint8_t* src = fresh;
  std::memcpy(src + W, s.area + (k + 1) * W, static_cast<std::size_t>(old_count) * W);
  const int size = (1 + old_count) * W;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(old_count + 1) * W, ' ');
  const int m = refill(src, size, 0, false, out.data(), old_count + 1, W);
  if (m < 0) return false;  // would need more lines: the ordinary split and format decide

  edblank(s, k * W + col, W - col);      // the cursor line keeps columns 0..col-1
  put_back(s, k + 1, old_count, m, out.data());
  edfixend(s);
  return true;
}

void edformatkey(EDITSTATE& s) {
  s.forced_format = true;
  edformat(s, 0, s.row);
  s.forced_format = false;
}

}  // namespace mv::ed
