/*
 * Converts between calendar dates and continuous day numbers, and supplies the month lengths that
 * the view shows. day_number() is the base: date_of() inverts it by searching, and weekday() needs
 * only its result.
 */
#include "calendar/dates.h"

#include <cstdio>

namespace mv::cal {

const char* const kMonthNames[13] = {"",        "January",  "February", "March",  "April",
                                     "May",     "June",     "July",     "August", "September",
                                     "October", "November", "December"};

std::int32_t day_number(int month, int day, int year) {
  // March-based years: m = 0 is March, so that the leap day ends the year.
  std::int32_t y = year + 399 + (month + 9) / 12;
  std::int32_t m = (month + 9) % 12;
  // (153 * m + 2) / 5 is the number of days before month m, 31 for April (m = 1). For 1 January
  // 1992, y = 2391 and m = 10: 872715 + 597 - 23 + 5 + 306 + 1 - 146037 = 727564.
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 146037;
}

// The second % 7 keeps the result in 0 to 6 for negative numbers too, as C++ remainders take the
// dividend's sign.
int weekday(std::int32_t n) { return static_cast<int>(((n + 5) % 7 + 7) % 7); }

Date date_of(std::int32_t n) {
  // Search the year, then the month; day numbers are continuous.
  int year = static_cast<int>((static_cast<std::int64_t>(n) * 400) / 146097) + 1;
  while (day_number(1, 1, year) > n) --year;
  while (day_number(1, 1, year + 1) <= n) ++year;
  // The year found above starts on or before n, so the search can stop at January without testing
  // it.
  int month = 12;
  while (month > 1 && day_number(month, 1, year) > n) --month;
  return Date{year, month, static_cast<int>(n - day_number(month, 1, year)) + 1};
}

bool display_leap_year(int year) { return year % 4 == 0; }

int month_length(int month, int year) {
  static const int kLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2) return display_leap_year(year) ? 29 : 28;
  return kLengths[month];
}

std::string date_text(const Date& d) {
  char buf[16];
  // The remainders limit the field widths: year 12024 is written as 2024.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  return buf;
}

}  // namespace mv::cal
