// Typing with word wrap, paragraph formatting and line blocks, on the text buffer
// (text_buffer.h).
//
// A paragraph is the run of lines from the cursor line down to the line before the first blank
// line below it; it never includes the area's last line. A block is a run of whole lines given
// by two 1-based line numbers; both 0 means no block.
//
// No operation here pushes a non-blank byte out of the area: typing that would need it, a word
// wrap on a full area, a copy whose lines do not fit and a move that could not put its block
// back are all refused with the error box before anything changes.
#pragma once

#include "editor/text_buffer.h"

namespace mv::ed {

// Types ch (32..126) at the cursor in insert or overwrite mode. When the line's last column
// then holds a non-blank, the line's last word is carried to a new line below (the cursor
// following it when it was typed inside that word). Sets modified.
void edtype(EDITSTATE& s, int ch);

// Formats the paragraph at text row `row` from column `col` when the first word of the next
// line would fit into the blanks at the end of this one. Does nothing while Scroll Lock is on.
void edautoformat(EDITSTATE& s, int col, int row);

// Refills the paragraph (or the marked block) starting at text row `row`, column `col`: words
// separated by single blanks, at most W - 1 characters a line, a word that would reach column
// W - 1 starting a new line (a word longer than that is broken at W - 1). Lines left over are
// deleted. Does nothing on a blank line or when automatic formatting is off and no F4 runs.
// Clears the marks. Returns false when nothing was formatted. A refill that would need more
// lines than the area has free at its end changes nothing (F4 says " End of Buffer ").
bool edformat(EDITSTATE& s, int col, int row);

// The insert-mode split of the cursor line at the cursor together with the automatic format
// of the new line's paragraph, in one move of the text below, when that format will run
// (automatic formatting on, no block, Scroll Lock off, the check passes). Returns false, with
// nothing changed, when it does not apply; the caller then splits and checks as usual.
// Requires: the cursor is not on the last two lines and the last line is blank.
bool edsplitformat(EDITSTATE& s);

// F4: formats from column 0 of the cursor row even with automatic formatting off.
void edformatkey(EDITSTATE& s);

// F5 and F6: the cursor line becomes the first / last line of the block; a first line after
// the last makes the last L, a last line before the first (or no first) makes the first 1.
void edmarkbegin(EDITSTATE& s);
void edmarkend(EDITSTATE& s);
// Either mark on an absolute 1-based line, with the same rules (the mouse).
void edsetfirst(EDITSTATE& s, int line);
void edsetlast(EDITSTATE& s, int line);

// True when both marks are set and describe lines of the area.
bool edhasblock(const EDITSTATE& s);

// F7 (move) and F8 (copy): puts the block's lines before the cursor line. Without a complete
// block: the bell. The cursor inside the block: "Can't move/copy a block into itself".
void edblockput(EDITSTATE& s, bool move);
// F9: deletes the block's lines; without a complete block: the bell.
void eddelblock(EDITSTATE& s);

// The bell (EDITSTATE::bell, else the device's bell).
void edbell(EDITSTATE& s);

}  // namespace mv::ed
