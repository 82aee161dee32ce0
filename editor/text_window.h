// The editor's own window layer: a stack of framed text windows drawn straight into the
// screen's cell array (platform/screen.h, the PC's text video memory), and thin wrappers of
// the few BIOS services the editor uses (cursor, video mode, keyboard, Scroll Lock).
//
// Invariants:
//   - The stack holds the windows from the first opened (bottom) to the last opened (top).
//     Every operation except twopen acts on the top window, whatever window it is given; with
//     an empty stack they do nothing.
//   - A shown window owns a copy of the width x height cells it covers; twclose puts exactly
//     those cells back, whatever was drawn there in the meantime.
//   - Windows are closed in the reverse order of opening.
//
// Screen rows and columns count from 0; a window's left, top, width and height include the
// frame. Text rows and columns inside a window count from 0 at the first cell inside the frame.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace mv::ed {

// Frame styles: the code page 437 characters top-left, top-right, bottom-right, bottom-left,
// vertical, horizontal.
inline constexpr int kFrameSingle = 0;     // DA BF D9 C0 B3 C4
inline constexpr int kFrameDouble = 1;     // C9 BB BC C8 BA CD
inline constexpr int kFrameDoubleSide = 2; // D6 B7 BD D3 BA C4
inline constexpr int kFrameDoubleTop = 3;  // D5 B8 BE D4 B3 CD
inline constexpr int kFrameTee = 4;        // C2 C2 D9 C0 B3 C4

// twcolor's "which".
inline constexpr int kColorFrame = 0;
inline constexpr int kColorTitle = 1;
inline constexpr int kColorHighlight = 2;
inline constexpr int kColorText = 3;
inline constexpr int kColorAll = 4;

// twscroll's direction, given as the editor's key codes of Up and Down.
inline constexpr int kScrollUp = 200;    // contents move up, a blank row enters at the bottom
inline constexpr int kScrollDown = 208;  // contents move down, a blank row enters at the top

struct TEXTWIN {
  bool shown = false;
  bool hidden = false;               // never set by the program; kept for the record layout
  std::vector<Cell> save;            // width x height cells under the window while shown
  std::string title;                 // copied when set
  int left = 0, top = 0;
  int width = 0, height = 0;
  int text_row = 0, bar_row = 1, text_col = 0;  // print position; bar row is not used
  int frame_style = kFrameSingle;
  std::uint8_t frame_color = 0x0F, title_color = 0x0F, highlight_color = 0x70,
               text_color = 0x0F;
  std::uint8_t prev_text_color = 0x0F;  // refreshed on every settings change; not read
};

// Opens a window on top of the stack, not yet shown: height above 24 becomes 25, width above
// 79 becomes 80, left clamped into 0..80-width and top into 0..25-height; print position 0,0;
// frame style 0; frame, title and text colour 0Fh, highlight 70h. Returns null only when
// memory runs out. The window belongs to the stack until twclose.
TEXTWIN* twopen(int left, int top, int height, int width);
void twborder(TEXTWIN* w, int style);
// attribute = background x 16 | foreground | extra. On a monochrome screen (video mode 7) the
// call is ignored unless background and foreground are each 0 or 7.
void twcolor(TEXTWIN* w, int which, int background, int foreground, int extra);
void twtitle(TEXTWIN* w, const std::string& title);
// Saves the cells under the top window, blanks its inside in the text colour, draws frame and
// centred title. Nothing happens when it is already shown.
void twshow(TEXTWIN* w);
// Restores the screen under the top window (when shown) and removes it from the stack.
void twclose(TEXTWIN* w);
// Prints at the print position: "\n" goes to column 0 of the next text row, scrolling the
// inside up on the last one; characters past the right edge are dropped. twprintf formats
// into 100 bytes first (longer results are cut).
void twprintf(TEXTWIN* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void twputc(TEXTWIN* w, int ch);
// Scrolls the inside of the top window by one row (kScrollUp / kScrollDown).
void twscroll(TEXTWIN* w, int direction);

// The window on top of the stack, or null; the number of windows on it.
TEXTWIN* twtop();
int twcount();

// The video segment of the last twopen: B000h on a monochrome screen, else B800h.
std::uint16_t vidseg();
// One cell at offset row x 160 + column x 2 (the segment names the adapter and is otherwise
// not needed here). Offsets outside the screen are ignored / read as a blank in 07h.
void vidput(std::uint16_t segment, int offset, Cell cell);
Cell vidget(std::uint16_t segment, int offset);
inline int vidoffset(int row, int col) { return row * 160 + col * 2; }
int vidmode();

void cursorset(int col, int row);
void cursorget(int* col, int* row);
// 0106h (insert) or 0607h (overwrite); the terminal shows them as its cursor styles.
void cursorshape(std::uint16_t shape);

// The next key in the editor's one-number form (editor_code, platform/keys.h): the character
// when it is 01h..7Fh, else the scan code + 128 (F1 187, Up 200); a typed character of
// 80h..FFh is kEditorHighChar + the character. Waits without limit.
int kbread();
// Non-zero while Scroll Lock is on.
int kbscrolllock();

}  // namespace mv::ed
