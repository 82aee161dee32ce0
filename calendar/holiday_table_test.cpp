/*
 * Tests the holiday tables and their helper functions in memory, without a database. Each test
 * builds its own HolidayTables, so no entries carry over between tests or between the cases of a
 * loop.
 */
#include "calendar/holiday_table.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

TEST(HolidayTable, RefusesOutOfRangeEntries) {
  struct Case {
    int month, day;
    bool ok;
  };
  // The cases sit on both sides of each limit. February 29 is accepted and February 30 is not,
  // whatever the year.
  const Case fixed[] = {{0, 1, false},  {13, 1, false}, {1, 0, false},  {1, 32, false},
                        {2, 29, true},  {2, 30, false}, {4, 31, false}, {12, 31, true},
                        {1, 1, true}};
  for (const auto& c : fixed) {
    HolidayTables t;
    EXPECT_EQ(t.append_fixed({c.month, c.day, "A", "B"}), c.ok) << c.month << "/" << c.day;
    EXPECT_EQ(t.fixed().size(), c.ok ? 1u : 0u);
  }
  struct VCase {
    int month, occ, wd;
    bool ok;
  };
  // The last case holds the highest value of all three fields; the others each break a limit by
  // one.
  const VCase variable[] = {{0, 0, 0, false}, {1, -1, 0, false}, {1, 4, 0, false},
                            {1, 0, 7, false}, {1, 0, -1, false}, {12, 3, 6, true}};
  for (const auto& c : variable) {
    HolidayTables t;
    EXPECT_EQ(t.append_variable({c.month, c.occ, c.wd, "A", "B"}), c.ok);
  }
}

TEST(HolidayTable, AFullTableTakesNoMoreButStillRenames) {
  HolidayTables t;
  for (int i = 0; i < kHolidayTableSize; ++i)
    ASSERT_TRUE(t.append_fixed({1 + i / 28, 1 + i % 28, "x", "y"}));
  // December 1 is a valid date, so the refusal can only come from the full table; the same entry
  // is accepted at the end, once January 5 has been removed.
  EXPECT_FALSE(t.append_fixed({12, 1, "x", "y"}));
  EXPECT_FALSE(t.put_fixed({12, 1, "x", "y"}));
  EXPECT_EQ(t.fixed().size(), 25u);
  EXPECT_TRUE(t.put_fixed({1, 5, "new", "name"}));
  EXPECT_EQ(t.fixed().size(), 25u);
  // The name comes back unpadded, because the table cuts names but does not fill them up.
  EXPECT_EQ(t.find_fixed(1, 5)->first, "new");
  EXPECT_TRUE(t.remove_fixed(1, 5));
  EXPECT_EQ(t.find_fixed(1, 5), nullptr);
  EXPECT_FALSE(t.remove_fixed(1, 5));
  EXPECT_TRUE(t.append_fixed({12, 1, "x", "y"}));
}

TEST(HolidayTable, RenameReplacesTheEntryInsteadOfAddingADuplicate) {
  HolidayTables t;
  ASSERT_TRUE(t.put_variable({11, 3, 4, "Thanks-", "giving"}));
  ASSERT_TRUE(t.put_variable({11, 3, 4, "Turkey", "Day"}));
  ASSERT_EQ(t.variable().size(), 1u);
  EXPECT_EQ(t.find_variable(11, 4, 3)->first, "Turkey");
  // Thanksgiving is weekday 4 and occurrence 3, two different numbers, so a mix-up of the
  // arguments would find the entry here.
  EXPECT_EQ(t.find_variable(11, 3, 4), nullptr);  // weekday and occurrence not swapped
}

TEST(HolidayTable, NamesKeepFifteenCharacters) {
  HolidayTables t;
  ASSERT_TRUE(t.append_fixed({3, 3, std::string(20, 'a'), "b"}));
  EXPECT_EQ(t.fixed()[0].first.size(), 15u);
  // Cut after ten characters, which leaves the blank between the words at the end.
  EXPECT_EQ(holiday_name_field("Christmas Day"), "Christmas ");
  EXPECT_EQ(holiday_name_field("Day"), "Day       ");
}

// The n-th weekday of a month, from the weekday of its 1st.
TEST(HolidayTable, VariableHolidayDay) {
  struct Case {
    const char* what;
    int first_weekday, occurrence, weekday, day;
  };
  // Labor Day 2026 covers the negative difference: 1 - 2 wraps to 6, so the first Monday is the
  // 7th. The last case has a difference of 0 and must give the 1st, not the 8th.
  const Case cases[] = {
      {"Thanksgiving 2026 (Nov 1 is a Sunday)", 0, 3, 4, 26},
      {"Thanksgiving 2024 (Nov 1 is a Friday)", 5, 3, 4, 28},
      {"Labor Day 2026 (Sep 1 is a Tuesday)", 2, 0, 1, 7},
      {"second Sunday of May 2023 (May 1 is a Monday)", 1, 1, 0, 14},
      {"second Sunday of May 2024 (May 1 is a Wednesday)", 3, 1, 0, 12},
      {"first Saturday when the 1st is one", 6, 0, 6, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(variable_holiday_day(c.first_weekday, c.occurrence, c.weekday), c.day) << c.what;
}

}  // namespace
}  // namespace mv
