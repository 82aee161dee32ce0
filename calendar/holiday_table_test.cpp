/*
 * Checks the holiday tables through their public calls: which entries are taken or refused, how a
 * full table behaves, and on which day a variable rule falls. Each test fills its own
 * HolidayTables, so none depends on the program's shared tables or on another test. The day
 * variable_holiday_day computes and the day variable_on matches are held to the same expected
 * value.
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
  // February 29 is accepted since a fixed holiday carries no year; February 30 and April 31 exist
  // in no year and are refused.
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
  // Each refused row breaks a single bound: month 0, occurrence -1 or 5, weekday 7 or -1.
  const VCase variable[] = {{0, 0, 0, false},
                            {1, -1, 0, false},
                            {1, 5, 0, false},
                            {1, 0, 7, false},
                            {1, 0, -1, false},
                            {12, 3, 6, true},
                            {5, kLastOccurrence, 1, true}};
  for (const auto& c : variable) {
    HolidayTables t;
    EXPECT_EQ(t.append_variable({c.month, c.occ, c.wd, "A", "B"}), c.ok);
  }
}

TEST(HolidayTable, AFullTableTakesNoMoreButStillRenames) {
  HolidayTables t;
  // With 25 entries i / 28 stays 0, so this fills January 1 to 25: no date repeats, January 5 is
  // present and December 1 is not.
  for (int i = 0; i < kHolidayTableSize; ++i)
    ASSERT_TRUE(t.append_fixed({1 + i / 28, 1 + i % 28, "x", "y"}));
  EXPECT_FALSE(t.append_fixed({12, 1, "x", "y"}));
  // There is no December 1 entry to rename, so this needs a free slot; January 5 below is replaced
  // in place.
  EXPECT_FALSE(t.put_fixed({12, 1, "x", "y"}));
  EXPECT_EQ(t.fixed().size(), 25u);
  EXPECT_TRUE(t.put_fixed({1, 5, "new", "name"}));
  EXPECT_EQ(t.fixed().size(), 25u);
  EXPECT_EQ(t.find_fixed(1, 5)->first, "new");
  EXPECT_TRUE(t.remove_fixed(1, 5));
  EXPECT_EQ(t.find_fixed(1, 5), nullptr);
  EXPECT_FALSE(t.remove_fixed(1, 5));
  // The removal left 24 entries, so the date refused above now fits.
  EXPECT_TRUE(t.append_fixed({12, 1, "x", "y"}));
}

TEST(HolidayTable, RenameReplacesTheEntryInsteadOfAddingADuplicate) {
  HolidayTables t;
  ASSERT_TRUE(t.put_variable({11, 3, 4, "Thanks-", "giving"}));
  ASSERT_TRUE(t.put_variable({11, 3, 4, "Turkey", "Day"}));
  ASSERT_EQ(t.variable().size(), 1u);
  // The entry was given as occurrence 3, weekday 4, but find_variable takes the weekday before the
  // occurrence.
  EXPECT_EQ(t.find_variable(11, 4, 3)->first, "Turkey");
  EXPECT_EQ(t.find_variable(11, 3, 4), nullptr);  // weekday and occurrence not swapped
}

TEST(HolidayTable, NamesKeepFifteenCharacters) {
  HolidayTables t;
  ASSERT_TRUE(t.append_fixed({3, 3, std::string(20, 'a'), "b"}));
  EXPECT_EQ(t.fixed()[0].first.size(), 15u);
  EXPECT_EQ(holiday_name_field("Christmas Day"), "Christmas ");
  EXPECT_EQ(holiday_name_field("Day"), "Day       ");
}

// The n-th or the last weekday of a month, from the weekday of its 1st and its length; the day
// found is the one day of the month that the entry falls on.
TEST(HolidayTable, VariableHolidayDay) {
  constexpr int kLast = kLastOccurrence;
  struct Case {
    const char* what;
    int first_weekday, length, occurrence, weekday, day;
  };
  // In the first row the 1st is a Sunday, so the first Thursday is the 5th and the fourth is 5 +
  // 21 = 26.
  const Case cases[] = {
      {"Thanksgiving 2026 (Nov 1 is a Sunday)", 0, 30, 3, 4, 26},
      {"Thanksgiving 2024 (Nov 1 is a Friday)", 5, 30, 3, 4, 28},
      {"Labor Day 2026 (Sep 1 is a Tuesday)", 2, 30, 0, 1, 7},
      {"second Sunday of May 2023 (May 1 is a Monday)", 1, 31, 1, 0, 14},
      {"second Sunday of May 2024 (May 1 is a Wednesday)", 3, 31, 1, 0, 12},
      {"first Saturday when the 1st is one", 6, 31, 0, 6, 1},
      {"Memorial Day 2027: the fifth Monday (May 1 is a Saturday)", 6, 31, kLast, 1, 31},
      {"Memorial Day 2026: the fourth Monday (May 1 is a Friday)", 5, 31, kLast, 1, 25},
      {"Memorial Day 2021: the 31st, a Monday (May 1 is a Saturday)", 6, 31, kLast, 1, 31},
      {"last Sunday of February 2026 (28 days, Feb 1 a Sunday)", 0, 28, kLast, 0, 22},
      {"last Sunday of February 2032 (29 days, Feb 1 a Sunday)", 0, 29, kLast, 0, 29},
      {"last Saturday of a 30-day month whose 1st is one", 6, 30, kLast, 6, 29},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(variable_holiday_day(c.first_weekday, c.length, c.occurrence, c.weekday), c.day)
        << c.what;
    HolidayTables t;
    // Month 5 serves every case, because variable_on gets the weekday and month length from its
    // caller and compares only the month number with the entry.
    ASSERT_TRUE(t.append_variable({5, c.occurrence, c.weekday, "a", "b"}));
    for (int d = 1; d <= c.length; ++d) {
      int w = (c.first_weekday + d - 1) % 7;
      EXPECT_EQ(t.variable_on(5, w, d, c.length) != nullptr, d == c.day) << c.what << ": " << d;
    }
  }
}

// The first entry that falls on a day is the one drawn, whether it is the n-th or the last.
TEST(HolidayTable, VariableOnTakesTheFirstMatchingEntry) {
  HolidayTables t;
  // The last-Monday entry goes in before the fourth-Monday one, so on a day that fits both, table
  // order decides.
  ASSERT_TRUE(t.append_variable({5, kLastOccurrence, 1, "Last", "Monday"}));
  ASSERT_TRUE(t.append_variable({5, 3, 1, "Fourth", "Monday"}));
  ASSERT_TRUE(t.append_variable({5, 1, 1, "Second", "Monday"}));
  // May 2026: Mondays 4, 11, 18, 25; the 25th is the fourth and the last.
  EXPECT_EQ(t.variable_on(5, 1, 25, 31)->first, "Last");
  EXPECT_EQ(t.variable_on(5, 1, 11, 31)->first, "Second");
  // (18 - 1) / 7 is 2, the third Monday, which no entry names, and another Monday follows it.
  EXPECT_EQ(t.variable_on(5, 1, 18, 31), nullptr);
  EXPECT_EQ(t.variable_on(6, 1, 25, 30), nullptr);
  EXPECT_EQ(t.find_variable(5, 1, kLastOccurrence)->first, "Last");
  EXPECT_TRUE(t.remove_variable(5, kLastOccurrence, 1));
  EXPECT_EQ(t.variable_on(5, 1, 25, 31)->first, "Fourth");
}

}  // namespace
}  // namespace mv
