/*
 * Drives the loop on a headless device: a test queues keys, clicks or breaks, run() makes passes
 * until the script is used up, and the shared program state and the screen are then compared with
 * what is expected. A hook turns the end of the program into a ProgramEnded exception, so a test
 * can check the exit status and go on. The state, the hooks and the holiday tables are global, so
 * the fixture sets them up afresh for each test.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include "app/exit_command.h"
#include "app/key_table.h"
#include "app/program_testutil.h"
#include "calendar/holiday_table.h"
#include "calendar/month_view.h"
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/signals.h"

namespace mv::cal {
namespace {

using testing::ProgramEnded;

// The calendar on a headless device, showing `start`, with today fixed at 30 August 2020.
class MainLoopTest : public ::testing::Test {
 protected:
  // The order matters: the state is reset before its config is filled in, and the config and the
  // cell table are ready before show draws with them.
  void SetUp() override {
    ProgramState& st = state();
    st = ProgramState{};
    st.config = ConfigArea::defaults(Palette::colour);
    holiday_tables().clear();
    set_program_end_hook(&testing::throw_program_end);
    set_break_handler(&ctrl_break_handler);
    screen().clear(0x07);
    build_cell_table();
    show(Date{2020, 8, 30});
  }
  // The windows held by the global state are closed here, while the headless device still exists:
  // the fixture's members are destroyed only after TearDown.
  void TearDown() override {
    set_program_end_hook(nullptr);
    set_break_handler({});
    state().calendar_window.reset();
    state().mode_window.reset();
  }
  void show(Date d) {
    state().highlighted = d;
    // Dropping the window makes full_redraw start without the one left by an earlier show.
    state().calendar_window.reset();
    full_redraw();
  }
  // Runs loop passes until the script is used up.
  void run() {
    try {
      // Only the end of the script is caught; ProgramEnded passes through to the test that expects
      // it.
      for (;;) main_loop_pass();
    } catch (const HeadlessExhausted&) {
    }
  }
  ClockOverride clock_{[] { return DateTime{2020, 8, 30, 9, 5, 7}; }};
  HeadlessScope hs;
  // Refers into hs, so it has to be declared after it.
  HeadlessDevice& dev = hs.dev();
};

TEST_F(MainLoopTest, MovementKeysChangeTheDateAndRedraw) {
  show(Date{2024, 3, 1});
  dev.push_key(key::Left);
  run();
  // Left on the 1st leads to the 1st of the month before, not to 29 February.
  EXPECT_EQ(state().highlighted, (Date{2024, 2, 1}));
  EXPECT_EQ(screen().text(1, 2, 13), "February 2024");
  dev.push_keys({key::Down, key::Down, key::Right});
  run();
  // Each Down adds a week and Right a day: 1 + 7 + 7 + 1 = 16.
  EXPECT_EQ(state().highlighted, (Date{2024, 2, 16}));
  // The highlight moved within the month: the new cell is highlighted, the old one is not.
  int cell = cell_of_day(16);
  const CellPos& p = cell_table()[cell];
  EXPECT_EQ(screen().at(p.row + 2, p.col + 7).attr, state().config.attribute(ColorField::calendar_highlight));
  const CellPos& q = cell_table()[cell_of_day(15)];
  EXPECT_EQ(screen().at(q.row + 2, q.col + 7).attr, state().config.attribute(ColorField::calendar));
  dev.push_keys({key::CtrlEnd});
  run();
  EXPECT_EQ(state().highlighted, (Date{2024, 12, 31}));
  dev.push_keys({key::Home});
  run();
  // Home goes to today, which clock_ holds at 30 August 2020.
  EXPECT_EQ(state().highlighted, (Date{2020, 8, 30}));
  EXPECT_EQ(screen().text(1, 2, 11), "August 2020");
}

// A code has the scan code in its high byte and the character in its low byte. The letter X,
// 0x2D58, and Alt+X, 0x2D00, share scan code 0x2D and still belong to different commands.
TEST_F(MainLoopTest, KeyTableEntries) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {0x2E43, "Condense"},       {0x2E00, "Condense"},     {0x2D58, "Export"},
      {0x2D00, "Exit"},           {0x1265, "Exit"},         {0x1400, "Setup"},
      {0x1474, "Setup"},          {0x2166, "Find"},         {0x2100, "Find"},
      {0x1E41, "Alarm"},          {0x3153, "Range mode"},   {0x1579, "Copy mode"},
      {0x2308, "Fixed holiday"},  {0x2F16, "Variable holiday"}, {0x1F13, "Shell"},
      {0x2600, "Print calendar"}, {0x184F, "Phone list"},   {0x2004, "Delete"},
      {0x1709, "Import"},         {0x2247, "Go to date"},   {0x1910, "Print note"},
      {key::Enter, "Edit note"},  {key::Esc, "Main menu"},  {key::Slash, "Main menu"},
      {key::PgUp, "Previous month"}, {key::ShiftTab, "Previous year"},
  };
  for (const auto& c : cases) {
    const KeyEntry* e = find_key_entry(c.code);
    ASSERT_NE(e, nullptr) << std::hex << c.code;
    EXPECT_STREQ(e->name, c.name) << std::hex << c.code;
  }
  // Codes of no entry: Ctrl+C is not Condense, Alt+X is not Export, plain keys are ignored.
  for (int code : {0x2E03, 0x3B00, 0x0231, 0x4F00})
    EXPECT_EQ(find_key_entry(code), nullptr) << std::hex << code;
  EXPECT_FALSE(key_matches(*find_key_entry(0x2D78), 0x2D00));
  // Modes route Enter and Esc.
  state().copy_mode = true;
  EXPECT_STREQ(find_key_entry(key::Enter)->name, "Copy to day");
  EXPECT_STREQ(find_key_entry(key::Esc)->name, "End copy mode");
  // copy_mode is still set, so this shows which mode wins when both are on.
  state().range_mode = true;  // tested first
  EXPECT_STREQ(find_key_entry(key::Enter)->name, "Range step");
  EXPECT_STREQ(find_key_entry(key::Slash)->name, "End range mode");
}

TEST_F(MainLoopTest, EveryEntryIsOneCommandWithDistinctCodes) {
  // No exact code is claimed by two entries of the same route (which would hide one).
  auto table = key_table();
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      // Entries with different flags may share a code: Enter belongs to Range step, Copy to day
      // and Edit note, and the mode decides between them.
      if (table[i].flags != table[j].flags) continue;
      for (int c : table[i].codes) {
        if (c != 0) {
          EXPECT_FALSE(key_matches(table[j], c)) << table[i].name << " / " << table[j].name;
        }
      }
    }
}

TEST_F(MainLoopTest, EndRangeModeClosesItsPrompt) {
  state().range_mode = true;
  state().range_waiting_for_start = true;
  state().mode_window = kit::open_window(3, 11, 5, 64, kit::kBorderDouble, 0x06, 0x70);
  // 48 is also the category of raNge in the main menu; ending the mode has to bring back 1.
  kit::set_help_category(48);
  dev.push_key(key::Esc);
  run();
  EXPECT_FALSE(state().range_mode);
  EXPECT_FALSE(state().range_waiting_for_start);
  EXPECT_EQ(state().mode_window, nullptr);
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(MainLoopTest, AModePromptOnTheWeekdayRowsStaysInView) {
  state().range_mode = true;
  state().mode_window = kit::open_window(3, 11, 5, 64, kit::kBorderDouble, 0x06, 0x70);
  state().mode_window->print(0, 0, " Highlight the start date");
  dev.push_keys({key::Right, key::Left});
  run();
  // The window's corner is at (3, 11) and its border takes one cell, so its inner cell (0, 0) is
  // screen cell (4, 12).
  EXPECT_EQ(screen().text(4, 12, 25), " Highlight the start date");
  EXPECT_EQ(screen().at(3, 11).ch, 0xC9);
  state().mode_window.reset();
  state().range_mode = false;
  // No input is left, but a pass repaints the weekday header before it reads, and that brings the
  // covered row back.
  run();
  EXPECT_EQ(screen().text(3, 1, 12), "\xB3  Sunday  \xB3");
}

TEST_F(MainLoopTest, MouseSelectsADay) {
  // Each click runs alone: a selected day goes on as Enter, and whatever Enter opens reads
  // its keys from the same script.
  struct Case {
    const char* what;
    int row, col;
    MouseButton button;
    int day;  // highlighted afterwards
  };
  const CellPos& p12 = cell_table()[cell_of_day(12)];
  // August 2020 starts on a Saturday, so day d belongs at index d + 5 of the Sunday-first table.
  // The 23rd is at 28; the 30th would be at 35, past the five weeks, and shares the cell of the
  // 23rd.
  const CellPos& shared = cell_table()[28];
  const Case cases[] = {
      {"a day", p12.row + 1, p12.col + 3, MouseButton::left, 12},
      {"an empty cell", cell_table()[0].row, cell_table()[0].col, MouseButton::left, 1},
      {"the header", 0, 40, MouseButton::left, 1},
      {"a right click", p12.row, p12.col, MouseButton::right, 1},
      {"a shared cell: the earlier day", shared.row + 2, shared.col + 2, MouseButton::left, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the 1st, so finding day 1 afterwards means that nothing was selected.
    show(Date{2020, 8, 1});
    dev.push_click(c.row, c.col, c.button);
    run();
    EXPECT_EQ(state().highlighted, (Date{2020, 8, c.day}));
  }
}

TEST_F(MainLoopTest, ExitAsksFromTheCalendar) {
  // N and Esc stay; Esc clears the menu-active flag.
  dev.push_keys({key::AltX, 0x314E, key::Enter});
  run();
  EXPECT_NE(state().calendar_window, nullptr);
  // Set by hand, so that the check below shows Esc clearing it.
  state().menu_active = true;
  std::vector<Cell> before = screen().save();
  dev.push_keys({key::AltX, key::Esc});
  run();
  EXPECT_FALSE(state().menu_active);
  EXPECT_EQ(screen().save(), before);  // the question's window is gone without a trace
  // Y with Enter ends with status 0, the screen cleared and the cursor shown.
  dev.push_keys({key::AltX, 0x1579, key::Enter});
  try {
    run();
    FAIL() << "the program did not end";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().cursor_row(), 23);
  EXPECT_EQ(screen().text(0, 0, 80), std::string(80, ' '));
  EXPECT_GE(dev.suspends(), 1);
}

TEST_F(MainLoopTest, ExitTextAndDefault) {
  dev.push_key(key::AltX);
  // Look at the question before answering it with Enter on the offered Y.
  kit::set_idle([] {});
  struct Seen : std::exception {};
  bool looked = false;
  // F12 serves as a probe: its handler runs while the question waits for an answer, and looked
  // proves that it ran.
  kit::set_hot_key(key::F12, [&] {
    EXPECT_EQ(screen().text(12, 29, 23), "Exit to DOS? (Y or N) Y");
    // The 23 characters start at column 29, so the offered Y, the last one, is at 29 + 22 = 51.
    EXPECT_EQ(screen().cursor_col(), 51);
    looked = true;
  });
  dev.push_keys({key::F12, key::Enter});
  EXPECT_THROW(run(), ProgramEnded);
  EXPECT_TRUE(looked);
  // The handler captures looked by reference, so it must be removed before this test returns.
  kit::set_hot_key(key::F12, {});
  kit::set_idle({});
}

TEST_F(MainLoopTest, ExitFromTheMenuAsksNothing) {
  state().in_calendar = false;
  try {
    // No key is queued, so a question here would run out of input instead of ending with
    // ProgramEnded.
    exit_command();
    FAIL();
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(MainLoopTest, CtrlBreakEndsTheProgram) {
  dev.push_break();
  try {
    run();
    FAIL();
  } catch (const ProgramEnded& e) {
    // The break handler ends with status 1, where the Exit command ends with 0.
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_TRUE(screen().cursor_visible());
}

}  // namespace
}  // namespace mv::cal
