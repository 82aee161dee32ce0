#include "calendar/month_data.h"

#include <gtest/gtest.h>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/holiday_store.h"
#include "calendar/month_view.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

class MonthDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries left by another test in the same process would otherwise count as holidays here.
    holiday_tables().clear();
    create_database(st);
    ASSERT_NE(st.db, nullptr);
    load_holiday_tables(database(st), holiday_tables());
  }
  void TearDown() override {
    testing::close_database(st);
    holiday_tables().clear();
  }
  testing::TempCwd cwd;
  HeadlessScope hs;
  ProgramState st;
};

TEST_F(MonthDataTest, DefaultHolidaysFallOnTheirDays) {
  struct Case {
    int year, month, day;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {2026, 11, 26, "Thanks-   ", "giving    "},  // fourth Thursday
      {2024, 11, 28, "Thanks-   ", "giving    "},
      {2026, 5, 25, "Memorial  ", "Day       "},  // last Monday, the fourth
      {2027, 5, 31, "Memorial  ", "Day       "},  // last Monday, the fifth
      {2026, 9, 7, "Labor     ", "Day       "},   // first Monday
      {2026, 12, 25, "Christmas ", "Day       "},
      {2027, 1, 1, "New Years ", "Day       "},
      {2026, 7, 4, "Independce", "Day       "},
  };
  for (const Case& c : cases) {
    MonthData m = month_data(st, c.year, c.month);
    ASSERT_TRUE(m.names(c.day).has_value()) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(*m.names(c.day), (HolidayNames{c.first, c.second}));
    int others = 0;
    for (int d = 1; d <= m.length(); ++d) others += m.names(d).has_value() && d != c.day;
    EXPECT_EQ(others, 0) << c.month;
  }
  EXPECT_FALSE(month_data(st, 2026, 11).names(19).has_value());  // the third Thursday
}

// A database made before the last weekday existed holds Memorial Day as occurrence 2: it stays
// the second Monday, and the last Monday is a rule of its own beside it.
TEST_F(MonthDataTest, AStoredSecondMondayStaysTheSecond) {
  ASSERT_EQ(set_variable_holiday(database(st), holiday_tables(), 5, 5, 2, " ", " "),
            HolidayChange::removed);
  ASSERT_EQ(set_variable_holiday(database(st), holiday_tables(), 5, 2, 2, "Memorial", "Day"),
            HolidayChange::added);
  ASSERT_EQ(set_variable_holiday(database(st), holiday_tables(), 5, 5, 1, "Last", "Sunday"),
            HolidayChange::added);
  load_holiday_tables(database(st), holiday_tables());
  MonthData m = month_data(st, 2027, 5);
  for (int d = 1; d <= 31; ++d) {
    const char* want = d == 10 ? "Memorial  " : d == 30 ? "Last      " : nullptr;
    ASSERT_EQ(m.names(d).has_value(), want != nullptr) << d;
    if (want) {
      EXPECT_EQ(m.names(d)->first, want) << d;
    }
  }
}

TEST_F(MonthDataTest, NoteMarksFollowTheDatabase) {
  ASSERT_EQ(write_note(database(st), "20261203", testing::note_lines({"a"})), ISAM_OK);
  ASSERT_EQ(write_note(database(st), "20261231", testing::note_lines({"b"})), ISAM_OK);
  // A note in the next month must leave December's marks alone.
  ASSERT_EQ(write_note(database(st), "20270101", testing::note_lines({"c"})), ISAM_OK);
  MonthData m = month_data(st, 2026, 12);
  for (int d = 1; d <= 31; ++d) EXPECT_EQ(m.has_note(d), d == 3 || d == 31) << d;
  EXPECT_TRUE(day_has_note(st, Date{2027, 1, 1}));
  EXPECT_FALSE(day_has_note(st, Date{2027, 1, 2}));
  // A state without a database gives a month without notes, not an error.
  ProgramState none;
  EXPECT_FALSE(month_data(none, 2026, 12).has_note(3));
}

// August 2020 starts on a Saturday: the 30th and 31st share the cells of the 23rd and 24th.
TEST_F(MonthDataTest, AFixedHolidayOnTheEarlierDayOfASharedCellShowsAStar) {
  ASSERT_EQ(set_fixed_holiday(database(st), holiday_tables(), 8, 24, "Fair", "Day"),
            HolidayChange::added);
  // With the 1st on a Saturday the first Sunday is the 2nd, so the fourth is 2 + 21 = 23.
  ASSERT_EQ(set_variable_holiday(database(st), holiday_tables(), 8, 4, 1, "Sunday", "Four"),
            HolidayChange::added);
  MonthData m = month_data(st, 2020, 8);
  EXPECT_EQ(m.first_weekday(), 6);
  for (int d = 1; d <= 31; ++d)
    EXPECT_EQ(m.is_earlier_of_shared_cell(d), d == 23 || d == 24) << d;
  EXPECT_TRUE(m.shows_star(24));
  EXPECT_EQ(*m.names(24), (HolidayNames{"Fair      ", "Day       "}));
  // A variable holiday keeps its names there (fourth Sunday: the 23rd).
  EXPECT_FALSE(m.shows_star(23));
  EXPECT_EQ(*m.names(23), (HolidayNames{"Sunday    ", "Four      "}));
  // In a month whose last row holds one day per cell nothing is shared.
  MonthData sep = month_data(st, 2020, 9);
  // September 2020 starts on a Tuesday, so the 30th is cell 30 + 2 - 1 = 31, still within the 35
  // cells of the grid.
  for (int d = 1; d <= 30; ++d) EXPECT_FALSE(sep.is_earlier_of_shared_cell(d));
}

// The month view draws from this data: "*" on the 24th of August 2020, the names once the 24th
// is highlighted.
TEST_F(MonthDataTest, TheGridShowsTheStarAndTheHighlightShowsTheNames) {
  ASSERT_EQ(set_fixed_holiday(database(st), holiday_tables(), 8, 24, "Fair", "Day"),
            HolidayChange::added);
  // The view reads the program-wide state, so the test sets that up and lends it the fixture's
  // database; TearDown closes the database through st.
  ProgramState& g = state();
  g = ProgramState{};
  g.db = st.db;
  build_cell_table();
  // Another day must be highlighted first, because the highlight would show the names in place of
  // the star.
  g.highlighted = Date{2020, 8, 3};
  full_redraw();
  const CellPos& p = cell_table()[cell_of_day(24)];
  EXPECT_EQ(screen().text(p.row, p.col + 2, 1), "*");  // window column c + 1
  EXPECT_EQ(screen().text(p.row, p.col, 10).find("Fair"), std::string::npos);
  // Has to run before the highlighted date changes, as it takes the cell to restore from that
  // date.
  unhighlight_current();
  g.highlighted = Date{2020, 8, 24};
  highlight_day();
  EXPECT_EQ(screen().text(p.row, p.col, 10), "Fair      ");
  EXPECT_EQ(screen().text(p.row + 1, p.col, 10), "Day       ");
  // The handle still belongs to st, so the shared state must not keep it after the test.
  g.db = nullptr;
  g = ProgramState{};
}

TEST_F(MonthDataTest, TheTwentyNinthOfFebruary) {
  // The date text must keep the 29th and not roll over to March 1.
  EXPECT_EQ(note_record(date_text(Date{2024, 2, 29}), "x").date, "20240229");
  ASSERT_EQ(write_note(database(st), date_text(Date{2024, 2, 29}), testing::note_lines({"leap"})),
            ISAM_OK);
  MonthData m = month_data(st, 2024, 2);
  EXPECT_EQ(m.length(), 29);
  EXPECT_TRUE(m.has_note(29));
  EXPECT_FALSE(m.has_note(28));
}

TEST_F(MonthDataTest, AFixedHolidayOverwritesAVariableOneOnTheSameDay) {
  ASSERT_EQ(set_fixed_holiday(database(st), holiday_tables(), 11, 26, "Fixed", "One"),
            HolidayChange::added);
  MonthData m = month_data(st, 2026, 11);
  // The variable holiday is still recorded for the day; names() merely prefers the fixed one.
  EXPECT_TRUE(m.variable_holiday(26).has_value());
  EXPECT_EQ(m.names(26)->first, "Fixed     ");
}

}  // namespace
}  // namespace mv::cal
