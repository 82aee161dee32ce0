// The calendar as iCalendar events (ical_writer.h): a day's note is an all-day VEVENT on its
// day, with SUMMARY its first non-blank line (trimmed) and DESCRIPTION its whole text (the
// lines of calendar_items.h, in UTF-8); a holiday is a yearly VEVENT from its first
// occurrence in the calendar's first year: RRULE:FREQ=YEARLY;BYMONTH=m;BYMONTHDAY=d for a
// fixed one, RRULE:FREQ=YEARLY;BYMONTH=m;BYDAY=nDD for a variable one (n 1-4, -1 for the
// last), with CATEGORIES:HOLIDAY and SUMMARY its name. UIDs as uids.h gives them.
#pragma once

#include <string>
#include <vector>

#include "calendar/holiday_table.h"
#include "cli/database_access.h"
#include "cli/ical_writer.h"

namespace mv::cli {

// The event of a note (date, Note text); false when the note has no text.
bool note_event(const cal::Date& d, const std::string& note, IcsEvent* out);

// The events of both holiday tables. A fixed holiday on a day no year has (31 April) gives
// none.
std::vector<IcsEvent> holiday_events(const HolidayTables& tables);

// The events of the notes from first to last (both included) and, unless holidays is
// false, of the holidays. A note on a day the Gregorian calendar does not have (29 February
// 2100, which the calendar shows) is left out and counted in *skipped.
std::vector<IcsEvent> calendar_events(const DatabaseAccess& a, const cal::Date& first,
                                      const cal::Date& last, bool holidays, int* skipped);

}  // namespace mv::cli
