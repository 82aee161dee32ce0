// The editor's window layer over the cell array.
#include "editor/text_window.h"

#include <gtest/gtest.h>

namespace mv::ed {
namespace {

// The screen and the window stack are shared by all tests in the program. TearDown closes whatever
// a test left open, also after a failed assertion, and resets the video mode, which the monochrome
// test changes.
class TextWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    screen().clear(0x07);
    screen().set_video_mode(kVideoColour);
  }
  void TearDown() override {
    while (twtop()) twclose(twtop());
    screen().set_video_mode(kVideoColour);
  }
  static std::string row_text(int row, int col, int n) { return screen().text(row, col, n); }
};

// 70 + 24 and 24 + 3 run off the screen, so the origins are pulled back to 80 - 24 = 56 and 25 - 3
// = 22. The full-size window can only start at 0,0.
TEST_F(TextWindow, OpenClampsIntoScreen) {
  TEXTWIN* a = twopen(70, 5, 5, 24);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->left, 56);
  TEXTWIN* b = twopen(10, 24, 3, 20);
  EXPECT_EQ(b->top, 22);
  TEXTWIN* c = twopen(-4, -2, 30, 100);
  EXPECT_EQ(c->left, 0);
  EXPECT_EQ(c->top, 0);
  EXPECT_EQ(c->height, 25);
  EXPECT_EQ(c->width, 80);
  EXPECT_EQ(c->frame_style, kFrameSingle);
  EXPECT_EQ(c->text_color, 0x0F);
  EXPECT_EQ(c->highlight_color, 0x70);
  EXPECT_EQ(twcount(), 3);
}

TEST_F(TextWindow, ShowDrawsFrameAndCentredTitle) {
  TEXTWIN* w = twopen(2, 3, 5, 12);
  twborder(w, kFrameDouble);
  twcolor(w, kColorAll, 1, 14, 0);
  // Must follow the kColorAll call, which would overwrite the title colour. The text colour keeps
  // 1 x 16 + 14 = 1Eh, as the inside cell shows at the end.
  twcolor(w, kColorTitle, 0, 15, 8);
  twtitle(w, "ab");
  twshow(w);
  const Screen& s = screen();
  EXPECT_EQ(s.at(3, 2).ch, 0xC9);
  EXPECT_EQ(s.at(3, 13).ch, 0xBB);
  EXPECT_EQ(s.at(7, 13).ch, 0xBC);
  EXPECT_EQ(s.at(7, 2).ch, 0xC8);
  EXPECT_EQ(s.at(4, 2).ch, 0xBA);
  // Width 12: (10 - 2) / 2 = 4 horizontals, the title, then horizontals to column 10.
  for (int x = 3; x <= 6; ++x) EXPECT_EQ(s.at(3, x).ch, 0xCD) << x;
  EXPECT_EQ(s.at(3, 7).ch, 'a');
  EXPECT_EQ(s.at(3, 8).ch, 'b');
  EXPECT_EQ(s.at(3, 8).attr, 0x0F | 8);
  for (int x = 9; x <= 12; ++x) EXPECT_EQ(s.at(3, x).ch, 0xCD) << x;
  EXPECT_EQ(s.at(5, 5), (Cell{' ', 0x1E}));
}

// Width 6 leaves four title columns: the longer title is cut to them, and the exact fit leaves no
// horizontals.
TEST_F(TextWindow, TitleCutAndExactFit) {
  TEXTWIN* w = twopen(0, 0, 3, 6);
  twtitle(w, "abcdefgh");
  twshow(w);
  // The literal is split because a hex escape takes in every hex digit that follows, and a to d
  // are hex digits.
  EXPECT_EQ(row_text(0, 0, 6), "\xDA" "abcd" "\xBF");
  twclose(w);
  w = twopen(0, 0, 3, 6);
  twtitle(w, "wxyz");
  twshow(w);
  EXPECT_EQ(row_text(0, 0, 6), "\xDA" "wxyz" "\xBF");
}

TEST_F(TextWindow, FrameStyles) {
  const std::uint8_t tl[5] = {0xDA, 0xC9, 0xD6, 0xD5, 0xC2};
  const std::uint8_t h[5] = {0xC4, 0xCD, 0xC4, 0xCD, 0xC4};
  for (int style = 0; style < 5; ++style) {
    TEXTWIN* w = twopen(10, 10, 4, 8);
    twborder(w, style);
    twshow(w);
    EXPECT_EQ(screen().at(10, 10).ch, tl[style]) << style;
    // Row 13 is the bottom line, 10 + 4 - 1, and column 12 lies between its corners.
    EXPECT_EQ(screen().at(13, 12).ch, h[style]) << style;
    twclose(w);
  }
}

TEST_F(TextWindow, PrintDropsPastRightEdgeAndScrollsOnLastRow) {
  TEXTWIN* w = twopen(0, 0, 4, 8);  // two text rows of six columns
  twshow(w);
  twprintf(w, "%s", "abcdefghij");
  EXPECT_EQ(row_text(1, 1, 6), "abcdef");
  EXPECT_EQ(screen().at(1, 7).ch, 0xB3);  // the frame is untouched
  // The first newline moves to the second text row; the second one finds no row left, so "second"
  // scrolls up and "third" is printed below it.
  twprintf(w, "\nsecond\nthird");
  EXPECT_EQ(row_text(1, 1, 6), "second");
  EXPECT_EQ(row_text(2, 1, 6), "third ");
}

TEST_F(TextWindow, MonochromeIgnoresColourPairs) {
  // The mode has to be set before twopen, which picks the segment from it; twcolor looks at the
  // mode again on each call.
  screen().set_video_mode(kVideoMono);
  TEXTWIN* w = twopen(0, 0, 4, 8);
  EXPECT_EQ(vidseg(), 0xB000);
  twcolor(w, kColorAll, 1, 3, 0);  // blue on cyan: ignored
  EXPECT_EQ(w->text_color, 0x0F);
  twcolor(w, kColorText, 7, 0, 0);
  EXPECT_EQ(w->text_color, 0x70);
}

TEST_F(TextWindow, CloseRestoresExactlyWhatWasCovered) {
  screen().print(5, 5, "underneath text", 0x1F);
  const std::vector<Cell> before = screen().save();
  TEXTWIN* w = twopen(3, 4, 5, 20);
  twshow(w);
  screen().print(6, 8, "12:00:00", 0x4E);  // a clock drawn over the window meanwhile
  // The clock lies inside the window, so it must vanish. Comparing the whole screen also proves
  // that no cell outside was touched.
  twclose(w);
  EXPECT_EQ(screen().save(), before);
  EXPECT_EQ(twcount(), 0);
  twclose(nullptr);  // empty stack: nothing happens
}

TEST_F(TextWindow, ScrollMovesInsideOnly) {
  TEXTWIN* w = twopen(0, 0, 5, 6);
  twshow(w);
  screen().print(1, 1, "aaaa", 0x0F);
  screen().print(2, 1, "bbbb", 0x0F);
  screen().print(3, 1, "cccc", 0x0F);
  twscroll(w, kScrollUp);
  EXPECT_EQ(row_text(1, 1, 4), "bbbb");
  EXPECT_EQ(row_text(3, 1, 4), "    ");
  // Scrolling back down does not bring "aaaa" back: the row pushed out is lost and a blank one
  // enters.
  twscroll(w, kScrollDown);
  EXPECT_EQ(row_text(1, 1, 4), "    ");
  EXPECT_EQ(row_text(2, 1, 4), "bbbb");
  EXPECT_EQ(screen().at(0, 0).ch, 0xDA);
}

TEST_F(TextWindow, VideoCellsAndCursor) {
  vidput(vidseg(), vidoffset(2, 3), Cell{'x', 0x5A});
  EXPECT_EQ(vidget(vidseg(), vidoffset(2, 3)), (Cell{'x', 0x5A}));
  EXPECT_EQ(screen().at(2, 3).ch, 'x');
  cursorset(7, 9);
  int c = 0, r = 0;
  cursorget(&c, &r);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(r, 9);
  cursorshape(kCursorBlock);
  EXPECT_EQ(screen().cursor_shape(), kCursorBlock);
  // The fixture does not reset the cursor shape, so the test puts it back itself.
  cursorshape(kCursorUnderline);
}

}  // namespace
}  // namespace mv::ed
