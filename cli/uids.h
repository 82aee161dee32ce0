// The UIDs of what the calendar exports: the same from export to export of the same item, so
// that a client (and a sync) knows an item again.
//   a day's note            morvanda-note-YYYYMMDD
//   a fixed holiday         morvanda-holiday-MMDD
//   a variable holiday      morvanda-holiday-MM-O-W   (O occurrence 1-4 or 5 for the last,
//                                                      W weekday 1-7, 1 = Sunday)
//   a phone entry           morvanda-phone-<16 hex digits of a hash of its name>, and for the
//                           second, third ... entry of the same name (in the list's order)
//                           that UID followed by -2, -3 ...
#pragma once

#include <string>
#include <string_view>

#include "calendar/dates.h"

namespace mv::cli {

std::string note_uid(const cal::Date& d);
std::string fixed_holiday_uid(int month, int day);
// occurrence 0..3 or kLastOccurrence, weekday 0..6 (the holiday table's values).
std::string variable_holiday_uid(int month, int occurrence, int weekday);
// name: the entry's name as stored (code page 437, trailing blanks ignored); nth: 1 for the
// first entry of that name, 2 for the second ...
std::string phone_uid(std::string_view name, int nth = 1);

}  // namespace mv::cli
