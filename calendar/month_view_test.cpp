#include "calendar/month_view.h"

#include <gtest/gtest.h>

#include "calendar/calendar_colors.h"
#include "calendar/holiday_table.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

// The calendar of August 2020 (starts on a Saturday, 31 days: six weeks) drawn with the
// colour palette, no database, and the holidays each test puts in.
class MonthViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramState& st = state();
    st.config = ConfigArea::defaults(Palette::colour);
    st.db = nullptr;
    st.menu_active = false;
    st.calendar_window.reset();
    holiday_tables().clear();
    screen().clear(0x07);
    build_cell_table();
  }
  void TearDown() override {
    state().calendar_window.reset();
    holiday_tables().clear();
  }
  void show(Date d) {
    state().highlighted = d;
    state().calendar_window.reset();
    full_redraw();
  }
  // Screen text of a cell's line: 10 characters from window column c - 1 (screen column c).
  static std::string cell_line(int cell, int line) {
    const CellPos& p = cell_table()[cell];
    return screen().text(p.row + line, p.col, 10);
  }
  static std::uint8_t cell_attr(int cell, int line, int i) {
    const CellPos& p = cell_table()[cell];
    return screen().at(p.row + line, p.col + i).attr;
  }
};

TEST_F(MonthViewTest, FullRedrawKeepsAModePromptOnTop) {
  // The copy and range prompts cover rows 3-5, over the first week's cells; a redraw by any
  // command leaves the prompt in view, and closing it shows the new month.
  show(Date{1992, 1, 1});  // a Wednesday: its highlighted cell lies under the prompt
  ProgramState& st = state();
  st.mode_window = kit::open_window(3, 11, 5, 64, kit::kBorderDouble, 0x06, 0x70);
  st.mode_window->print(0, 0, " Highlight the target date");
  st.highlighted = Date{1992, 3, 15};
  st.mode_window->draw_beneath(&full_redraw);  // nested, as a movement key does it
  full_redraw();
  EXPECT_EQ(screen().at(3, 11).ch, 0xC9);
  EXPECT_EQ(screen().text(4, 12, 26), " Highlight the target date");
  st.mode_window.reset();
  const std::vector<Cell> after_close = screen().save();
  show(Date{1992, 3, 15});
  EXPECT_EQ(after_close, screen().save());
}

TEST_F(MonthViewTest, CellTable) {
  const auto& t = cell_table();
  EXPECT_EQ(t[0].row, 5);
  EXPECT_EQ(t[0].col, 2);
  EXPECT_EQ(t[6].col, 68);
  EXPECT_EQ(t[7].row, 9);
  EXPECT_EQ(t[34].row, 21);
  for (int i = 35; i < 40; ++i) {
    EXPECT_EQ(t[i].row, t[i - 7].row);
    EXPECT_EQ(t[i].col, t[i - 7].col);
  }
}

TEST_F(MonthViewTest, August2020SixthWeekSharesCells) {
  show(Date{2020, 8, 1});
  // Header rows: title centred, month title from window column 1, weekday names.
  EXPECT_EQ(screen().text(0, 34, 13), "MORVANDA V1.1");
  EXPECT_EQ(screen().text(1, 2, 11), "August 2020");
  EXPECT_EQ(screen().text(1, 23, 36), "ESC = Menu  ENTER = Notes  F1 = Help");
  EXPECT_EQ(screen().text(3, 1, 23), "\xB3  Sunday  \xB3  Monday  \xB3");
  EXPECT_EQ(screen().text(4, 1, 13), "\xC3" + std::string(10, '\xC4') + "\xC5\xC4");
  EXPECT_EQ(screen().at(2, 1).ch, 0xDA);
  EXPECT_EQ(screen().at(2, 12).ch, 0xC2);
  EXPECT_EQ(screen().at(8, 12).ch, 0xC5);
  EXPECT_EQ(screen().at(24, 78).ch, 0xD9);
  // The 1st is Saturday: cell 6; the 30th and 31st share the cells of the 23rd and 24th.
  EXPECT_EQ(cell_of_day(1), 6);
  EXPECT_EQ(cell_line(6, 2), "        1 ");
  EXPECT_EQ(cell_line(0, 2), "          ");
  EXPECT_EQ(cell_line(28, 2), "  30 | 23 ");
  EXPECT_EQ(cell_line(29, 2), "  31 | 24 ");
  EXPECT_EQ(cell_line(30, 2), "       25 ");
  EXPECT_EQ(cell_line(34, 2), "       29 ");
  // The highlighted 1st: its three lines in the highlight colour, characters kept.
  for (int line = 0; line < 3; ++line)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell_attr(6, line, i), highlight_attr());
  EXPECT_EQ(cell_attr(5, 2, 3), calendar_attr());
}

TEST_F(MonthViewTest, HighlightOfTheThirtiethShowsOnlyThirty) {
  holiday_tables().append_fixed(FixedHoliday{8, 30, "Thirtieth ", "Holiday   "});
  holiday_tables().append_fixed(FixedHoliday{8, 23, "Twenty-3rd", "Holiday   "});
  show(Date{2020, 8, 30});
  EXPECT_EQ(cell_line(28, 2), "       30 ");
  EXPECT_EQ(cell_line(28, 0), "Thirtieth ");
  EXPECT_EQ(cell_attr(28, 2, 7), highlight_attr());
  // Moving the highlight away brings the shared cell back as the month drew it.
  unhighlight_current();
  state().highlighted.day = 29;
  highlight_day();
  EXPECT_EQ(cell_line(28, 2), "  30 | 23 ");
  EXPECT_EQ(cell_attr(28, 2, 7), calendar_attr());
  EXPECT_EQ(cell_attr(28, 0, 3), holiday_attr());
}

TEST_F(MonthViewTest, FixedHolidayOnTheEarlierDayOfASharedCellIsAStar) {
  holiday_tables().append_fixed(FixedHoliday{8, 24, "Twenty-4th", "Holiday   "});
  show(Date{2020, 8, 1});
  EXPECT_EQ(cell_line(29, 0), "  *       ");
  EXPECT_EQ(screen().at(cell_table()[29].row, cell_table()[29].col + 2).attr, mark_attr());
  // Highlighted, the 24th shows its names.
  unhighlight_current();
  state().highlighted.day = 24;
  highlight_day();
  EXPECT_EQ(cell_line(29, 0), "Twenty-4th");
  EXPECT_EQ(cell_line(29, 1), "Holiday   ");
  EXPECT_EQ(cell_line(29, 2), "       24 ");
}

// May 2027 starts on a Saturday: the 30th and 31st share the cells of the 23rd and 24th, and
// Memorial Day, the last Monday, is the 31st. Highlighted, each day of a shared cell shows its
// own holidays only; unhighlighted, the cell shows what the month drawing put there.
TEST_F(MonthViewTest, ASharedCellHighlightedShowsOnlyTheHighlightedDaysHolidays) {
  holiday_tables().append_variable(
      VariableHoliday{5, kLastOccurrence, 1, "Memorial  ", "Day       "});
  holiday_tables().append_fixed(FixedHoliday{5, 23, "Twenty-3rd", "Holiday   "});
  show(Date{2027, 5, 1});
  const int c24 = cell_of_day(24), c23 = cell_of_day(23);
  ASSERT_EQ(c24, cell_of_day(31) - 7);
  struct Case {
    int day, cell;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {24, c24, "          ", "       24 "},
      {31, c24, "Memorial  ", "       31 "},
      {23, c23, "Twenty-3rd", "       23 "},
      {30, c23, "          ", "       30 "},
  };
  for (const Case& c : cases) {
    unhighlight_current();
    EXPECT_EQ(cell_line(c24, 0), "Memorial  ");
    EXPECT_EQ(cell_line(c24, 2), "  31 | 24 ");
    EXPECT_EQ(cell_line(c23, 0), "  *       ");
    state().highlighted.day = c.day;
    highlight_day();
    EXPECT_EQ(cell_line(c.cell, 0), c.first) << c.day;
    EXPECT_EQ(cell_line(c.cell, 2), c.last) << c.day;
    EXPECT_EQ(cell_attr(c.cell, 0, 0), highlight_attr()) << c.day;
  }
}

TEST_F(MonthViewTest, VariableHolidayByOccurrence) {
  // Labor Day: the first Monday of September (7 September 2020).
  holiday_tables().append_variable(VariableHoliday{9, 0, 1, "Labor     ", "Day       "});
  show(Date{2020, 9, 1});
  int cell = cell_of_day(7);
  EXPECT_EQ(cell, 8);
  EXPECT_EQ(cell_line(cell, 0), "Labor     ");
  EXPECT_EQ(cell_line(cell, 1), "Day       ");
  EXPECT_EQ(cell_attr(cell, 0, 0), holiday_attr());
  EXPECT_EQ(cell_line(cell_of_day(14), 0), "          ");
}

TEST_F(MonthViewTest, MouseSelectionReadsTheCellBack) {
  show(Date{2020, 8, 1});
  const CellPos& p23 = cell_table()[28];
  // Anywhere on the cell's three lines, including the bar to its right.
  EXPECT_EQ(day_at_screen(p23.row, p23.col), 23);
  EXPECT_EQ(day_at_screen(p23.row + 2, p23.col + 10), 23);
  const CellPos& p12 = cell_table()[cell_of_day(12)];
  EXPECT_EQ(day_at_screen(p12.row + 1, p12.col + 4), 12);
  // An empty cell, the header and the grid's last line select nothing.
  EXPECT_EQ(day_at_screen(cell_table()[0].row + 1, cell_table()[0].col + 3), 0);
  EXPECT_EQ(day_at_screen(1, 40), 0);
  EXPECT_EQ(day_at_screen(24, 40), 0);
}

TEST(ClockText, Hours) {
  const struct {
    int h, m, s;
    const char* text;
    char ap;
  } cases[] = {{9, 5, 7, "09:05:07", 'A'},  {13, 5, 7, " 1:05:07", 'P'},
               {0, 0, 0, "12:00:00", 'A'},  {12, 30, 0, "12:30:00", 'P'},
               {11, 59, 59, "11:59:59", 'A'}, {23, 1, 2, "11:01:02", 'P'},
               {22, 0, 0, "10:00:00", 'P'}};
  for (const auto& c : cases) {
    char ap = 0;
    EXPECT_EQ(clock_text(c.h, c.m, c.s, &ap), c.text);
    EXPECT_EQ(ap, c.ap);
  }
}

TEST_F(MonthViewTest, ClockTicksUnlessTheMenuIsActive) {
  show(Date{2020, 8, 30});
  DateTime t{2020, 8, 30, 9, 5, 7};
  ClockOverride fixed([&] { return t; });
  screen().set_cursor(10, 10);
  clock_tick();
  EXPECT_EQ(screen().text(1, 66, 11), "09:05:07 AM");
  EXPECT_EQ(screen().at(1, 66).attr, header_attr());
  EXPECT_EQ(screen().cursor_row(), 10);
  EXPECT_EQ(screen().cursor_col(), 10);
  t = DateTime{2020, 8, 30, 13, 5, 7};
  clock_tick();
  EXPECT_EQ(screen().text(1, 66, 11), " 1:05:07 PM");
  state().menu_active = true;
  t = DateTime{2020, 8, 30, 14, 0, 0};
  clock_tick();
  EXPECT_EQ(screen().text(1, 66, 11), " 1:05:07 PM");
  // The weekday header repair clears the flag; the clock goes on.
  redraw_weekday_header();
  EXPECT_FALSE(state().menu_active);
  clock_tick();
  EXPECT_EQ(screen().text(1, 66, 11), " 2:00:00 PM");
}

TEST_F(MonthViewTest, BusyNoticeAndHeaderRefresh) {
  show(Date{2020, 8, 30});
  HeadlessScope hs;
  busy_notice();
  EXPECT_EQ(hs.dev().presents(), 1);  // on the terminal before the work it announces
  EXPECT_EQ(screen().text(0, 32, 13), " Please Wait ");
  EXPECT_EQ(screen().at(0, 32).attr, 0xCE);
  EXPECT_EQ(screen().at(0, 21).attr, (header_attr() & 0xF0) | 6);
  header_refresh();
  EXPECT_EQ(screen().text(0, 32, 15), "  MORVANDA V1.1");
  editor_header();
  EXPECT_EQ(screen().text(1, 21, 38), std::string(38, ' '));
}

}  // namespace
}  // namespace mv::cal
