// Delete, Go to date and range selection on a real database, driven through the main loop.
#include "app/day_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/program_testutil.h"
#include "calendar/calendar_db.h"
#include "calendar/modes.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "transfer/note_export.h"

namespace mv::cal {
namespace {

constexpr int kKeyD = 0x2064, kKeyG = 0x2267, kKeyN = 0x316E;
constexpr int kY = 0x1579, kN = 0x314E, kE = 0x1265, kP = 0x1970;

int digit_key(char c) { return ((c == '0' ? 0x0B : c - '0' + 1) << 8) | c; }

class DayCommands : public testing::CalendarTest {
 protected:
  const Date day_{2020, 8, 12};
  void SetUp() override {
    CalendarTest::SetUp();
    add_note(day_, "a note to delete");
    show(day_);
  }
  Cell mark() const {
    const CellPos p = cell_table()[cell_of_day(day_.day)];
    return screen().at(p.row + 2, p.col + 1);
  }
  void type(const std::string& digits) {
    for (char c : digits) dev().push_key(digit_key(c));
  }
  // From day_, G and the digits typed into the date, then Enter.
  void go_to(const std::string& digits) {
    show(day_);
    keys({kKeyG});
    type(digits);
    keys({key::Enter});
  }
};

TEST_F(DayCommands, DeleteFromTheCalendarAsksFirst) {
  ASSERT_EQ(mark().ch, 13);
  keys({kKeyD});
  look([] { EXPECT_EQ(screen().text(11, 20, 42), "Delete highlighted day's notes? (Y or N) Y"); });
  keys({kN, key::Enter});  // N keeps the note and its mark
  run();
  EXPECT_TRUE(has_note(day_));
  EXPECT_EQ(mark().ch, 13);

  state().menu_active = true;
  keys({kKeyD, key::Esc});  // Esc keeps it too, and clears the menu-active flag
  run();
  EXPECT_TRUE(has_note(day_));
  EXPECT_FALSE(state().menu_active);

  keys({kKeyD, 0x1E61 /* a: asks again */, key::Enter, kY, key::Enter});
  run();
  EXPECT_FALSE(has_note(day_));
  EXPECT_EQ(mark().ch, ' ');
  EXPECT_FALSE(cell_has_note(cell_of_day(day_.day)));
  EXPECT_EQ(dev().pending(), 0u);
}

TEST_F(DayCommands, DeleteBlanksTheMarkInTheHighlightedCellsColour) {
  // A highlight colour other than the default (black on light grey, 70h).
  for (ColorPair highlight : {ColorPair{1, 14}, ColorPair{7, 0}, ColorPair{4, 15}}) {
    SCOPED_TRACE(int(highlight.attribute()));
    add_note(day_, "a note to delete");
    state().config.set_color(ColorField::calendar_highlight, highlight);
    show(day_);
    const CellPos p = cell_table()[cell_of_day(day_.day)];
    const std::uint8_t cell_attr = screen().at(p.row + 2, p.col + 2).attr;
    ASSERT_EQ(cell_attr, highlight.attribute());
    keys({kKeyD, kY, key::Enter});
    run();
    ASSERT_FALSE(has_note(day_));
    EXPECT_EQ(mark().ch, ' ');
    EXPECT_EQ(mark().attr, cell_attr);
  }
}

TEST_F(DayCommands, DeleteWithEnterTakesTheOfferedYes) {
  keys({kKeyD, key::Enter});
  run();
  EXPECT_FALSE(has_note(day_));
}

TEST_F(DayCommands, DeleteFromTheMenuAsksNothing) {
  state().in_calendar = false;
  delete_note();
  EXPECT_FALSE(has_note(day_));
  EXPECT_EQ(mark().ch, ' ');
}

TEST_F(DayCommands, DeleteOnADayWithoutNoteAsksNothing) {
  show(Date{2020, 8, 13});
  std::vector<Cell> before = screen().save();
  state().in_calendar = true;
  delete_note();
  EXPECT_EQ(screen().save(), before);
  EXPECT_TRUE(has_note(day_));
}

TEST_F(DayCommands, DeleteWithoutDatabaseSaysSo) {
  testing::close_database(state());
  look([] { EXPECT_NE(screen().text(11, 25, 30).find("No database"), std::string::npos); });
  keys({key::Enter});
  state().in_calendar = true;
  delete_note();
  EXPECT_EQ(dev().pending(), 0u);
}

TEST_F(DayCommands, DeleteThatCannotWriteSaysSoAndLosesNothing) {
  FaultFileSystem faults(posix_file_system());
  std::string said;
  {
    FileSystemOverride o(faults);
    testing::close_database(state());
    open_database(state());
    ASSERT_NE(state().db, nullptr);
    faults.fail_at(faults.transfers() + 1, true);
    state().in_calendar = false;
    look([&] { said = screen().text(11, 25, 30) + screen().text(12, 25, 30); });
    keys({key::Enter});
    delete_note();
    EXPECT_EQ(dev().pending(), 0u);
    faults.clear_faults();
    testing::close_database(state());
  }
  ASSERT_FALSE(said.empty());
  open_database(state());
  ASSERT_NE(state().db, nullptr);
  EXPECT_TRUE(index_agrees(database(state())));
  // A delete that says it did not happen left the note where it was.
  if (said.find("Note not deleted") != std::string::npos) {
    EXPECT_TRUE(has_note(day_)) << said;
  } else {
    // The message's two lines joined, the padding between them dropped.
    std::string flat;
    for (char c : said)
      if (c != ' ' || (!flat.empty() && flat.back() != ' ')) flat += c;
    EXPECT_NE(flat.find("could not be written"), std::string::npos) << said;
  }
}

TEST_F(DayCommands, GoToDate) {
  struct Case {
    const char* typed;  // mmddyyyy, then Enter
    Date want;
  };
  const Case cases[] = {
      {"02292024", {2024, 2, 29}},
      {"07040092", {1992, 7, 4}},
      {"12311999", {1999, 12, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    go_to(c.typed);
    run();
    EXPECT_EQ(state().highlighted, c.want);
    EXPECT_EQ(screen().text(1, 2, 4), std::string(kMonthNames[c.want.month]).substr(0, 4));
  }
}

TEST_F(DayCommands, GoToDateKeepsAModePromptOnTopOfTheNewMonth) {
  // The copy and range prompts cover rows 3-5; the new month is drawn beneath them, and
  // closing the prompt later shows that month, not pieces of the old one.
  state().mode_window = kit::open_window(3, 11, 5, 64, kit::kBorderDouble, 0x06, 0x70);
  state().mode_window->print(0, 0, " Highlight the target date");
  keys({kKeyG});
  type("03011992");
  keys({key::Enter});
  run();
  ASSERT_EQ(state().highlighted, (Date{1992, 3, 1}));
  EXPECT_EQ(screen().at(3, 11).ch, 0xC9);
  EXPECT_EQ(screen().text(4, 12, 26), " Highlight the target date");
  state().mode_window.reset();
  const std::vector<Cell> after_close = screen().save();
  show(Date{1992, 3, 1});
  EXPECT_EQ(after_close, screen().save());
}

TEST_F(DayCommands, GoToAnImpossibleDateAsksAgain) {
  for (const char* bad : {"02292023", "13011992", "00101992", "04311992"}) {
    SCOPED_TRACE(bad);
    show(day_);
    kit::set_help_category(5);
    keys({kKeyG});
    type(bad);
    // The field is read again: the window stays, and Home and a good date go on from there.
    look([] { EXPECT_EQ(screen().text(7, 25, 16), "Enter New Date: "); });
    keys({key::Enter, key::Home});
    type("03011992");
    keys({key::Enter});
    run();
    EXPECT_EQ(state().highlighted, (Date{1992, 3, 1}));
    EXPECT_EQ(kit::help_category(), 5);
  }
}

TEST_F(DayCommands, GoToAnImpossibleDateSaysWhyAndKeepsTheField) {
  struct Case {
    const char* typed;  // digits typed into the field, then Enter
    const char* shown;  // the field's date as it stays
  };
  const Case cases[] = {
      {"02312026", "02/31/2026"},
      {"00000000", "00/00/0000"},
      {"02292023", "02/29/2023"},
      {"1225", "12/25/    "},  // a year left blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    go_to(c.typed);
    const std::string shown = c.shown;
    look([&shown] {
      // The window's inside is rows 6-7, columns 25-53: the reason above the field.
      EXPECT_EQ(screen().text(6, 25, 29), ("No such date: " + shown + "     ").substr(0, 29));
      EXPECT_EQ(screen().text(7, 25, 27), "Enter New Date:  " + shown);
    });
    keys({key::Esc});
    run();
    EXPECT_EQ(state().highlighted, day_);
    EXPECT_EQ(dev().pending(), 0u);
  }
}

TEST_F(DayCommands, GoToDateEscKeepsTheDate) {
  std::vector<Cell> before = screen().save();
  keys({kKeyG});
  look([] { EXPECT_EQ(screen().text(5, 29, 20), "Format is mm/dd/yyyy"); });
  type("0101");
  keys({key::Esc});
  run();
  EXPECT_EQ(state().highlighted, day_);
  EXPECT_EQ(screen().save(), before);
}

TEST_F(DayCommands, RangeChosenBackwardsRunsForwards) {
  static std::int32_t seen_start, seen_end;
  static char seen_action;
  static bool in_mode;
  set_range_run([] {
    seen_start = state().range_start;
    seen_end = state().range_end;
    seen_action = state().range_action;
    in_mode = state().range_mode;
    end_range_mode();
  });
  show(Date{2020, 8, 20});
  kit::set_help_category(1);
  keys({kKeyN});
  look([] {
    EXPECT_EQ(screen().text(4, 12, 49), " Highlight the start date and press the ENTER key");
    EXPECT_EQ(kit::help_category(), 48);
  });
  keys({key::Enter});
  look([] { EXPECT_EQ(screen().text(21, 12, 47), " Highlight the end date and press the ENTER key"); });
  keys({key::Up});  // the 13th
  keys({key::Left, key::Left, key::Left, key::Enter});
  look([] { EXPECT_EQ(screen().text(12, 24, 29), " Export or Print notes (E/P) "); });
  keys({0x2D78 /* x: refused */, kP});
  run();
  set_range_run(nullptr);
  EXPECT_EQ(seen_start, day_number(Date{2020, 8, 10}));
  EXPECT_EQ(seen_end, day_number(Date{2020, 8, 20}));
  EXPECT_EQ(seen_action, 'P');
  EXPECT_TRUE(in_mode);
  EXPECT_FALSE(state().range_mode);
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(DayCommands, RangeEndsWithoutARunAndWithEsc) {
  // Without a run the answer ends range mode, nothing written; Esc at the question answers 0.
  for (int answer : {kE, int(key::Esc)}) {
    keys({kKeyN, key::Enter, key::Right, key::Enter, answer});
    run();
    EXPECT_FALSE(state().range_mode);
    // Nothing of the range is left for a later export to run again.
    EXPECT_EQ(state().range_action, 0);
    EXPECT_EQ(state().range_end, 0);
    EXPECT_FALSE(state().range_run_due);
    EXPECT_EQ(state().mode_window, nullptr);
  }
  // Esc while waiting for the start or the end ends the mode as well.
  for (std::initializer_list<int> ks :
       {std::initializer_list<int>{kKeyN, key::Esc}, {kKeyN, key::Enter, key::Slash}}) {
    keys(ks);
    run();
    EXPECT_FALSE(state().range_mode);
    EXPECT_EQ(state().mode_window, nullptr);
  }
  EXPECT_TRUE(has_note(day_));
}

TEST_F(DayCommands, XWhileChoosingARangeExportsTheDayAndNeverRunsAnOldRange) {
  set_range_run(&transfer::exportnote);
  const std::string exp = dir_.path() + "/08122020.EXP";
  // A range run of the 12th and 13th, exported; its file is then removed.
  keys({kKeyN, key::Enter, key::Right, key::Enter, kE});
  run();
  ASSERT_TRUE(std::filesystem::exists(exp));
  std::filesystem::remove(exp);
  const int kX = 0x2D78;
  // A new range: X while the start and while the end is chosen exports the highlighted day to
  // the typed name (Esc at the name writes nothing) and range mode goes on.
  show(day_);
  keys({kKeyN, kX});
  look([] { EXPECT_EQ(screen().text(11, 20, 34), "Please enter the target file name:"); });
  for (char c : std::string("day.txt")) keys({c});
  keys({key::Enter, key::Enter /* start */, kX, key::Esc /* at the name */});
  look([] {
    EXPECT_TRUE(state().range_mode);
    EXPECT_EQ(screen().text(21, 12, 47), " Highlight the end date and press the ENTER key");
  });
  // Esc at the question runs nothing either.
  keys({key::Enter, key::Esc, kX, key::Esc});
  run();
  set_range_run(nullptr);
  EXPECT_EQ(testing::read_file(dir_.path() + "/day.txt"), "a note to delete\r\n");
  EXPECT_FALSE(std::filesystem::exists(exp)) << "an old range was run again";
  EXPECT_FALSE(state().range_mode);
  EXPECT_EQ(dev().pending(), 0u);
}

}  // namespace
}  // namespace mv::cal
