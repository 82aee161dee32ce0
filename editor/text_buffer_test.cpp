// The text buffer's primitives and their edge cases.
#include "editor/text_buffer.h"

#include <gtest/gtest.h>

#include "editor/editor_testutil.h"

namespace mv::ed {
namespace {

using test::Buffer;
constexpr int W = kNoteWidth;
constexpr int L = kNoteLines;

// The grid covers whole lines only: NULs turn into blanks up to s.end, and the bytes behind it
// must keep their zeros.
TEST(TextBufferInit, GridSizeAndEmptyNote) {
  std::vector<std::uint8_t> area(kNoteCapacity, 0);  // a loaded empty note: all NUL
  EDITSTATE s;
  edinit(s, nullptr, area.data(), kNoteCapacity);
  EXPECT_EQ(s.L, 159);
  EXPECT_EQ(s.end, 159 * 74);
  EXPECT_EQ(s.eot, 0);
  for (int i = 0; i < s.end; ++i) ASSERT_EQ(area[i], ' ') << i;
  for (int i = s.end; i < kNoteCapacity; ++i) ASSERT_EQ(area[i], 0) << "unused tail " << i;
}

TEST(TextBufferInit, EndOfTextAfterLoadedString) {
  std::vector<std::uint8_t> area(kNoteCapacity, 0);
  const std::string text = "Hello" + std::string(69, ' ') + "world";
  std::copy(text.begin(), text.end(), area.begin());
  EDITSTATE s;
  edinit(s, nullptr, area.data(), kNoteCapacity);
  EXPECT_EQ(s.eot, 74 + 5);
  EXPECT_EQ(area[79], ' ');  // NUL behind the text became blank
}

// With no line below, stepping right out of the last column still wraps the column to 0 but keeps
// the line. eddown returns 0 here, where nothing can move, and 1 in the scroll test further down.
TEST(TextBufferMove, RightInLastColumnOfLastLineStaysOnLine) {
  Buffer b;
  b.go(L - 1, W - 1);
  edright(b.s);
  EXPECT_EQ(b.abs_line(), L - 1);
  EXPECT_EQ(b.s.col, 0);
  EXPECT_EQ(eddown(b.s), 0);
  EXPECT_EQ(b.abs_line(), L - 1);
  EXPECT_EQ(b.s.row, kNoteRows - 1);
}

TEST(TextBufferMove, UpAndLeftOnFirstLine) {
  Buffer b;
  b.go(0, 5);
  edup(b.s);
  EXPECT_EQ(b.abs_line(), 0);
  EXPECT_EQ(b.s.col, 5);
  b.s.col = 0;
  edleft(b.s);
  EXPECT_EQ(b.abs_line(), 0);
  EXPECT_EQ(b.s.col, W - 1);
}

TEST(TextBufferMove, LeftWrapsToLineAbove) {
  Buffer b;
  b.go(3, 0);
  edleft(b.s);
  EXPECT_EQ(b.abs_line(), 2);
  EXPECT_EQ(b.s.col, W - 1);
}

TEST(TextBufferMove, DownScrollsAtBottomRowAndUpScrollsAtTop) {
  Buffer b;
  b.go(kNoteRows - 1, 3);
  EXPECT_EQ(b.s.row, kNoteRows - 1);
  EXPECT_EQ(eddown(b.s), 1);
  EXPECT_EQ(b.s.view_top, W);
  EXPECT_EQ(b.s.row, kNoteRows - 1);
  b.s.row = 0;
  edup(b.s);
  EXPECT_EQ(b.s.view_top, 0);
  EXPECT_EQ(b.s.row, 0);
}

// The expected column is one behind the last non-blank, held at W - 1: "ab  cd   " ends at column
// 5 and gives 6, but text reaching column 73 gives 73, not 74.
struct LineEndCase {
  std::string text;
  int col;
};
class LineEnd : public ::testing::TestWithParam<LineEndCase> {};
TEST_P(LineEnd, ColumnAfterLastNonBlank) {
  Buffer b({GetParam().text});
  // Column 10 lies right of the result in the first three cases and left of it in the last two, so
  // both directions are covered.
  b.go(0, 10);
  edlineend(b.s);
  EXPECT_EQ(b.s.col, GetParam().col);
}
INSTANTIATE_TEST_SUITE_P(Cases, LineEnd,
                         ::testing::Values(LineEndCase{"", 0}, LineEndCase{"x", 1},
                                           LineEndCase{"ab  cd   ", 6},
                                           LineEndCase{std::string(73, ' ') + "z", W - 1},
                                           LineEndCase{std::string(74, 'q'), W - 1}));

TEST(TextBufferTextEnd, CursorBelowLastTextLine) {
  Buffer b({"one", "two"});
  edtextend(b.s);
  EXPECT_EQ(b.abs_line(), 2);
  EXPECT_EQ(b.s.col, 0);
}

TEST(TextBufferTextEnd, EmptyTextEndsOnSecondLine) {
  Buffer b;
  edtextend(b.s);
  EXPECT_EQ(b.abs_line(), 1);
}

TEST(TextBufferTextEnd, LastColumnCharacterGivesTwoLinesBelow) {
  Buffer b({std::string(73, ' ') + "x"});
  edtextend(b.s);
  EXPECT_EQ(b.abs_line(), 2);
}

TEST(TextBufferTextEnd, FarTextShowsItsPage) {
  Buffer b;
  b.set_line(40, "far");
  edtextend(b.s);
  EXPECT_EQ(b.s.view_top, 38 * W);  // page of 19 lines holding line 40
  EXPECT_EQ(b.abs_line(), 41);
}

// Here eot is L * W, and the line below would be outside the grid. Both the cursor line and the
// top of the view must be held back, so that a full page of rows still fits.
TEST(TextBufferTextEnd, TextOnLastLineStaysInsideWindow) {
  Buffer b;
  b.set_line(L - 1, std::string(W, 'z'));
  edtextend(b.s);
  EXPECT_EQ(b.s.view_top, (L - kNoteRows) * W);
  EXPECT_EQ(b.abs_line(), L - 1);
  EXPECT_LT(b.s.row, kNoteRows);
}

// "beta" is the last word, so there is no next start to go to: the cursor stops at eot, 10, and a
// second call leaves it there.
TEST(TextBufferWords, RightStopsAtEndOfTextInLastWord) {
  Buffer b({"alpha beta"});
  b.go(0, 7);
  edwordright(b.s);
  EXPECT_EQ(b.s.col, 10);
  edwordright(b.s);
  EXPECT_EQ(b.s.col, 10);
}

TEST(TextBufferWords, RightGoesToNextWordAcrossLines) {
  Buffer b({"alpha   beta", "", "gamma"});
  b.go(0, 1);
  edwordright(b.s);
  EXPECT_EQ(b.s.col, 8);
  edwordright(b.s);
  EXPECT_EQ(b.abs_line(), 2);
  EXPECT_EQ(b.s.col, 0);
}

TEST(TextBufferWords, LeftFromColumnZeroGoesToPreviousWord) {
  Buffer b({"one two", "three"});
  b.go(1, 0);
  edwordleft(b.s);
  EXPECT_EQ(b.abs_line(), 0);
  EXPECT_EQ(b.s.col, 4);
}

// Column 6 is the last letter of "two": the first call goes to that word's own start, the second
// to the word before, and the third has nowhere left to go.
TEST(TextBufferWords, LeftInsideWordGoesToItsStartAndStopsAtBufferStart) {
  Buffer b({"one two"});
  b.go(0, 6);
  edwordleft(b.s);
  EXPECT_EQ(b.s.col, 4);
  edwordleft(b.s);
  EXPECT_EQ(b.s.col, 0);
  edwordleft(b.s);
  EXPECT_EQ(b.abs_line(), 0);
  EXPECT_EQ(b.s.col, 0);
}

TEST(TextBufferSplit, InsertSplitsAndMovesLaterLinesDown) {
  Buffer b({"hello world", "next"});
  b.go(0, 6);
  edsplitline(b.s, true);
  EXPECT_EQ(b.lines(4), (std::vector<std::string>{"hello", "world", "next", ""}));
  EXPECT_EQ(b.abs_line(), 1);
  EXPECT_EQ(b.s.col, 0);
  EXPECT_EQ(b.s.eot, 2 * W + 4);
  // The counter rises once for the whole split, however many lines shift; a delete that changes
  // nothing leaves it at 0.
  EXPECT_EQ(b.s.buffer_moves, 1u);
}

TEST(TextBufferSplit, OverwriteOnlyMovesCursor) {
  Buffer b({"hello world"});
  b.go(0, 6);
  edsplitline(b.s, false);
  EXPECT_EQ(b.line(0), "hello world");
  EXPECT_EQ(b.abs_line(), 1);
  EXPECT_EQ(b.s.col, 0);
}

// On these two lines a split leaves the text alone without reporting an error, and only the cursor
// moves. Both cases end on line L - 1, since min(k + 1, L - 1) is the same for each.
TEST(TextBufferSplit, LastTwoLinesAreNotSplit) {
  for (int k : {L - 2, L - 1}) {
    Buffer b;
    b.set_line(k, "abc def");
    b.go(k, 4);
    const std::string before = b.all();
    edsplitline(b.s, true);
    EXPECT_EQ(b.all(), before) << k;
    EXPECT_EQ(b.s.col, 0);
    EXPECT_EQ(b.abs_line(), std::min(k + 1, L - 1));
    EXPECT_TRUE(b.errors.empty());
  }
}

// Moving the lines down would push the text on the last line out of the area. The refusal must
// come before any change, so text and cursor both stay as they were.
TEST(TextBufferSplit, FullBufferRefusesWithEndOfBuffer) {
  Buffer b({"first line"});
  b.set_line(L - 1, "the last line holds text");
  b.go(0, 3);
  const std::string before = b.all();
  edsplitline(b.s, true);
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.errors, std::vector<std::string>{kEndOfBuffer});
  EXPECT_EQ(b.abs_line(), 0);
  EXPECT_EQ(b.s.col, 3);
}

TEST(TextBufferDelete, DelCharShiftsWithinLine) {
  Buffer b({"abcdef", "next"});
  b.go(0, 2);
  eddelchar(b.s);
  EXPECT_EQ(b.lines(2), (std::vector<std::string>{"abdef", "next"}));
  EXPECT_TRUE(b.s.modified);
}

// Nothing stands to the right to shift in, so the column turns blank and eot falls from W to W -
// 1.
TEST(TextBufferDelete, DelCharInLastColumn) {
  Buffer b({std::string(W, 'x')});
  b.go(0, W - 1);
  eddelchar(b.s);
  EXPECT_EQ(b.line(0), std::string(W - 1, 'x'));
  EXPECT_EQ(b.s.eot, W - 1);
}

// On a blank, only the blanks up to the next word go. On a letter, everything up to the next
// word's start goes, even from mid-word: column 5 of "one two three" loses "wo " and leaves "one
// tthree".
struct DelWordCase {
  std::string text;
  int col;
  std::string after;
};
class DelWord : public ::testing::TestWithParam<DelWordCase> {};
TEST_P(DelWord, DeletesWithinLine) {
  // In the last case "bcd" reaches the last column, so "below" follows it in the area with no
  // blank between. The deletion must end at the line's edge, not at the next blank.
  Buffer b({GetParam().text, "below"});
  b.go(0, GetParam().col);
  eddelword(b.s);
  EXPECT_EQ(b.line(0), GetParam().after);
  EXPECT_EQ(b.line(1), "below");
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DelWord,
    ::testing::Values(DelWordCase{"one   two three", 3, "onetwo three"},  // only the blanks
                      DelWordCase{"one two three", 4, "one three"},
                      DelWordCase{"one two three", 5, "one tthree"},
                      DelWordCase{"one two three", 8, "one two"},  // last word: to line end
                      DelWordCase{std::string(70, 'a') + " bcd", 71, std::string(70, 'a')}));

TEST(TextBufferDelete, DelLineMovesUp) {
  Buffer b({"one", "two", "three"});
  b.go(1, 2);
  eddelline(b.s);
  EXPECT_EQ(b.lines(3), (std::vector<std::string>{"one", "three", ""}));
  EXPECT_EQ(b.s.eot, W + 5);
}

// eot is W + 3 and the cursor stands at 2 * W, so there is no text to pull up.
TEST(TextBufferDelete, DelLineAtOrAfterEndOfTextChangesNothing) {
  Buffer b({"one", "two"});
  b.go(2, 0);
  const std::string before = b.all();
  eddelline(b.s);
  EXPECT_EQ(b.all(), before);
  EXPECT_EQ(b.s.buffer_moves, 0u);
}

// No line below can move up into this one; it is blanked instead, and eot drops to 0 because
// nothing else holds text.
TEST(TextBufferDelete, DelLineOnLastLineBlanksIt) {
  Buffer b;
  b.set_line(L - 1, "last");
  b.go(L - 1, 0);
  eddelline(b.s);
  EXPECT_EQ(b.line(L - 1), "");
  EXPECT_EQ(b.s.eot, 0);
}

}  // namespace
}  // namespace mv::ed
