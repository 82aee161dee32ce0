// iCalendar out (RFC 5545), written with libical: one VCALENDAR (VERSION:2.0, a PRODID naming
// Morvanda and its version, CALSCALE:GREGORIAN) of all-day VEVENTs, each with DTSTART;
// VALUE=DATE its first day, DTEND the day after its last, SUMMARY, DESCRIPTION (when there
// is one), TRANSP:TRANSPARENT, DTSTAMP, UID, and for a holiday its RRULE and
// CATEGORIES:HOLIDAY. Lines end in CR LF and are folded at 75 octets (never inside a UTF-8
// character); text values are escaped. The calendar's own lines come from libical's
// serialiser; each event is put together here from its values, those that need escaping or a
// grammar encoded by libical, so that its lines are the ones libical's serialiser writes for
// the same component (a test holds them to it) at a fraction of the cost.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "calendar/dates.h"

namespace mv::cli {

struct IcsEvent {
  std::string uid;
  cal::Date start;
  int days = 1;
  std::string summary;      // UTF-8
  std::string description;  // UTF-8, lines joined by "\n"; empty: none
  std::string rrule;        // "FREQ=YEARLY;..." or empty
  bool holiday = false;
};

// The whole document; stamp is the DTSTAMP (UTC).
std::string ics_document(const std::vector<IcsEvent>& events, std::time_t stamp);

}  // namespace mv::cli
