/*
 * Moves the cursor and view over a fixed grid of text, edits its bytes and paints the visible
 * rows. All of it works on one EDITSTATE, which edinit must fill first, because the other
 * functions divide by its W and page and rely on its end. An edit changes the bytes, brings eot up
 * to date and then repaints; deleting a character and splitting a line also hand over to the
 * paragraph formatter. Without a window the same code runs and only the drawing is left out.
 */
#include "editor/text_buffer.h"

#include <algorithm>
#include <cstring>

#include "editor/paragraph.h"

namespace mv::ed {

EDITSTATE& editstate() {
  static EDITSTATE s;
  return s;
}

void edinit(EDITSTATE& s, TEXTWIN* w, std::uint8_t* area, int capacity, int width, int rows) {
  s.window = w;
  s.W = w ? w->width - 2 : width;
  s.R = w ? w->height - 2 : rows;
  s.page = s.R * s.W;
  s.area = area;
  // Whole lines only: 11806 / 74 = 159 lines, end = 11766, and the last 40 bytes are never
  // touched.
  s.L = capacity / s.W;
  s.end = s.L * s.W;
  s.view_top = 0;
  s.row = 0;
  s.col = 0;
  s.insert = false;
  s.modified = false;
  s.forced_format = false;
  s.painting = true;
  s.pending_blanks = 0;
  s.abort_find = false;
  edfixend(s);
}

bool edlineblank(const EDITSTATE& s, int line) {
  if (line < 0 || line >= s.L) return true;
  const std::uint8_t* p = s.area + line * s.W;
  for (int i = 0; i < s.W; ++i) {
    if (p[i] != ' ') return false;
  }
  return true;
}

std::string edlinetext(const EDITSTATE& s, int line) {
  if (line < 0 || line >= s.L) return std::string();
  return std::string(reinterpret_cast<const char*>(s.area + line * s.W), s.W);
}

void edmove(EDITSTATE& s, int dst, int src, int n) {
  if (n <= 0 || dst == src) return;
  std::memmove(s.area + dst, s.area + src, n);
  // Counts only moves with a range touching the area's end, that is shifts of all the text below;
  // moves within a line are not counted.
  if (src + n == s.end || dst + n == s.end) ++s.buffer_moves;
}

void edblank(EDITSTATE& s, int from, int n) {
  if (n > 0) std::memset(s.area + from, ' ', n);
}

// Scans back from the area's end, turning NULs into blanks until the first other byte. The cost
// grows with the blank tail, so callers skip it where eot can be derived.
void edfixend(EDITSTATE& s) {
  int p = s.end - 1;
  while (p >= 0 && (s.area[p] == ' ' || s.area[p] == 0)) {
    s.area[p] = ' ';
    --p;
  }
  s.eot = p + 1;
}

int eddown(EDITSTATE& s) {
  if (edline(s) + 1 >= s.L) return 0;  // an area shorter than the window
  if (s.row < s.R - 1) {
    ++s.row;
    return 1;
  }
  // The last page is already showing; scrolling on would read rows past the area.
  if (s.view_top + s.page >= s.end) return 0;
  s.view_top += s.W;
  if (s.window) twscroll(s.window, kScrollUp);
  edpaintrow(s, s.R - 1);
  return 1;
}

void edup(EDITSTATE& s) {
  if (s.row > 0) {
    --s.row;
    return;
  }
  if (s.view_top >= s.W) {
    s.view_top -= s.W;
    if (s.window) twscroll(s.window, kScrollDown);
    edpaintrow(s, 0);
  }
}

void edleft(EDITSTATE& s) {
  if (s.col > 0) {
    --s.col;
    return;
  }
  s.col = s.W - 1;
  edup(s);
}

void edright(EDITSTATE& s) {
  if (++s.col < s.W) return;
  s.col = 0;
  eddown(s);
}

void edlineend(EDITSTATE& s) {
  const std::uint8_t* line = s.area + edlinestart(s);
  int c = s.W;
  while (c > 0 && line[c - 1] == ' ') --c;
  s.col = std::min(c, s.W - 1);
}

void edtextend(EDITSTATE& s) {
  const int e = s.eot;
  int vt = (e / s.page) * s.page;
  vt = std::min(vt, std::max(0, s.end - s.page));
  s.view_top = vt;
  // A last character in the last column of the last line puts e on the line after the area;
  // the cursor then stays on the last line.
  const int line = std::min(e / s.W, s.L - 1);
  s.row = std::clamp(line - vt / s.W, 0, s.R - 1);
  s.col = 0;
  eddown(s);
}

void edwordright(EDITSTATE& s) {
  int p = edpos(s);
  while (p < s.end && s.area[p] != ' ') {
    if (p >= s.eot) return;
    ++p;
    edright(s);
    // A word ends at the line's edge even if the next line starts with a non-blank.
    if (s.col == 0) break;
  }
  while (p < s.end && s.area[p] == ' ') {
    if (p >= s.eot) return;
    ++p;
    edright(s);
  }
}

void edwordleft(EDITSTATE& s) {
  int p = edpos(s);
  // Keeps p and the cursor in step, and stops at the area's first byte.
  auto step_back = [&]() {
    if (p == 0) return false;
    --p;
    edleft(s);
    return true;
  };
  if (!step_back()) return;
  while (s.area[p] == ' ') {
    if (!step_back()) return;
  }
  while (s.area[p] != ' ') {
    // A word starting in column 0 ends the search on its first letter; elsewhere the loop stops on
    // the blank before the word and edright steps back onto it.
    if (s.col == 0) return;
    if (!step_back()) return;
  }
  edright(s);
}

void edsplitline(EDITSTATE& s, bool insert) {
  const int line = edline(s);
  const bool split = insert && line + 2 < s.L;
  bool formatted = false;
  if (split) {
    if (!edlineblank(s, s.L - 1)) {
      if (s.error) s.error(kEndOfBuffer);
      return;
    }
    // When the automatic format will refill the new line's paragraph, split and refill
    // together with one move of the text below.
    formatted = edsplitformat(s);
  }
  if (split && !formatted) {
    // The cursor line keeps columns 0..col-1; a new line below takes columns col..W-1 from
    // column 0; the later lines move down one line, the (blank) last line drops out. One move.
    const int ls = edlinestart(s);
    const int next = ls + s.W;
    const int p = ls + s.col;
    const int tail = s.W - s.col;
    // The lines below must move first, since the tail then overwrites the old next line. With col
    // 70 the tail is 4 bytes, followed by 70 blanks.
    edmove(s, next + s.W, next, s.end - next - s.W);
    std::memmove(s.area + next, s.area + p, tail);
    edblank(s, next + tail, s.col);
    edblank(s, p, tail);
    // Text below the cursor line moved by W, text ending in the tail by tail. With col 70 and eot
    // at ls + 73, eot becomes ls + 77, three characters into the new line.
    if (s.eot > next) {
      s.eot += s.W;
    } else if (s.eot > p) {
      s.eot += tail;
    }
  }
  s.col = 0;
  eddown(s);
  if (insert) {
    if (!formatted) edautoformat(s, 0, s.row);
    edpaintall(s);
  }
}

void eddelchar(EDITSTATE& s) {
  const int ls = edlinestart(s);
  const int c = s.col;
  std::memmove(s.area + ls + c, s.area + ls + c + 1, s.W - 1 - c);
  s.area[ls + s.W - 1] = ' ';
  // The end can change only if it lies on this line behind the cursor; text on later lines keeps
  // its offsets.
  if (s.eot > ls + c && s.eot <= ls + s.W) edfixend(s);
  edpaintrow(s, s.row);
  s.modified = true;
  edautoformat(s, c + 1, s.row);
}

void eddelword(EDITSTATE& s) {
  const int ls = edlinestart(s);
  const int c = s.col;
  const std::uint8_t* line = s.area + ls;
  int n = 0;
  // On a blank, only the run of blanks goes; on a word, the word and the blanks after it: "ab cd"
  // at column 0 gives n = 3 and leaves "cd". Neither crosses the line's end.
  if (line[c] == ' ') {
    while (c + n < s.W && line[c + n] == ' ') ++n;
  } else {
    while (c + n < s.W && line[c + n] != ' ') ++n;
    while (c + n < s.W && line[c + n] == ' ') ++n;
  }
  std::memmove(s.area + ls + c, s.area + ls + c + n, s.W - c - n);
  edblank(s, ls + s.W - n, n);
  edpaintrow(s, s.row);
  edfixend(s);
}

void eddelline(EDITSTATE& s) {
  const int b = edlinestart(s);
  if (b >= s.eot) return;
  edmove(s, b, b + s.W, s.end - b - s.W);
  edblank(s, s.end - s.W, s.W);
  edfixend(s);
  edpaintfrom(s, s.row);
}

void edpaintrow(EDITSTATE& s, int row) {
  if (row < 0 || row >= s.R) return;
  ++s.rows_painted;
  if (!s.window) return;
  const int line = s.view_top / s.W + row;
  const TEXTWIN& w = *s.window;
  const bool marked = s.block_first != 0 || s.block_last != 0;
  const int lo = std::max(s.block_first, 1);
  const int hi = s.block_last != 0 ? s.block_last : s.L;
  const bool high = marked && line + 1 >= lo && line + 1 <= hi;
  const std::uint8_t attr = high ? w.highlight_color : w.text_color;
  const int y = w.top + 1 + row;
  // Rows below a short area have no bytes to read and are painted as blanks.
  const std::uint8_t* p = line < s.L ? s.area + line * s.W : nullptr;
  for (int x = 0; x < s.W; ++x) {
    vidput(vidseg(), vidoffset(y, w.left + 1 + x), Cell{p ? p[x] : std::uint8_t(' '), attr});
  }
}

void edpaintall(EDITSTATE& s) {
  if (!s.painting) return;
  for (int r = 0; r < s.R; ++r) edpaintrow(s, r);
}

void edpaintfrom(EDITSTATE& s, int row) {
  if (!s.painting) return;
  for (int r = std::max(row, 0); r < s.R; ++r) edpaintrow(s, r);
}

}  // namespace mv::ed
