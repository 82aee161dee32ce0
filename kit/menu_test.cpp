/*
 * Runs menus against a headless device: a case queues its keys or clicks, calls run_menu(), and
 * then checks the result, the screen cells or the help category. Several cases share a two-row
 * menu in a borderless window whose inside column 0 is screen column 1, so expected screen columns
 * are one more than the item's own. The tags of that menu are its hot letters, which lets an
 * expectation name the item it wants.
 */
#include "kit/menu.h"

#include <gtest/gtest.h>

#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace mv::kit {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb_flush();
    screen().clear(0x07);
    // The help category outlives a test, so it is set to a known 1 here; the check that a menu
    // restores it depends on that value.
    set_help_category(1);
  }
  void TearDown() override { kb_flush(); }
  HeadlessScope hs;
  HeadlessDevice& dev() { return hs.dev(); }
};

// The main menu's layout: two rows of items over a description line.
MenuSpec two_row_menu() {
  MenuSpec m;
  m.items = {
      {0, 1, "Alarm", 0, 'A', 2, "Set alarm", true},
      {0, 8, "Find", 0, 'F', 3, "Find a text string", true},
      {0, 14, "Prtnote", 0, 'P', 4, "Send today's notes to the printer", true},
      {0, 72, "Exit", 0, 'E', 12, "Terminate", true},
      {1, 2, "phOne list", 0, 'O', 10, "View or edit the telephone list", true},
      {1, 14, "fixed Holiday", 0, 'H', 16, "Fixed", true},
      {1, 72, "copY", 0, 'Y', 47, "Copy note to other days", true},
  };
  m.item_attr = 0x30;
  m.hot_attr = 0x3E;
  m.bar_attr = 0x03;
  m.description_row = 2;
  m.description_attr = 0x3F;
  return m;
}

WindowSpec bar_window() { return WindowSpec{0, 1, 2, 78, kBorderNone, 0x30, 0x30, "", 0, false}; }

TEST_F(MenuTest, HotLettersFollowTheFirstCapitalOrTheFirstCharacter) {
  struct Case {
    const char* text;
    char hot;
    char letter;
    int pos;
  } cases[] = {
      {"phOne list", 0, 'O', 2}, {"eXport", 0, 'X', 1},  {" Day of week", 0, 'D', 1},
      {"tHu", 0, 'H', 1},        {"1st", 0, '1', 0},     {"  ", 0, 0, -1},
      {"Sep", 0, 'S', 0},        {"3rd", '3', '3', 0},   {"seTup", 't', 'T', 2},
  };
  // In "seTup" the explicit t matches the T at index 2 although the cases differ; the blank text
  // gives letter 0 and position -1.
  for (const Case& c : cases) {
    MenuItem it;
    it.text = c.text;
    it.hot = c.hot;
    EXPECT_EQ(hot_letter(it), c.letter) << c.text;
    EXPECT_EQ(hot_position(it), c.pos) << c.text;
  }
}

TEST_F(MenuTest, DrawsItemsHotLettersBarAndDescription) {
  Window w(bar_window());
  MenuSpec m = two_row_menu();
  // Item 4, at inside (1, 2), fills screen columns 3 to 12 with its 10 characters.
  draw_menu(w, m, 4);
  // "Alarm" off the bar: item colour with the hot letter in its own colour.
  EXPECT_EQ(screen().at(0, 2), (Cell{'A', 0x3E}));
  EXPECT_EQ(screen().at(0, 3), (Cell{'l', 0x30}));
  // "phOne list" under the bar: all of it in the bar colour.
  EXPECT_EQ(screen().text(1, 3, 10), "phOne list");
  for (int c = 3; c < 13; ++c) EXPECT_EQ(screen().at(1, c).attr, 0x03);
  EXPECT_EQ(screen().text(2, 1, 31), "View or edit the telephone list");
  EXPECT_EQ(screen().at(2, 1).attr, 0x3F);
  // A new description blanks the rest of the longer old one.
  draw_menu(w, m, 0);
  EXPECT_EQ(screen().text(2, 1, 31), "Set alarm                      ");
}

TEST_F(MenuTest, HotLetterChoosesAtOnceInEitherCaseAndWithAlt) {
  struct Case {
    int key;
    int tag;
  } cases[] = {{0x186F, 'O'}, {0x184F, 'O'}, {key::AltH, 'H'}, {0x1579, 'Y'}, {0x2166, 'F'}};
  // The bar starts on Exit, whose tag is not expected in this table, so a match proves that the
  // key chose the item.
  for (const Case& c : cases) {
    Window w(bar_window());
    dev().push_key(c.key);
    MenuResult r = run_menu(w, two_row_menu(), 3);
    ASSERT_TRUE(r.chosen());
    EXPECT_EQ(r.tag, c.tag);
    EXPECT_EQ(r.key, c.key);
  }
}

TEST_F(MenuTest, ArrowKeysMoveOverBothRows) {
  struct Case {
    std::initializer_list<int> keys;
    int start;
    int tag;
  } cases[] = {
      {{key::Right, key::Enter}, 3, 'O'},           // Exit -> next in list order
      {{key::Left, key::Enter}, 0, 'Y'},            // wraps to the last item
      {{key::Down, key::Enter}, 3, 'Y'},            // Exit is above copY
      {{key::Down, key::Enter}, 0, 'O'},            // Alarm: nearest below is phOne list
      {{key::Up, key::Enter}, 5, 'P'},              // fixed Holiday: Prtnote is straight above
      {{key::Down, key::Down, key::Enter}, 1, 'A'}, // rows wrap; nearest column wins
      {{key::Home, key::Enter}, 4, 'A'},
      {{key::End, key::Enter}, 0, 'Y'},
  };
  // In the two-Down case Find, at column 8, lies 6 columns from both phOne list (2) and fixed
  // Holiday (14); the earlier one in the list wins, and the second Down wraps to row 0, where
  // Alarm is 1 column away.
  for (const Case& c : cases) {
    Window w(bar_window());
    dev().push_keys(c.keys);
    MenuResult r = run_menu(w, two_row_menu(), c.start);
    ASSERT_TRUE(r.chosen());
    EXPECT_EQ(r.tag, c.tag) << "start " << c.start;
    EXPECT_EQ(r.key, key::Enter);
  }
}

TEST_F(MenuTest, OneColumnListMovesWithUpAndDownAndKeepsAFixedBarWidth) {
  MenuSpec m;
  const char* texts[] = {" Day of week", " which One", " which Month", " holiday Name", " Accept"};
  for (int i = 0; i < 5; ++i) m.items.push_back({i, 0, texts[i], 0, i + 1, 16, "", true});
  m.bar_width = 14;
  m.bar_attr = 0x03;
  m.item_attr = 0x30;
  Window w(WindowSpec{10, 32, 16, 47, kBorderNone, 0x34, 0x30, "", 0, false});
  dev().push_keys({key::Down, key::Down, key::Up, key::Enter});
  // The bar goes 0, 1, 2, 1, so the second item is chosen, with tag 1 + 1 = 2, on screen row 10 +
  // 1 = 11.
  MenuResult r = run_menu(w, m, 0);
  EXPECT_EQ(r.tag, 2);
  // The bar covers 14 cells of the chosen item.
  for (int c = 0; c < 14; ++c) EXPECT_EQ(screen().at(11, 32 + c).attr, 0x03) << c;
  // A Down put into the keyboard buffer moves the bar on by itself (the dialog's step).
  dev().push_keys({key::Down, key::Enter});
  r = run_menu(w, m, 4);
  EXPECT_EQ(r.tag, 1);  // wraps from Accept to the first item
}

TEST_F(MenuTest, EscRightClickAndExitKeysLeaveWithoutAChoice) {
  struct Case {
    std::initializer_list<int> keys;
    int key;
  } cases[] = {{{key::Esc}, key::Esc},
               {{key::Right, kMouseRightRelease}, kMouseRightRelease},
               {{key::PgDn}, key::PgDn}};
  for (const Case& c : cases) {
    Window w(bar_window());
    MenuSpec m = two_row_menu();
    m.exit_keys = {key::PgDn, key::PgUp};
    for (int k : c.keys) {
      // A mouse release is not a key event, so the right click is queued as a click and comes back
      // from the reader as this code.
      if (k == kMouseRightRelease) {
        dev().push_click(5, 5, MouseButton::right);
      } else {
        dev().push_key(k);
      }
    }
    MenuResult r = run_menu(w, m, 0);
    EXPECT_FALSE(r.chosen());
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.tag, 0);
  }
}

TEST_F(MenuTest, LeftClickOnAnItemChoosesItElsewhereIsIgnored) {
  Window w(bar_window());
  dev().push_click(20, 5);  // outside the menu
  dev().push_click(1, 16);  // inside "fixed Holiday" (screen column 15..27)
  // The ignored click must leave the menu waiting: with the bar on Alarm, H can come only from the
  // second click.
  MenuResult r = run_menu(w, two_row_menu(), 0);
  ASSERT_TRUE(r.chosen());
  EXPECT_EQ(r.tag, 'H');
  EXPECT_EQ(r.key, kMouseLeftRelease);
}

TEST_F(MenuTest, BarPassesOverItemsThatCannotBeSelected) {
  Window w(bar_window());
  MenuSpec m = two_row_menu();
  m.items[1].selectable = false;
  m.disabled_attr = 0x07;
  dev().push_keys({key::Right, 0x2166 /* f: the hot letter of the disabled item */, key::Enter});
  // Right skips Find and lands on Prtnote; f then matches no selectable item and is dropped, so
  // Enter takes Prtnote.
  MenuResult r = run_menu(w, m, 0);
  EXPECT_EQ(r.tag, 'P');
  EXPECT_EQ(screen().at(0, 9).attr, 0x07);
}

TEST_F(MenuTest, HelpCategoryFollowsTheBarAndIsRestored) {
  Window w(bar_window());
  std::vector<int> seen;
  set_hot_key(key::F1, [&] { seen.push_back(help_category()); });
  dev().push_keys({key::F1, key::Right, key::F1, key::Esc});
  run_menu(w, two_row_menu(), 3);
  // seen is local and held by reference, and this fixture does not remove hot keys.
  set_hot_key(key::F1, nullptr);
  // 12 belongs to Exit, where the bar starts, and 10 to phOne list, the next in list order.
  EXPECT_EQ(seen, (std::vector<int>{12, 10}));
  EXPECT_EQ(help_category(), 1);
}

TEST_F(MenuTest, IdleRoutineRunsWhileTheMenuWaits) {
  Window w(bar_window());
  int ticks = 0;
  set_idle([&] { ++ticks; });
  dev().set_idle_waits(3);
  EXPECT_THROW(run_menu(w, two_row_menu(), 0), HeadlessExhausted);
  set_idle(nullptr);
  EXPECT_GE(ticks, 3);
}

TEST_F(MenuTest, OpensAndClosesItsOwnWindow) {
  // Printed before the menu opens, on a row its window covers, so the checks at the end show that
  // closing restores the cells.
  screen().print(7, 10, "underneath", 0x1F);
  MenuSpec m;
  m.items = {{0, 0, "Sun", 0, 1, 0, "", true}, {0, 5, "Mon", 0, 2, 0, "", true}};
  dev().push_key(0x326D);  // m
  MenuResult r = run_menu(WindowSpec{6, 9, 8, 30, kBorderNone, 0x04, 0x30, "", 0, false}, m);
  EXPECT_EQ(r.tag, 2);
  EXPECT_EQ(screen().text(7, 10, 10), "underneath");
  EXPECT_EQ(screen().at(7, 10).attr, 0x1F);
}

TEST_F(MenuTest, MenuWithoutSelectableItemsReturnsAtOnce) {
  Window w(bar_window());
  MenuSpec m;
  m.items = {{0, 0, "Off", 0, 1, 0, "", false}};
  // Nothing is queued: the call has to return before reading a key, and key 0 tells this from
  // leaving with Esc.
  MenuResult r = run_menu(w, m, 0);
  EXPECT_FALSE(r.chosen());
  EXPECT_EQ(r.key, 0);
  EXPECT_FALSE(run_menu(w, MenuSpec{}, 0).chosen());
}

}  // namespace
}  // namespace mv::kit
