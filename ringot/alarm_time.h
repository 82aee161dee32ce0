// Alarm times as the alarm program is given them: "hh:mmx", two hour digits (one is enough),
// a colon, two minute digits and x = 'a' or 'p' (either case) for the half of the day.
//
// Hours 1-12 are read on the twelve-hour clock (12:15a is a quarter past midnight, 12:15p a
// quarter past noon, 00:15a and 00:15p are taken as 12:15a and 12:15p). Hours 13-23 are
// read on the twenty-four-hour clock whatever the letter says, so that a time typed as
// 15:30p or 15:30a rings at half past three in the afternoon. Anything else is malformed.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mv::ringot {

struct AlarmTime {
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  bool operator==(const AlarmTime&) const = default;
};

// The time of text, or nothing when it is malformed.
std::optional<AlarmTime> parse_alarm_time(std::string_view text);

// "hh:mm" on the twenty-four-hour clock (the form the resident one is handed).
std::string format_24(AlarmTime t);
// "hh:mm AM" / "hh:mm PM", as the alarm is shown when it rings.
std::string format_12(AlarmTime t);

// The first moment at or after now (seconds since the epoch) when the local clock shows t:
// today when that minute has not passed yet (the current minute counts as not passed), else
// tomorrow. Days that lack the time (a daylight saving gap) take the moment the host's
// calendar routines normalise it to.
std::time_t next_occurrence(std::time_t now, AlarmTime t);

}  // namespace mv::ringot
