// Alarm times as the alarm program is given them: "hh:mmx", two hour digits (one is enough),
// a colon, two minute digits and x = 'a' or 'p' (either case) for the half of the day.
//
// The time is on the twelve-hour clock: the hour is 1 to 12 (12:15a is a quarter past
// midnight, 12:15p a quarter past noon). An hour of 0 or above 12 is refused, since the letter
// would then say nothing (13:00p is no time of the twelve-hour clock). Anything else is
// malformed.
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

// The time of text, or nothing when it is not a time as above; *why (when given) then says
// what is wrong: "malformed time" or "no hour of the twelve-hour clock".
std::optional<AlarmTime> parse_alarm_time(std::string_view text, std::string* why = nullptr);

// "hh:mm" on the twenty-four-hour clock (the form the resident one is handed), and back
// (nothing when it is not that form).
std::string format_24(AlarmTime t);
std::optional<AlarmTime> parse_24(std::string_view text);
// "hh:mm AM" / "hh:mm PM", as the alarm is shown when it rings.
std::string format_12(AlarmTime t);

// The first moment at or after now (seconds since the epoch) when the local clock shows t:
// today when that minute has not passed yet (the current minute counts as not passed), else
// tomorrow. Days that lack the time (a daylight saving gap) take the moment the host's
// calendar routines normalise it to.
std::time_t next_occurrence(std::time_t now, AlarmTime t);

}  // namespace mv::ringot
