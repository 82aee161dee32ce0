#include "kit/window.h"

#include <gtest/gtest.h>

#include "platform/screen.h"

namespace mv::kit {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A recognisable background: every cell differs from its neighbours.
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        screen().put(r, c, static_cast<std::uint8_t>('A' + (r + c) % 26),
                     static_cast<std::uint8_t>((r * 7 + c) & 0x7F));
    before_ = screen().save();
  }
  std::vector<Cell> before_;
};

TEST_F(WindowTest, BorderTitleAndInside) {
  auto w = open_window(10, 24, 15, 57, kBorderSingle, 0x04, 0x1F, "[ Title ]", 0x0E);
  Screen& s = screen();
  EXPECT_EQ(s.at(10, 24), (Cell{0xDA, 0x04}));
  EXPECT_EQ(s.at(10, 57), (Cell{0xBF, 0x04}));
  EXPECT_EQ(s.at(15, 24), (Cell{0xC0, 0x04}));
  EXPECT_EQ(s.at(15, 57), (Cell{0xD9, 0x04}));
  EXPECT_EQ(s.at(12, 24).ch, 0xB3);
  EXPECT_EQ(s.at(11, 25), (Cell{' ', 0x1F}));
  // The title is centred in the top line: 32 columns inside, 9 characters.
  EXPECT_EQ(s.text(10, 25 + (32 - 9) / 2, 9), "[ Title ]");
  EXPECT_EQ(s.at(10, 25 + (32 - 9) / 2).attr, 0x0E);
  EXPECT_EQ(w->rows(), 4);
  EXPECT_EQ(w->cols(), 32);
  // Printing is in window coordinates and clipped at the inside's edge.
  w->print(1, 1, "Do you see YELLOW letters on a", 0x1E);
  EXPECT_EQ(s.text(12, 26, 30), "Do you see YELLOW letters on a");
  EXPECT_EQ(s.at(12, 26).attr, 0x1E);
  w->print(2, 30, "xyz");
  EXPECT_EQ(s.text(13, 55, 3), std::string("xy") + static_cast<char>(0xB3));
  EXPECT_EQ(w->text(1, 1, 3), "Do ");
  EXPECT_EQ(Window::active(), w.get());
}

TEST_F(WindowTest, CloseRestoresEverythingCovered) {
  {
    WindowSpec desc;
    desc.top = 3;
    desc.left = 11;
    desc.bottom = 5;
    desc.right = 64;
    desc.border = kBorderDouble;
    desc.attr = 0x70;
    desc.shadow = true;
    Window w(desc);
    EXPECT_EQ(screen().at(3, 11).ch, 0xC9);
    // The shadow darkens the right and bottom edges, characters kept.
    EXPECT_EQ(screen().at(4, 65).attr, 0x08);
    EXPECT_EQ(screen().at(4, 65).ch, before_[4 * 80 + 65].ch);
    EXPECT_EQ(screen().at(6, 40).attr, 0x08);
    auto inner = open_window(4, 20, 8, 30, kBorderNone, 0, 0x30);
    EXPECT_EQ(Window::active(), inner.get());
    inner->close();
    EXPECT_EQ(Window::active(), &w);
  }
  EXPECT_EQ(screen().save(), before_);
  EXPECT_EQ(Window::active(), nullptr);
}

TEST_F(WindowTest, DrawBeneathKeepsWhatTheDrawDidNotTouch) {
  // A prompt over rows 3-5 while only rows 3 and 4 are drawn anew beneath it: closing it gives
  // back the new rows 3-4 and the old row 5, never a piece of the prompt's own frame.
  auto w = open_window(3, 11, 5, 64, kBorderDouble, 0x06, 0x70);
  const std::vector<Cell> prompt = screen().save();
  w->draw_beneath([] {
    for (int r = 3; r <= 4; ++r)
      for (int c = 0; c < kScreenCols; ++c) screen().put(r, c, '#', 0x17);
  });
  for (int r = 3; r <= 5; ++r)  // the prompt stays on top
    for (int c = 11; c <= 64; ++c) EXPECT_EQ(screen().at(r, c), prompt[r * kScreenCols + c]);
  w->close();
  for (int c = 0; c < kScreenCols; ++c) {
    EXPECT_EQ(screen().at(3, c), (Cell{'#', 0x17})) << "column " << c;
    EXPECT_EQ(screen().at(4, c), (Cell{'#', 0x17})) << "column " << c;
    EXPECT_EQ(screen().at(5, c), before_[5 * kScreenCols + c]) << "column " << c;
  }
}

TEST_F(WindowTest, OutOfOrderCloseKeepsTheActiveWindowValid) {
  auto a = open_window(0, 0, 24, 79, kBorderNone, 0, 0x17);
  auto b = open_window(2, 2, 6, 30, kBorderSingle, 0x04, 0x0F);
  auto c = open_window(3, 3, 7, 31, kBorderSingle, 0x04, 0x0F);
  b->close();  // c named b as the window before it
  c->close();
  EXPECT_EQ(Window::active(), a.get());
  a->close();
  EXPECT_EQ(Window::active(), nullptr);
}

TEST_F(WindowTest, ConsoleWriteAndCursor) {
  auto w = open_window(11, 27, 13, 53, kBorderSingle, 0x04, 0x0F);
  w->move_to(0, 1);
  w->write("Exit to DOS? (Y or N) Y\b");
  EXPECT_EQ(screen().text(12, 29, 23), "Exit to DOS? (Y or N) Y");
  EXPECT_EQ(screen().cursor_row(), 12);
  EXPECT_EQ(screen().cursor_col(), 28 + 23);
  w->write("\nab");
  EXPECT_EQ(w->print_row(), 1);
}

// A dialog's border type number goes to the kit unchanged: 0 single, 1 double, 5 none.
TEST_F(WindowTest, BorderTypeNumbers) {
  struct Case {
    int type;
    BorderChars chars;
  } cases[] = {
      {0, {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}},
      {1, {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}},
      {2, {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD}},
      {3, {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE}},
      {4, {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}},
  };
  EXPECT_EQ(kBorderSingle, 0);
  EXPECT_EQ(kBorderDouble, 1);
  EXPECT_EQ(kBorderNone, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto w = open_window(6, 10, 9, 20, c.type, 0x04, 0x0F);
    const BorderChars& b = c.chars;
    Screen& s = screen();
    EXPECT_EQ(s.at(6, 10).ch, b.tl);
    EXPECT_EQ(s.at(6, 15).ch, b.t);
    EXPECT_EQ(s.at(6, 20).ch, b.tr);
    EXPECT_EQ(s.at(7, 10).ch, b.l);
    EXPECT_EQ(s.at(8, 20).ch, b.r);
    EXPECT_EQ(s.at(9, 10).ch, b.bl);
    EXPECT_EQ(s.at(9, 15).ch, b.b);
    EXPECT_EQ(s.at(9, 20).ch, b.br);
    EXPECT_EQ(s.at(6, 10).attr, 0x04);
    EXPECT_EQ(w->rows(), 2);
    EXPECT_EQ(w->cols(), 9);
    EXPECT_EQ(w->screen_row(0), 7);
  }
  // No border: the inside is the whole rectangle, in the window colour; a title is not drawn.
  auto w = open_window(6, 10, 9, 20, kBorderNone, 0x04, 0x0F, "T", 0x0E);
  EXPECT_EQ(w->rows(), 4);
  EXPECT_EQ(w->cols(), 11);
  EXPECT_EQ(w->screen_col(0), 10);
  EXPECT_EQ(screen().at(6, 10), (Cell{' ', 0x0F}));
  EXPECT_EQ(screen().text(6, 10, 11), std::string(11, ' '));
}

}  // namespace
}  // namespace mv::kit
