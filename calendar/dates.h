// Date arithmetic of the calendar: day numbers, weekdays, month names and lengths.
//
// A day number counts days continuously on the Gregorian calendar (1 January 1992 = 727564,
// 1 January 2000 = 730486); differences of day numbers are day counts, and ranges are kept as
// pairs of them. The weekday is (n + 5) mod 7 with 0 = Sunday.
//
// The month view shows February with 29 days in every year divisible by 4, with no century
// exception (1900 and 2100 get 29 days): month_length() follows that display rule, while
// day_number() follows the Gregorian rules.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace mv::cal {

struct Date {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  auto operator<=>(const Date&) const = default;
};

// The years the calendar shows: the four-digit years Go to date accepts.
inline constexpr int kFirstYear = 1000;
inline constexpr int kLastYear = 9999;

// Month names, index 1-12 ("January" .. "December"); entry 0 is "".
extern const char* const kMonthNames[13];

// Day number of a date (month 1-12, day 1-31, year >= 1).
std::int32_t day_number(int month, int day, int year);
inline std::int32_t day_number(const Date& d) { return day_number(d.month, d.day, d.year); }

// 0 = Sunday .. 6 = Saturday.
int weekday(std::int32_t day_number);

// The date of a day number (inverse of day_number for valid dates).
Date date_of(std::int32_t day_number);

// February has 29 days when the year is divisible by 4 (the display rule above).
bool display_leap_year(int year);
// Days of the month, February by the display rule.
int month_length(int month, int year);

// "yyyymmdd" (format "%04d%02d%02d").
std::string date_text(const Date& d);

}  // namespace mv::cal
