/*
 * Turns the operand texts into dates and day counts and formats dates back. The parsers share
 * digits and literal, which move an index along the text; a form matches only when the index also
 * reaches the end, so trailing characters are refused. parse_date takes today as an argument,
 * which lets a test fix it. The output is written only on success.
 */
#include "cli/date_arg.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "platform/clock.h"

namespace mv::cli {

namespace {

const char kForms[] = "YYYY-MM-DD, MM/DD/YYYY, today, tomorrow, yesterday, +N or -N";

// Digits of s from i, between min and max of them; advances i.
bool digits(const std::string& s, std::size_t* i, int min, int max, int* value) {
  // Reading stops after max digits even when more follow; the caller notices the rest through its
  // next literal or its end check. The index has moved even when the result is false.
  int n = 0, v = 0;
  while (*i < s.size() && std::isdigit(static_cast<unsigned char>(s[*i])) && n < max) {
    v = v * 10 + (s[*i] - '0');
    ++*i;
    ++n;
  }
  *value = v;
  return n >= min;
}

bool literal(const std::string& s, std::size_t* i, char c) {
  if (*i < s.size() && s[*i] == c) {
    ++*i;
    return true;
  }
  return false;
}

}  // namespace

bool calendar_date(const cal::Date& d) {
  // The month is checked before month_length is asked about it.
  return d.year >= cal::kFirstYear && d.year <= cal::kLastYear && d.month >= 1 && d.month <= 12 &&
         d.day >= 1 && d.day <= cal::month_length(d.month, d.year);
}

cal::Date add_days(const cal::Date& d, long n) {
  return cal::date_of(static_cast<std::int32_t>(cal::day_number(d) + n));
}

std::string iso_date(const cal::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

bool date_of_text(const std::string& t, cal::Date* out) {
  // Exactly eight digits are needed, so a record whose key is a word is refused before stoi sees
  // it. The year needs only to be 1 or more here, not within the calendar's range.
  if (t.size() != 8) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  cal::Date d{std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)), std::stoi(t.substr(6, 2))};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > cal::month_length(d.month, d.year) ||
      d.year < 1)
    return false;
  *out = d;
  return true;
}

cal::Date today() {
  DateTime t = now();
  return cal::Date{t.year, t.month, t.day};
}

bool parse_date(const std::string& text, const cal::Date& now_date, cal::Date* out,
                std::string* error) {
  const std::string& s = text;
  cal::Date d{};
  bool parsed = false;
  if (strcasecmp(s.c_str(), "today") == 0) {
    d = now_date, parsed = true;
  } else if (strcasecmp(s.c_str(), "tomorrow") == 0) {
    d = add_days(now_date, 1), parsed = true;
  } else if (strcasecmp(s.c_str(), "yesterday") == 0) {
    d = add_days(now_date, -1), parsed = true;
  } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    std::size_t i = 1;
    int n = 0;
    // At most seven digits: far more days than the calendar's years hold.
    if (digits(s, &i, 1, 7, &n) && i == s.size()) {
      // Seven digits keep n at 9999999 or less, so the sum fits the 32-bit day number; "+12345678"
      // leaves a digit unread and is no date.
      d = add_days(now_date, s[0] == '+' ? n : -n);
      parsed = true;
    }
  } else {
    std::size_t i = 0;
    int a = 0, b = 0, c = 0;
    if (digits(s, &i, 4, 4, &a) && literal(s, &i, '-') && digits(s, &i, 1, 2, &b) &&
        literal(s, &i, '-') && digits(s, &i, 1, 2, &c) && i == s.size()) {
      d = cal::Date{a, b, c}, parsed = true;
    } else {
      // The first attempt may have moved i: "12/31/2024" has had two digits read before it failed
      // as YYYY-MM-DD.
      i = 0;
      if (digits(s, &i, 1, 2, &a) && literal(s, &i, '/') && digits(s, &i, 1, 2, &b) &&
          literal(s, &i, '/') && digits(s, &i, 4, 4, &c) && i == s.size())
        d = cal::Date{c, a, b}, parsed = true;
    }
  }
  if (!parsed) {
    *error = text + ": not a date (" + kForms + ")";
    return false;
  }
  // Tested before calendar_date, which would refuse these years too, so that the message names the
  // range instead of "no such day". Relative forms such as "+3000000" are caught here as well.
  if (d.year < cal::kFirstYear || d.year > cal::kLastYear) {
    *error = text + ": outside the calendar's years " + std::to_string(cal::kFirstYear) + "-" +
             std::to_string(cal::kLastYear);
    return false;
  }
  if (!calendar_date(d)) {
    *error = text + ": no such day";
    return false;
  }
  *out = d;
  return true;
}

bool parse_days(const std::string& text, int max, int* out, std::string* error) {
  std::size_t i = 0;
  int n = 0;
  // Nine digits fit an int, so the comparison with max works on a value that has not overflowed.
  if (!digits(text, &i, 1, 9, &n) || i != text.size() || n < 1 || n > max) {
    *error = text + ": not a number of days from 1 to " + std::to_string(max);
    return false;
  }
  *out = n;
  return true;
}

}  // namespace mv::cli
