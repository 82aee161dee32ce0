// The DATE and DAYS operands of the commands.
//
// DATE: YYYY-MM-DD, the calendar's MM/DD/YYYY, today, tomorrow, yesterday (any letter case),
// +N or -N days from today. A date is valid when the calendar shows it: its year in
// kFirstYear..kLastYear and its day within the month as the calendar draws it (February has
// 29 days in every year divisible by 4). Days are counted on the Gregorian calendar.
#pragma once

#include <string>

#include "calendar/dates.h"

namespace mv::cli {

// The date text means, with today given. False with *error (one line naming the text).
bool parse_date(const std::string& text, const cal::Date& today, cal::Date* out,
                std::string* error);

// A count of days, 1 to max. False with *error.
bool parse_days(const std::string& text, int max, int* out, std::string* error);

// The day n days after d (n may be negative), on the Gregorian calendar.
cal::Date add_days(const cal::Date& d, long n);

// True when the calendar shows the date (as above).
bool calendar_date(const cal::Date& d);

// "YYYY-MM-DD".
std::string iso_date(const cal::Date& d);

// The date of a note's Date field "yyyymmdd"; false when it is no such date.
bool date_of_text(const std::string& yyyymmdd, cal::Date* out);

// Today's date on the host's clock.
cal::Date today();

}  // namespace mv::cli
