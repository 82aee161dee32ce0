// The main menu over a calendar on a real database: its screen, its keys and what it runs.
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "app/critical_error_window.h"
#include "app/key_table.h"
#include "app/program_testutil.h"
#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/key_reader.h"
#include "kit/menu.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

class MainMenu : public testing::CalendarTest {};

TEST_F(MainMenu, TheTableNamesCommandsAndDistinctHotLetters) {
  std::set<char> letters;
  for (const MainMenuItem& it : main_menu_items()) {
    SCOPED_TRACE(it.text);
    EXPECT_NE(key_entry_named(it.command), nullptr);
    kit::MenuItem mi;
    mi.text = it.text;
    EXPECT_TRUE(letters.insert(kit::hot_letter(mi)).second);
  }
  EXPECT_EQ(letters, (std::set<char>{'A', 'F', 'P', 'X', 'I', 'D', 'C', 'N', 'S', 'E', 'O', 'H',
                                     'V', 'T', 'L', 'Y'}));
}

TEST_F(MainMenu, ScreenStartsOnExit) {
  const ConfigArea& c = state().config;
  const std::uint8_t menu = c.attribute(ColorField::menu);
  keys({key::Esc});
  look([&] {
    ProgramState& st = state();
    EXPECT_FALSE(st.in_calendar);
    EXPECT_TRUE(st.menu_active);
    EXPECT_EQ(kit::help_category(), 12);  // the bar's item: Exit
    // Items at their places (screen column = menu column + 1), hot letters in their colour.
    for (const MainMenuItem& it : main_menu_items()) {
      SCOPED_TRACE(it.text);
      const std::string text = it.text;
      EXPECT_EQ(screen().text(it.row, it.col + 1, static_cast<int>(text.size())), text);
    }
    EXPECT_EQ(screen().at(0, 2).attr, c.menu_hotkey_attribute());  // "A" of Alarm
    EXPECT_EQ(screen().at(0, 3).attr, menu);
    EXPECT_EQ(screen().at(1, 5).attr, c.menu_hotkey_attribute());  // "O" of phOne list
    // The bar on Exit, in the menu colour reversed, and its description on row 2.
    const std::uint8_t bar = c.color(ColorField::menu).reversed().attribute();
    for (int col = 73; col < 77; ++col) EXPECT_EQ(screen().at(0, col).attr, bar);
    EXPECT_EQ(screen().text(2, 1, 57), "                     Terminate MORVANDA and return to DOS");
    EXPECT_EQ(screen().at(2, 40).attr, c.attribute(ColorField::menu_description));
    // The clock stands still: a tick draws nothing over the second row.
    const std::string row1 = screen().text(1, 0, 80);
    clock_invalidate();
    clock_tick();
    EXPECT_EQ(screen().text(1, 0, 80), row1);
  });
  // Right moves the bar to "phOne list" (wrapping to the second row), Left back to Exit.
  keys({key::Right});
  look([] {
    EXPECT_EQ(kit::help_category(), 10);
    EXPECT_EQ(screen().text(2, 1, 54), "                       View or edit the telephone list");
  });
  keys({key::Left, key::Esc});
  run();
  // Esc: the flags and the help category as before.
  EXPECT_FALSE(state().menu_active);
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(MainMenu, EscLeavesTheCalendarAsItWas) {
  run();  // one pass draws the header rows as the loop keeps them
  std::vector<Cell> before = screen().save();
  keys({key::Esc, key::Esc});
  run();
  EXPECT_EQ(screen().save(), before);
  keys({key::Slash, kMouseRightRelease});  // / opens it as well; a right click leaves
  dev().push_click(2, 40, MouseButton::left);  // (the description row is no item)
  run();
  EXPECT_FALSE(state().menu_active);
}

TEST_F(MainMenu, DeleteFromTheMenuAsksNothing) {
  add_note(state().highlighted, "gone");
  keys({key::Esc, 0x2064 /* d */});
  run();
  EXPECT_FALSE(has_note(state().highlighted));
  EXPECT_EQ(dev().pending(), 0u);
}

TEST_F(MainMenu, ExitFromTheMenuEndsAtOnce) {
  keys({key::Esc, 0x1265 /* e */});
  EXPECT_EQ(run(), 0);
  // Enter on the bar, which starts on Exit, does the same.
  state().calendar_window.reset();
  show(Date{2020, 8, 30});
  keys({key::Esc, key::Enter});
  EXPECT_EQ(run(), 0);
}

TEST_F(MainMenu, ClickOnAnItemChoosesIt) {
  // "raNge" at menu column 57: screen column 58.
  keys({key::Esc});
  dev().push_click(0, 59, MouseButton::left);
  run();
  EXPECT_TRUE(state().range_mode);
  EXPECT_EQ(kit::help_category(), 48);  // kept until range mode ends
  keys({key::Esc});
  run();
  EXPECT_FALSE(state().range_mode);
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(MainMenu, EveryItemReachesItsCommandAndEscLeavesIt) {
  // Each item but Exit, chosen by its hot letter and left with Esc wherever it stops: the
  // program goes on, with no window of the command left open and no mode on.
  for (const MainMenuItem& it : main_menu_items()) {
    const KeyEntry* e = key_entry_named(it.command);
    ASSERT_NE(e, nullptr) << it.text;
    EXPECT_NE(e->run, nullptr) << it.text << " reaches no command";
    if (std::string(it.command) == "Exit") continue;
    SCOPED_TRACE(it.text);
    kit::MenuItem mi;
    mi.text = it.text;
    keys({key::Esc, kit::hot_letter(mi) | 0x20});
    for (int i = 0; i < 6; ++i) keys({key::Esc});
    keys({key::Esc});  // the last one opens the menu again, and the input ends there
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(state().mode_window, nullptr);
    EXPECT_FALSE(state().range_mode);
    EXPECT_FALSE(state().copy_mode);
    EXPECT_EQ(kit::Window::active(), state().calendar_window.get());
  }
}

TEST_F(MainMenu, F1InACommandsDialogShowsTheCommandsHelp) {
  // A note to delete and print, a printer whose writes fail (a critical error), the real
  // Abort or Retry window.
  ASSERT_EQ(write_note(database(state()), date_text(state().highlighted), "note"), 1);
  setenv("MORVANDA_PRINTER", "/dev/full", 1);
  const CriticalHandler old = set_critical_handler(&ask_abort_or_retry);
  const int kA = 0x1E61, kN = 0x314E;
  struct Case {
    const char* what;
    std::vector<int> to_dialog;  // the keys that open the dialog
    int help;                    // the category current while it waits
    std::vector<int> out;        // the keys that leave it
  };
  const Case cases[] = {
      {"D: the delete question", {0x2064}, 8, {key::Esc}},
      {"Alt+X: the exit question", {0x2D00}, 12, {kN, key::Enter}},
      {"I: the import file name", {0x1769}, 7, {key::Esc}},
      {"P: a printer error", {0x1970}, 4, {kA}},
      {"L: a printer error", {0x266C}, 24, {kA}},
      {"menu Import: the file name", {key::Esc, 0x1769}, 7, {key::Esc}},
      {"menu Prtnote: a printer error", {key::Esc, 0x1970}, 4, {kA}},
      {"menu prtcaL: a printer error", {key::Esc, 0x266C}, 24, {kA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k : c.to_dialog) keys({k});
    int seen = -1;
    look([&seen] { seen = kit::help_category(); });
    for (int k : c.out) keys({k});
    run();
    EXPECT_EQ(seen, c.help);
    EXPECT_EQ(kit::help_category(), 1) << "the calendar's category afterwards";
    EXPECT_EQ(dev().pending(), 0u);
  }
  set_critical_handler(old);
}

}  // namespace
}  // namespace mv::cal
