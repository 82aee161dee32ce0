// iCalendar in (RFC 5545), parsed with libical: the VEVENTs and VJOURNALs of a document as
// items the import step (ical_import.h) stores.
//
// Refused as a whole (a CommandError, status 2, naming the file), so that nothing is stored:
// text that is not UTF-8 or holds a NUL byte, text libical cannot parse, no VCALENDAR, a start
// or end on a day no calendar has (30 February), repeating items that would take libical's rule
// iterator over 1,000,000 steps in all (rules every second; an item takes at most 200,000), and
// an error libical marks (X-LIC-ERROR) that is not about one value alone or that is about a
// time or rule (DTSTART, DTEND, DURATION, RRULE, RDATE, EXDATE, RECURRENCE-ID, a time zone's
// offsets). An error about another value (an empty DESCRIPTION, as some clients write, a
// CREATED libical cannot read) only loses that value.
//
// Series: a recurring item's days are its rule's occurrences and its RDATEs, less its EXDATEs
// and the occurrences that a component of the same UID with a RECURRENCE-ID changes; such a
// component is an item of its own. A series with any of these exceptions is never a holiday.
// An item (or a changed occurrence) with STATUS:CANCELLED adds nothing.
//
// Times: a start or end with a time zone (TZID, from the document's VTIMEZONE or the host's
// zone data) or in UTC is converted to the host's local time; a floating time is local.
#pragma once

#include <string>
#include <vector>

#include "calendar/dates.h"

namespace mv::cli {

struct IcsItem {
  std::string uid;
  std::string summary, description;  // UTF-8
  cal::Date start;
  bool all_day = true;
  int days = 1;           // all-day: the days it covers, 1..366
  int start_minute = -1;  // timed: local time of day, minutes
  int end_minute = -1;    // timed: the end's time of day, or -1 without an end
  // A yearly rule with no end on a month and day, or on the n-th (1-4, or last) weekday of a
  // month, of an all-day item of one day: the holiday it can become.
  enum class Yearly { none, fixed, variable };
  Yearly yearly = Yearly::none;
  int month = 0, day = 0;  // fixed
  int occurrence = 0;      // variable: 0..3, or 4 for the last
  int weekday = 0;         // variable: 0..6, 0 = Sunday
  // Any recurring item (an RRULE or RDATEs): its days from one year before today to two years
  // after (at most 1,000), the start's own day included when it falls there. Empty for a
  // single item.
  bool recurring = false;
  std::vector<cal::Date> occurrences;
};

// The items of text (the file's whole content; name names it in messages).
std::vector<IcsItem> read_ics(const std::string& text, const std::string& name,
                              const cal::Date& today);

}  // namespace mv::cli
