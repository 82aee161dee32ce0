#include "kit/key_reader.h"

#include <gtest/gtest.h>

#include "kit/yes_no.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/signals.h"

namespace mv::kit {
namespace {

class KeyReaderTest : public ::testing::Test {
 protected:
  // The handlers capture locals of the test by reference and live in static state, so one left
  // behind could be called by a later test with dangling references.
  void TearDown() override {
    set_idle({});
    set_hot_key(key::F1, {});
    set_break_handler({});
  }
  // Must stay before dev, which is bound from it: members are initialised in declaration order.
  HeadlessScope hs;
  HeadlessDevice& dev = hs.dev();
};

TEST_F(KeyReaderTest, IdleRunsWhileNothingWaits) {
  int idles = 0;
  set_idle([&] { ++idles; });
  dev.set_idle_waits(3);
  EXPECT_THROW(read_key(), HeadlessExhausted);
  // Once before each of the three empty waits, and once more before the last one.
  EXPECT_EQ(idles, 4);
  dev.push_key(key::Enter);
  idles = 0;
  EXPECT_EQ(read_key(), key::Enter);
  EXPECT_EQ(idles, 0);  // a waiting key is read at once
  EXPECT_GE(dev.presents(), 1);
}

// While nothing waits, what the idle routine draws goes out with the rest of the screen: one
// update per wait, not one before the idle routine and another after it.
TEST_F(KeyReaderTest, EachWaitPresentsTheScreenOnceWithWhatTheIdleRoutineDrew) {
  int idles = 0;
  set_idle([&] { ++idles; });
  dev.set_idle_waits(3);
  const int before = dev.presents();
  EXPECT_THROW(read_key(), HeadlessExhausted);
  EXPECT_EQ(dev.presents() - before, idles);
  // A key that waits is read after the screen has been presented.
  dev.push_key(key::Enter);
  const int ready = dev.presents();
  EXPECT_EQ(read_key(), key::Enter);
  EXPECT_EQ(dev.presents() - ready, 1);
}

TEST_F(KeyReaderTest, HotKeysAreHandledInside) {
  int helps = 0;
  set_hot_key(key::F1, [&] {
    ++helps;
    // Inside the handler F1 is an ordinary key.
    EXPECT_EQ(read_key(), key::F1);
  });
  // The first F1 starts the handler, whose read takes the second F1; the outer read then goes on
  // and returns Left.
  dev.push_keys({key::F1, key::F1, key::Left});
  EXPECT_EQ(read_key(), key::Left);
  EXPECT_EQ(helps, 1);
}

TEST_F(KeyReaderTest, MouseReleasesWithThePointerCell) {
  dev.push_click(7, 33);
  dev.push_click(2, 4, MouseButton::right);
  dev.push_click(1, 1, MouseButton::middle);
  dev.push_key(key::Esc);
  EXPECT_EQ(read_key(), kMouseLeftRelease);
  EXPECT_EQ(mouse_cell().row, 7);
  EXPECT_EQ(mouse_cell().col, 33);
  EXPECT_EQ(read_key(), kMouseRightRelease);
  EXPECT_EQ(mouse_cell().row, 2);
  EXPECT_EQ(read_key(), key::Esc);  // the middle button returns nothing
}

TEST_F(KeyReaderTest, BreakRunsTheHandler) {
  int breaks = 0;
  set_break_handler([&] { ++breaks; });
  dev.push_break();
  dev.push_key(key::Enter);
  EXPECT_EQ(read_key(), key::Enter);
  EXPECT_EQ(breaks, 1);
}

TEST_F(KeyReaderTest, YesNoAnswers) {
  struct Case {
    const char* what;
    // Each key has the scan code in the high byte and the character in the low one: 0x316E is n
    // (0x6E).
    std::vector<int> keys;
    char answer;
  } cases[] = {
      {"Enter takes the default", {key::Enter}, 'Y'},
      {"y then Enter", {0x1579, key::Enter}, 'Y'},
      {"N then Enter", {0x314E, key::Enter}, 'N'},
      {"Esc", {key::Esc}, 0},
      {"other character asks again", {0x1E61, key::Enter, 0x316E, key::Enter}, 'N'},
      {"Backspace erases", {0x316E, key::Backspace, key::Enter}, 'Y'},
      {"only one character", {0x316E, 0x1579, key::Enter}, 'N'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = open_window(11, 27, 13, 53, kBorderDouble, 0x04, 0x0F);
    w->move_to(0, 1);
    // The offered Y lands in column 1 + 22 = 23, and the backspace puts the cursor back on it.
    w->write("Exit to DOS? (Y or N) Y\b");
    for (int k : c.keys) dev.push_key(k);
    EXPECT_EQ(ask_yes_no(*w, 0, 23, 'Y'), c.answer);
    // An empty queue shows that the question read up to the final key and did not answer early.
    EXPECT_EQ(dev.pending(), 0u);
  }
}

// F1 pressed while a question waits records where the cursor is and whether it shows.
struct CursorSeen {
  bool visible = false;
  // Off-screen start values make the position checks fail if the handler never ran.
  int row = -1, col = -1;
};
// seen is held by reference, so it must last as long as the handler can run; a further call
// replaces the handler.
void watch_cursor(CursorSeen& seen) {
  set_hot_key(key::F1, [&seen] {
    seen = {screen().cursor_visible(), screen().cursor_row(), screen().cursor_col()};
  });
}

TEST_F(KeyReaderTest, OneCharacterQuestionShowsTheCursorOnTheAnswer) {
  screen().set_cursor_visible(false);
  auto w = open_window(11, 27, 13, 53, kBorderDouble, 0x04, 0x0F);
  w->move_to(0, 1);
  w->write("Exit to DOS? (Y or N) Y\b");
  CursorSeen seen;
  watch_cursor(seen);
  dev.push_keys({key::F1, key::Enter});
  EXPECT_EQ(ask_yes_no(*w, 0, 23, 'Y'), 'Y');
  EXPECT_TRUE(seen.visible);
  // The border takes one cell: inside row 0 is 11 + 1 = 12 and inside column 0 is 27 + 1 = 28.
  EXPECT_EQ(seen.row, 12);
  EXPECT_EQ(seen.col, 28 + 23);  // on the offered Y
  EXPECT_FALSE(screen().cursor_visible());  // hidden again, as it was
}

TEST_F(KeyReaderTest, YesNoAnswerEchoedAsAWord) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    char answer;
    const char* echo;
  } cases[] = {
      {"Enter takes the default", {key::Enter}, 'Y', "Yes"},
      {"n answers at once", {0x316E}, 'N', "No "},
      {"Y answers at once", {0x1559}, 'Y', "Yes"},
      {"other keys are ignored", {0x1E61, key::Left, 0x314E}, 'N', "No "},
      {"Esc gives no answer and echoes nothing", {key::Esc}, 0, "Y  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen().set_cursor_visible(false);
    auto w = open_window(10, 24, 15, 57, kBorderDouble, 0x04, 0x1F);
    w->print(2, 1, "BLUE background? (Y or N) Y");
    CursorSeen seen;
    watch_cursor(seen);
    dev.push_key(key::F1);
    for (int k : c.keys) dev.push_key(k);
    int presents = dev.presents();
    EXPECT_EQ(ask_yes_no_echo(*w, 2, 27, 'Y'), c.answer);
    EXPECT_EQ(w->text(2, 27, 3), c.echo);
    EXPECT_EQ(dev.pending(), 0u);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.row, 13);
    EXPECT_EQ(seen.col, 25 + 27);
    EXPECT_FALSE(screen().cursor_visible());
    // An answer reaches the display before the window can close over it.
    if (c.answer) {
      EXPECT_GT(dev.presents(), presents);
    }
  }
}

}  // namespace
}  // namespace mv::kit
