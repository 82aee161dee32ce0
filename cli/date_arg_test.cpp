// The DATE forms, with a fixed today.
#include "cli/date_arg.h"

#include <gtest/gtest.h>

namespace mv::cli {
namespace {

// Today is the last day of a leap year, so "+1" and "tomorrow" must cross into 2025, and "-366"
// must step over all of 2024 to land on 2023-12-31. The refusals cover the three messages of
// parse_date; "+3000000" is well formed but lands beyond year 9999.
TEST(DateArg, EveryFormAndEveryRefusal) {
  const cal::Date today{2024, 12, 31};
  struct Case {
    const char* text;
    bool ok;
    cal::Date want;  // or the start of the error after "text: "
    const char* error;
  } cases[] = {
      {"2024-02-29", true, {2024, 2, 29}, ""},
      {"2024-3-1", true, {2024, 3, 1}, ""},
      {"02/29/2024", true, {2024, 2, 29}, ""},
      {"1/5/2025", true, {2025, 1, 5}, ""},
      {"TODAY", true, {2024, 12, 31}, ""},
      {"tomorrow", true, {2025, 1, 1}, ""},
      {"yesterday", true, {2024, 12, 30}, ""},
      {"+1", true, {2025, 1, 1}, ""},
      {"-366", true, {2023, 12, 31}, ""},
      {"+0", true, {2024, 12, 31}, ""},
      // The calendar draws 29 February in every year divisible by 4.
      {"2100-02-29", true, {2100, 2, 29}, ""},
      {"1000-01-01", true, {1000, 1, 1}, ""},
      {"9999-12-31", true, {9999, 12, 31}, ""},
      {"2023-02-29", false, {}, "no such day"},
      {"2024-04-31", false, {}, "no such day"},
      {"2024-00-10", false, {}, "no such day"},
      {"0999-12-31", false, {}, "outside the calendar's years"},
      {"+3000000", false, {}, "outside the calendar's years"},
      {"24-12-31", false, {}, "not a date"},
      {"2024-12-31x", false, {}, "not a date"},
      {"12/31/24", false, {}, "not a date"},
      {"+", false, {}, "not a date"},
      {"", false, {}, "not a date"},
      {"now", false, {}, "not a date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cal::Date got{};
    std::string error;
    EXPECT_EQ(parse_date(c.text, today, &got, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(got, c.want);
    } else {
      // rfind from position 0 can match only at the start, so this checks the error's prefix and
      // leaves the rest, such as the list of forms, free to change.
      EXPECT_EQ(error.rfind(std::string(c.text) + ": " + c.error, 0), 0u) << error;
    }
  }
}

// 0 and 3661 lie just outside the range 1 to 3660, while "-1", "7d" and the empty text fail in the
// digit reading.
TEST(DateArg, DaysAndDateTexts) {
  int n = 0;
  std::string error;
  EXPECT_TRUE(parse_days("7", 3660, &n, &error));
  EXPECT_EQ(n, 7);
  for (const char* bad : {"0", "3661", "-1", "7d", ""})
    EXPECT_FALSE(parse_days(bad, 3660, &n, &error)) << bad;
  cal::Date d{};
  EXPECT_TRUE(date_of_text("21000229", &d));
  EXPECT_EQ(iso_date(d), "2100-02-29");
  // One text for each refusal: eight characters that are not digits, only seven digits, a day 32,
  // and 29 February in a year not divisible by 4.
  for (const char* bad : {"PARAMETR", "2024123", "20241232", "20230229"})
    EXPECT_FALSE(date_of_text(bad, &d)) << bad;
  // 2024 is a leap year, so the two steps are 29 February and 1 March.
  EXPECT_EQ(add_days(cal::Date{2024, 2, 28}, 2), (cal::Date{2024, 3, 1}));
}

}  // namespace
}  // namespace mv::cli
