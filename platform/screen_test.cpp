/*
 * Checks the screen on local Screen objects, so no test depends on what another has drawn, and
 * checks the code page 437 conversion in both directions. The screen tests write through the
 * public calls and read back cells, text and the version count.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace mv {
namespace {

TEST(Screen, CellsTextAndClipping) {
  Screen s;
  s.clear(0x17);
  EXPECT_EQ(s.at(0, 0), (Cell{' ', 0x17}));
  // Columns 75-79 hold five of the eight characters; the rest must not appear on row 4.
  s.print(3, 75, "abcdefgh", 0x4E);
  EXPECT_EQ(s.text(3, 75, 5), "abcde");
  EXPECT_EQ(s.at(4, 0).ch, ' ');  // no wrap
  EXPECT_EQ(s.at(3, 79).attr, 0x4E);
  // Outside the array: writes ignored, reads blank 07h.
  std::uint64_t v = s.version();
  s.put(25, 0, 'x', 0x70);
  s.put(-1, 3, 'x', 0x70);
  s.set_attr(0, 80, 0x70);
  EXPECT_EQ(s.version(), v);
  EXPECT_EQ(s.at(30, 90), (Cell{' ', 0x07}));
  // Recolouring keeps the characters; an unchanged write does not count as a change.
  s.recolor(3, 75, 3, 0x70);
  EXPECT_EQ(s.at(3, 76), (Cell{'b', 0x70}));
  v = s.version();
  s.put(3, 76, 'b', 0x70);
  EXPECT_EQ(s.version(), v);
  s.set_char(3, 76, 'B');
  EXPECT_EQ(s.at(3, 76), (Cell{'B', 0x70}));
  EXPECT_GT(s.version(), v);
}

TEST(Screen, ScrollLikeTheBios) {
  Screen s;
  s.clear(0x07);
  for (int r = 0; r < 5; ++r) s.print(r, 0, std::string(1, static_cast<char>('0' + r)), 0x07);
  // Rows 1-3 hold 1, 2, 3 and become 2, 3, blank. Rows 0 and 4 lie just outside the rectangle and
  // show that it is respected.
  s.scroll(1, 0, 3, 10, 1, 0x30);
  EXPECT_EQ(s.text(0, 0, 1), "0");
  EXPECT_EQ(s.text(1, 0, 1), "2");
  EXPECT_EQ(s.text(2, 0, 1), "3");
  EXPECT_EQ(s.at(3, 0), (Cell{' ', 0x30}));
  EXPECT_EQ(s.text(4, 0, 1), "4");
  // Scrolling back down does not bring the 1 back: the rows become blank, 2, 3.
  s.scroll(1, 0, 3, 10, -1, 0x40);
  EXPECT_EQ(s.at(1, 0), (Cell{' ', 0x40}));
  EXPECT_EQ(s.text(2, 0, 1), "2");
  s.scroll(0, 0, 4, 0, 0, 0x50);  // 0 lines: clear
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.at(r, 0), (Cell{' ', 0x50}));
}

TEST(Screen, SaveRestoreAndCursor) {
  Screen s;
  s.print(24, 0, "bottom", 0x1F);
  std::vector<Cell> saved = s.save();
  // 25 rows of 80 cells. The check is an ASSERT because the next line reads index 1920, which a
  // shorter vector would not have.
  ASSERT_EQ(saved.size(), 2000u);
  EXPECT_EQ(saved[24 * 80].ch, 'b');
  // Wipes the text, so that finding it again proves restore() wrote it.
  s.clear(0x07);
  s.restore(saved);
  EXPECT_EQ(s.text(24, 0, 6), "bottom");
  s.set_cursor(40, -3);
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_EQ(s.cursor_shape(), kCursorUnderline);
  s.set_cursor_shape(kCursorBlock);
  s.set_cursor_visible(false);
  EXPECT_EQ(s.cursor_shape(), kCursorBlock);
  EXPECT_FALSE(s.cursor_visible());
}

// Byte 0 is left out of the round trip because it shows as a space, whose own code is 20h.
TEST(Cp437, GlyphsBothWays) {
  EXPECT_EQ(cp437_to_unicode(0x0D), U'\u266A');  // the note mark
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_to_unicode('A'), U'A');
  EXPECT_EQ(cp437_to_unicode(0xB3), U'\u2502');
  EXPECT_EQ(cp437_to_unicode(0xC5), U'\u253C');
  EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
  // Every byte but 0 comes back from its glyph.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))), b) << b;
  // A character without a code page 437 byte gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(unicode_to_cp437(U'\u4E00'), -1);
}

}  // namespace
}  // namespace mv
