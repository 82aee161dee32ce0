/*
 * Checks the day-number arithmetic against known dates and against its own continuity, and the
 * month lengths against the display rule. The two disagree on purpose for 1900 and 2100: day
 * numbers skip 29 February there, while month_length() counts it. Both sides are pinned so that
 * neither is changed to match the other.
 */
#include "calendar/dates.h"

#include <gtest/gtest.h>

namespace mv::cal {
namespace {

// A date with its expected day number and weekday; the number is also converted back to the date.
struct DayCase {
  int year, month, day;
  std::int32_t number;
  int weekday;  // 0 = Sunday
};

TEST(DayNumber, KnownDates) {
  const DayCase cases[] = {
      {1992, 1, 1, 727564, 3},   // Wednesday
      {2000, 1, 1, 730486, 6},   // Saturday
      {1992, 2, 29, 727623, 6},  // Saturday
      {1992, 3, 1, 727624, 0},   // Sunday
      {2020, 8, 1, 738004, 6},   // Saturday
      {2020, 8, 30, 738033, 0},  // Sunday
      {2024, 2, 29, 739311, 4},  // Thursday
      {1900, 3, 1, 694021, 4},   // Thursday (1900 had no 29 February)
      {1, 1, 1, 367, 1},         // Monday
  };
  // The weekday and the inverse are computed from the expected number, so a fault in day_number()
  // does not spread to their checks.
  for (const DayCase& c : cases) {
    SCOPED_TRACE(date_text(Date{c.year, c.month, c.day}));
    EXPECT_EQ(day_number(c.month, c.day, c.year), c.number);
    EXPECT_EQ(weekday(c.number), c.weekday);
    EXPECT_EQ(date_of(c.number), (Date{c.year, c.month, c.day}));
  }
}

TEST(DayNumber, ContinuousAcrossMonthsAndYears) {
  // Every day from 1899 to 2101 follows the day before it; the Gregorian century rule applies
  // (1900 and 2100 have no 29 February, 2000 has one).
  std::int32_t prev = day_number(12, 31, 1898);
  for (int y = 1899; y <= 2101; ++y) {
    // The full Gregorian rule is written out here because display_leap_year() would give 1900 and
    // 2100 a day too many.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      static const int kLen[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      int len = m == 2 && leap ? 29 : kLen[m];
      for (int d = 1; d <= len; ++d) {
        std::int32_t n = day_number(m, d, y);
        // ASSERT stops at the first gap; otherwise one early mistake could repeat over some 74,000
        // days.
        ASSERT_EQ(n, prev + 1) << y << "-" << m << "-" << d;
        ASSERT_EQ(date_of(n), (Date{y, m, d}));
        prev = n;
      }
    }
  }
  // Eight years of 365 days make 2920, plus the leap days of 1992 and 1996.
  EXPECT_EQ(day_number(1, 1, 2000) - day_number(1, 1, 1992), 2922);
}

TEST(MonthLength, FebruaryByTheDisplayRule) {
  const struct {
    int year;
    int feb;
  } cases[] = {{2000, 29}, {2024, 29}, {1900, 29}, {2100, 29}, {2023, 28}, {2019, 28},
               {1992, 29}, {1993, 28}};
  for (const auto& c : cases) EXPECT_EQ(month_length(2, c.year), c.feb) << c.year;
  // The 0 for February is a placeholder that the loop skips, as that month is covered by the cases
  // above.
  const int other[13] = {0, 31, 0, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    if (m != 2) {
      EXPECT_EQ(month_length(m, 2023), other[m]) << m;
    }
  }
}

TEST(DateText, EightDigits) {
  EXPECT_EQ(date_text(Date{2024, 2, 29}), "20240229");
  EXPECT_EQ(date_text(Date{1992, 7, 4}), "19920704");
  EXPECT_STREQ(kMonthNames[1], "January");
  EXPECT_STREQ(kMonthNames[12], "December");
}

}  // namespace
}  // namespace mv::cal
