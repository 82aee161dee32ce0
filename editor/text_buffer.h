// The note text buffer: a fixed grid of L lines of W characters (159 x 74 for a note) stored
// one after another in one byte area, without line-end characters, and the editing state kept
// beside it: cursor, view, block marks, end of text and modes.
//
// Area layout (W = line width, L = capacity div W; capacity mod W bytes are not used):
//
//   OFFSET        SIZE  DESCRIPTION
//   k * W         W     line k (from 0), code page 437 characters, blank-padded
//
// The grid also reads as one string: column W - 1 of a line runs straight on into column 0
// of the next. After edfixend the area holds no NUL bytes.
//
// Invariants the primitives keep:
//   - no byte outside [area, area + L * W) is read or written;
//   - view_top is a multiple of W and view_top + R * W <= L * W (when the area has R lines);
//   - 0 <= row < R, 0 <= col < W;
//   - eot (end of text) is one past the last non-blank byte, 0 when there is none, exact after
//     every primitive that changes text;
//   - no primitive pushes a non-blank byte out of the area: where that would happen the
//     operation is refused with " End of Buffer " and nothing changes. (Typing in insert mode
//     still pushes out the byte in the last column of its own line, which only an imported
//     line can hold there.)
//
// Positions (view_top, eot, cursor position) are byte offsets from the area's start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_window.h"

namespace mv::ed {

inline constexpr int kNoteWidth = 74;
inline constexpr int kNoteRows = 19;
inline constexpr int kNoteCapacity = 11806;
inline constexpr int kNoteLines = kNoteCapacity / kNoteWidth;  // 159

inline constexpr const char* kEndOfBuffer = " End of Buffer ";
inline constexpr const char* kBlockIntoItself = "Can't move/copy a block into itself";

struct EDITSTATE {
  TEXTWIN* window = nullptr;  // the window whose inside shows the text; null: nothing painted
  int W = kNoteWidth;         // line width
  int R = kNoteRows;          // visible rows
  int page = kNoteRows * kNoteWidth;
  std::uint8_t* area = nullptr;  // line 0
  int L = 0;                     // line count
  int end = 0;                   // L * W
  int view_top = 0;              // first byte of the line shown in text row 0
  int row = 0;                   // cursor text row 0..R-1
  int col = 0;                   // cursor column 0..W-1
  int eot = 0;                   // end of text
  int block_first = 0;           // 1-based lines of the marked block; both 0: none
  int block_last = 0;
  bool insert = false;           // false: overwrite, the starting mode
  bool modified = false;
  bool view_only = false;
  bool forced_format = false;    // set while F4 runs
  bool painting = true;
  int pending_blanks = 0;        // still to be typed for an insert-mode Tab
  bool abort_find = false;       // F2

  // `Automatic Paragraph Format`: 'Y' on, 'N' off (the editor copies the configuration flag).
  char auto_format = 'N';
  // The error box (ederror), the Scroll Lock state and the bell; tests replace them.
  std::function<void(const char*)> error;
  std::function<bool()> scroll_lock;
  std::function<void()> bell;

  // Output lines of the formatter, reused (as large as the area).
  std::vector<std::uint8_t> scratch;

  // Counters for tests and the benchmark: moves of the rest of the area (up to its end) and
  // text rows painted.
  std::uint64_t buffer_moves = 0;
  std::uint64_t rows_painted = 0;
};

// The one editing state (the editor is not re-entrant); Find sets the marks and view_only here
// before it calls edittext.
EDITSTATE& editstate();

// Prepares s for area (capacity bytes) shown in window w (null: width W and rows R as given,
// nothing painted): W and R from the window, view and cursor at the start, overwrite mode,
// not modified, no pending blanks; block marks and view_only are kept. Runs edfixend.
void edinit(EDITSTATE& s, TEXTWIN* w, std::uint8_t* area, int capacity, int width = kNoteWidth,
            int rows = kNoteRows);

// Derived values.
inline int edline(const EDITSTATE& s) { return s.view_top / s.W + s.row; }  // from 0
inline int edpos(const EDITSTATE& s) { return s.view_top + s.row * s.W + s.col; }
inline int edlinestart(const EDITSTATE& s) { return s.view_top + s.row * s.W; }
bool edlineblank(const EDITSTATE& s, int line);
// The text of line k (from 0), W characters.
std::string edlinetext(const EDITSTATE& s, int line);

// Finds the end of the text; NUL bytes behind it become blanks.
void edfixend(EDITSTATE& s);
// Cursor down, scrolling at the bottom; 1 moved, 0 at the buffer's last line.
int eddown(EDITSTATE& s);
void edup(EDITSTATE& s);
void edleft(EDITSTATE& s);
void edright(EDITSTATE& s);
void edlineend(EDITSTATE& s);
void edtextend(EDITSTATE& s);
void edwordright(EDITSTATE& s);
void edwordleft(EDITSTATE& s);
// Enter. Insert: split the line at the cursor unless the cursor is on one of the last two
// lines; a split that would push a non-blank last line out is refused (" End of Buffer ") and
// changes nothing, the cursor included. Then column 0 of the next line (both modes).
void edsplitline(EDITSTATE& s, bool insert);
void eddelchar(EDITSTATE& s);
void eddelword(EDITSTATE& s);
void eddelline(EDITSTATE& s);
void edpaintrow(EDITSTATE& s, int row);
void edpaintall(EDITSTATE& s);
// Paints rows from..R-1 (what changes when lines below the cursor move).
void edpaintfrom(EDITSTATE& s, int row);

// Moves n bytes inside the area (memmove), counting moves that reach the area's end.
void edmove(EDITSTATE& s, int dst, int src, int n);
void edblank(EDITSTATE& s, int from, int n);

}  // namespace mv::ed
