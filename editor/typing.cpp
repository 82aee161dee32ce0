// Typing a character with its word wrap.
#include <cstring>

#include "editor/paragraph.h"

namespace mv::ed {
namespace {

void refuse(EDITSTATE& s) {
  if (s.error) s.error(kEndOfBuffer);
}

// From `from` on, the first position where a blank is followed by another blank, or the end.
int first_double_blank(const EDITSTATE& s, int from) {
  for (int r = from; r + 1 < s.end; ++r) {
    if (s.area[r] == ' ' && s.area[r + 1] == ' ') return r;
  }
  return s.end;
}

}  // namespace

void edtype(EDITSTATE& s, int ch) {
  const int p = edpos(s);
  const int ls = edlinestart(s);
  const int c = s.col;
  const int line = edline(s);
  const int q = ls + s.W - 1;
  if (p == s.end - 1) return refuse(s);
  if (line + 1 >= s.L && s.insert && s.area[ls + s.W - 2] != ' ') return refuse(s);

  // What the last column will hold once the character is in: a non-blank there means a wrap.
  std::uint8_t last;
  if (c == s.W - 1) {
    last = static_cast<std::uint8_t>(ch);
  } else {
    last = s.insert ? s.area[ls + s.W - 2] : s.area[q];
  }
  int r = 0;
  if (last != ' ') {
    // The wrap inserts a line and shifts the next line's run of text: both need the area's
    // last line free, and the cursor line must leave room for the new line.
    r = first_double_blank(s, q + 1);
    if (line + 2 >= s.L || r >= s.end - s.W || !edlineblank(s, s.L - 1)) return refuse(s);
  }

  const int old_eot = s.eot;
  if (s.insert) {
    std::memmove(s.area + p + 1, s.area + p, s.W - 1 - c);
    if (s.eot > p && s.eot < ls + s.W) ++s.eot;
  }
  if (p >= s.eot && ch != ' ') s.eot = p + 1;
  s.area[p] = static_cast<std::uint8_t>(ch);
  if (s.insert && old_eot == ls + s.W) edfixend(s);  // the last column's byte was pushed out
  if (!s.insert && ch == ' ' && p + 1 == s.eot) edfixend(s);  // the last character blanked
  edpaintrow(s, s.row);
  s.modified = true;

  if (s.area[q] != ' ') {
    // The next line starts with a blank; its text up to the first pair of blanks moves one
    // place right, using up one blank of the pair.
    edmove(s, q + 2, q + 1, r - (q + 1));
    s.area[q + 1] = ' ';
    const int saved = c;
    bool inside_last_word = true;
    for (int x = c; x <= s.W - 2; ++x) {
      if (s.area[ls + x] == ' ') inside_last_word = false;
    }
    s.col = s.W - 1;
    if (s.area[q - 1] != ' ') edwordleft(s);
    int t = s.col;
    if (t == 0) {
      // One word fills the line: break it before the last column.
      s.col = t = s.W - 1;
      inside_last_word = saved == s.W - 1;
    }
    edsplitline(s, true);
    if (inside_last_word) {
      s.col = saved - t;
    } else {
      s.col = saved;
      --s.row;
    }
    edfixend(s);
  }
  edright(s);
}

}  // namespace mv::ed
