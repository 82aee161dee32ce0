/*
 * Turns typed twelve-hour times into AlarmTime, AlarmTime into text for either clock, and
 * AlarmTime into a moment on the local calendar. The parsers check the shape of the text before
 * they compute numbers from it. No state is kept here, but next_occurrence depends on the
 * process's time zone.
 */
#include "ringot/alarm_time.h"

#include <cctype>
#include <cstdio>

namespace mv::ringot {

namespace {
// Plain comparisons do not depend on the locale and accept negative char values, which isdigit
// must not be given.
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::optional<AlarmTime> parse_alarm_time(std::string_view s, std::string* why) {
  auto fail = [why](const char* what) -> std::optional<AlarmTime> {
    if (why) *why = what;
    return std::nullopt;
  };
  // h:mmx or hh:mmx
  std::size_t colon = s.find(':');
  if (colon != 1 && colon != 2) return fail("malformed time");
  if (s.size() != colon + 4) return fail("malformed time");
  for (std::size_t i = 0; i < colon; ++i)
    if (!digit(s[i])) return fail("malformed time");
  if (!digit(s[colon + 1]) || !digit(s[colon + 2])) return fail("malformed time");
  char half = static_cast<char>(std::tolower(static_cast<unsigned char>(s[colon + 3])));
  if (half != 'a' && half != 'p') return fail("malformed time");
  int hour = 0;
  for (std::size_t i = 0; i < colon; ++i) hour = hour * 10 + (s[i] - '0');
  int minute = (s[colon + 1] - '0') * 10 + (s[colon + 2] - '0');
  // Minutes are checked before the hour, so 13:60p is reported as malformed and not as a wrong
  // hour.
  if (minute > 59) return fail("malformed time");
  if (hour < 1 || hour > 12) return fail("no hour of the twelve-hour clock");
  // 12 counts as 0 within its half of the day: 12:15a becomes 00:15, 12:15p becomes 0 + 12 =
  // 12:15.
  if (hour == 12) hour = 0;
  if (half == 'p') hour += 12;
  return AlarmTime{hour, minute};
}

std::string format_24(AlarmTime t) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour % 24, t.minute % 60);
  return buf;
}

std::optional<AlarmTime> parse_24(std::string_view s) {
  if (s.size() != 5 || s[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (!digit(s[i])) return std::nullopt;
  int h = (s[0] - '0') * 10 + (s[1] - '0');
  int m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return AlarmTime{h, m};
}

std::string format_12(AlarmTime t) {
  int h = t.hour % 12;
  if (h == 0) h = 12;
  char buf[12];
  std::snprintf(buf, sizeof buf, "%02d:%02d %s", h, t.minute % 60, t.hour < 12 ? "AM" : "PM");
  return buf;
}

std::time_t next_occurrence(std::time_t now, AlarmTime t) {
  std::tm today{};
  localtime_r(&now, &today);
  for (int days = 0; days < 3; ++days) {
    std::tm want = today;
    // mktime normalises a day past the end of the month, so the 31st plus one becomes the 1st.
    want.tm_mday += days;
    want.tm_hour = t.hour;
    want.tm_min = t.minute;
    want.tm_sec = 0;
    // A negative value lets mktime work out daylight saving for the wanted day, which may differ
    // from today.
    want.tm_isdst = -1;
    std::time_t at = std::mktime(&want);
    if (at == static_cast<std::time_t>(-1)) continue;
    // The current minute has not passed: an alarm for it rings at once.
    if (at + 59 >= now) return at < now ? now : at;
  }
  return now + 24 * 60 * 60;
}

}  // namespace mv::ringot
