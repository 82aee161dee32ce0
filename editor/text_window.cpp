/*
 * Keeps a stack of text windows and draws them as cells of the one shared screen. twopen pushes a
 * record with its position forced onto the screen, the border, colour and title calls only fill
 * that record, and twshow saves the covered cells and draws. Frame and title are drawn just once,
 * so they must be set before twshow, while printing and scrolling read the text colour at each
 * call. twclose puts the saved cells back and destroys the record. The video, cursor and keyboard
 * functions keep no window state and pass on to the screen and the editor's input.
 */
#include "editor/text_window.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "editor/editor_input.h"
#include "platform/keys.h"

namespace mv::ed {
namespace {

struct FrameChars {
  std::uint8_t tl, tr, br, bl, vert, horiz;
};
// Indexed by frame_style, so the rows must stay in the order of the kFrame constants.
constexpr FrameChars kFrames[5] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},
};

// The window stack, bottom first.
std::vector<std::unique_ptr<TEXTWIN>> stack;
// Kept only for vidseg to report; drawing goes through screen() and does not depend on it.
std::uint16_t video_segment = 0xB800;

// Touches the border cells only, never the inside. In a window of height 1 top and bottom are the
// same row, so the bottom corners replace the top ones and the title line replaces the bottom
// line.
void draw_frame(const TEXTWIN& w) {
  Screen& s = screen();
  const FrameChars& f = kFrames[std::clamp(w.frame_style, 0, 4)];
  const int right = w.left + w.width - 1;
  const int bottom = w.top + w.height - 1;
  const std::uint8_t fc = w.frame_color;
  s.put(w.top, w.left, f.tl, fc);
  s.put(w.top, right, f.tr, fc);
  s.put(bottom, right, f.br, fc);
  s.put(bottom, w.left, f.bl, fc);
  for (int y = w.top + 1; y < bottom; ++y) {
    s.put(y, w.left, f.vert, fc);
    s.put(y, right, f.vert, fc);
  }
  for (int x = w.left + 1; x < right; ++x) s.put(bottom, x, f.horiz, fc);
  // Top line: the title centred, cut at column width - 2.
  int col = 1;
  // An odd remainder goes to the right: width 12 with a title of 3 leaves 10 - 3 = 7, which gives
  // 3 horizontals before it and 4 behind.
  const int e = static_cast<int>(w.title.size());
  if (e <= w.width - 2) {
    for (int i = 0; i < (w.width - 2 - e) / 2; ++i) s.put(w.top, w.left + col++, f.horiz, fc);
  }
  for (std::size_t i = 0; i < w.title.size() && col <= w.width - 2; ++i) {
    s.put(w.top, w.left + col++, static_cast<std::uint8_t>(w.title[i]), w.title_color);
  }
  while (col <= w.width - 2) s.put(w.top, w.left + col++, f.horiz, fc);
}

}  // namespace

TEXTWIN* twopen(int left, int top, int height, int width) {
  video_segment = vidmode() == kVideoMono ? 0xB000 : 0xB800;
  std::unique_ptr<TEXTWIN> w(new (std::nothrow) TEXTWIN);
  if (!w) return nullptr;
  if (height > 24) height = 25;
  if (width > 79) width = 80;
  height = std::max(height, 1);
  width = std::max(width, 1);
  // Width and height are already within 1..80 and 1..25, so neither upper bound can fall below 0,
  // which std::clamp requires.
  w->left = std::clamp(left, 0, kScreenCols - width);
  w->top = std::clamp(top, 0, kScreenRows - height);
  w->width = width;
  w->height = height;
  try {
    // The save area is allocated here, so running out of memory shows as a null return and twshow
    // has nothing left to allocate.
    w->save.resize(static_cast<std::size_t>(width) * height);
    stack.push_back(std::move(w));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The stack holds pointers, so this address stays valid while further windows are pushed, until
  // twclose removes this one.
  return stack.back().get();
}

TEXTWIN* twtop() { return stack.empty() ? nullptr : stack.back().get(); }
int twcount() { return static_cast<int>(stack.size()); }

void twborder(TEXTWIN*, int style) {
  TEXTWIN* w = twtop();
  if (!w) return;
  w->frame_style = std::clamp(style, 0, 4);
  w->prev_text_color = w->text_color;
}

void twcolor(TEXTWIN*, int which, int background, int foreground, int extra) {
  TEXTWIN* w = twtop();
  if (!w) return;
  if (vidmode() == kVideoMono) {
    auto mono_ok = [](int c) { return c == 0 || c == 7; };
    if (!mono_ok(background) || !mono_ok(foreground)) return;
  }
  // Background 1 with foreground 14 gives 16 + 14 = 1Eh; extra is or-ed in, and the mask keeps one
  // byte.
  const auto attr = static_cast<std::uint8_t>((background * 16 | foreground | extra) & 0xFF);
  if (which == kColorFrame || which == kColorAll) w->frame_color = attr;
  if (which == kColorTitle || which == kColorAll) w->title_color = attr;
  if (which == kColorHighlight || which == kColorAll) w->highlight_color = attr;
  if (which == kColorText || which == kColorAll) w->text_color = attr;
  w->prev_text_color = w->text_color;
}

void twtitle(TEXTWIN*, const std::string& title) {
  TEXTWIN* w = twtop();
  if (!w) return;
  w->title = title;
  w->prev_text_color = w->text_color;
}

void twshow(TEXTWIN*) {
  TEXTWIN* w = twtop();
  // Saving a second time would store the window's own cells, and twclose would then put those back
  // instead of what lay beneath.
  if (!w || w->shown) return;
  w->shown = true;
  Screen& s = screen();
  for (int y = 0; y < w->height; ++y) {
    for (int x = 0; x < w->width; ++x) {
      w->save[static_cast<std::size_t>(y) * w->width + x] = s.at(w->top + y, w->left + x);
    }
  }
  // Below 3 x 3 there is no inside, and the fill's far corner would lie before its near one.
  if (w->height > 2 && w->width > 2) {
    s.fill(w->top + 1, w->left + 1, w->top + w->height - 2, w->left + w->width - 2,
           Cell{' ', w->text_color});
  }
  draw_frame(*w);
}

void twclose(TEXTWIN*) {
  TEXTWIN* w = twtop();
  if (!w) return;
  // The save cells of a window that was never shown hold nothing from the screen, so they must not
  // be written out.
  if (w->shown) {
    Screen& s = screen();
    for (int y = 0; y < w->height; ++y) {
      for (int x = 0; x < w->width; ++x) {
        s.put(w->top + y, w->left + x, w->save[static_cast<std::size_t>(y) * w->width + x]);
      }
    }
    w->shown = false;
  }
  // Destroys the window; pointers that callers still hold to it are dead from here on.
  stack.pop_back();
}

void twputc(TEXTWIN*, int ch) {
  TEXTWIN* w = twtop();
  if (!w) return;
  if (ch == '\n') {
    // The last text row is height - 3: with height 4 the rows are 0 and 1, so a newline on row 1
    // scrolls and text_row stays.
    if (w->text_row >= w->height - 3) {
      twscroll(w, kScrollUp);
    } else {
      ++w->text_row;
    }
    w->text_col = 0;
    return;
  }
  // Width 8 takes columns 0 to 5. After that text_col stands at 6 and characters are dropped until
  // a newline resets it.
  if (w->text_col + 1 < w->width - 1) {
    screen().put(w->top + w->text_row + 1, w->left + w->text_col + 1,
                 static_cast<std::uint8_t>(ch), w->text_color);
    ++w->text_col;
  }
}

void twprintf(TEXTWIN* w, const char* format, ...) {
  char buf[100];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // The cast keeps characters above 127 from turning into negative codes.
  for (const char* p = buf; *p; ++p) twputc(w, static_cast<unsigned char>(*p));
}

void twscroll(TEXTWIN*, int direction) {
  TEXTWIN* w = twtop();
  if (!w || w->height < 3 || w->width < 3) return;
  // The BIOS scroll and the cell-by-cell move of short windows give the same cells.
  screen().scroll(w->top + 1, w->left + 1, w->top + w->height - 2, w->left + w->width - 2,
                  direction == kScrollDown ? -1 : 1, w->text_color);
}

std::uint16_t vidseg() { return video_segment; }

void vidput(std::uint16_t, int offset, Cell cell) {
  if (offset < 0 || offset >= kScreenRows * 160) return;
  // The inverse of vidoffset: 326 is row 2 with 6 left over, hence column 3. An odd offset names
  // the same cell as the even one before it.
  screen().put(offset / 160, (offset % 160) / 2, cell);
}

Cell vidget(std::uint16_t, int offset) {
  if (offset < 0 || offset >= kScreenRows * 160) return Cell{};
  return screen().at(offset / 160, (offset % 160) / 2);
}

int vidmode() { return screen().video_mode(); }

// Column comes first here but row comes first in Screen, so the arguments swap.
void cursorset(int col, int row) { screen().set_cursor(row, col); }

void cursorget(int* col, int* row) {
  if (col) *col = screen().cursor_col();
  if (row) *row = screen().cursor_row();
}

void cursorshape(std::uint16_t shape) { screen().set_cursor_shape(shape); }

int kbread() { return editor_code(editor_input().read_key()); }

int kbscrolllock() { return editor_input().scroll_lock() ? 0x10 : 0; }

}  // namespace mv::ed
