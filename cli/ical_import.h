// import-ics: the items of an iCalendar document (ical_reader.h) into the days' notes and the
// holiday tables, through the import step of note_merge.h.
//   - A timed item adds "HH:MM-HH:MM SUMMARY" (or "HH:MM SUMMARY" without an end) and its
//     description to its start's day; an all-day item "SUMMARY" and its description to each
//     day it covers (at most 366).
//   - A yearly rule that can be a holiday (ical_reader.h) becomes a fixed or variable holiday
//     when the table has room, no holiday of that date or rule exists, and its name fits the
//     two 10-character lines (split at a blank, or cut with a hyphen); the same holiday there
//     already is skipped. Any other recurring item adds its occurrences (one year before today
//     to two years after).
//   - Days outside the calendar's years are passed over.
// Everything is worked out before the first write. A day whose note would pass the limits is
// not changed: it is named in *refused and the rest goes on.
#pragma once

#include <string>
#include <vector>

#include "calendar/holiday_table.h"
#include "cli/database_access.h"
#include "cli/ical_reader.h"

namespace mv::cli {

struct ImportCounts {
  int blocks_added = 0;  // blocks added to notes
  int days_changed = 0;
  int already_there = 0;  // blocks and holidays skipped as present
  int holidays_added = 0;
  std::vector<std::string> refused;  // one message per day not changed
  std::size_t unmapped = 0;          // characters taken in as '?'
};

// The two 10-character lines of a holiday name (code page 437), or false when it cannot fit.
bool holiday_lines(const std::string& name, std::string* first, std::string* second);

// What one item gives, by the rules above (texts in code page 437): its block and the
// calendar days it goes to, and the holiday its yearly rule can become.
struct ImportedHoliday {
  bool fixed = true;
  int month = 0;
  int a = 0;  // fixed: the day; variable: the occurrence, 0..3 or kLastOccurrence
  int b = 0;  // variable: the weekday, 0..6
  std::string first, second;
};
struct ImportedItem {
  std::vector<std::string> block;  // empty: the item gives no lines
  std::vector<cal::Date> days;
  bool can_be_holiday = false;  // its rule can be a holiday and its name fits the two lines
  ImportedHoliday holiday;
};
ImportedItem imported_item(const IcsItem& it, std::size_t* unmapped);

// How the holiday h fits the tables: the same holiday (date or rule and name) is there, its
// date or rule is free and the table has room, or neither.
enum class HolidayFit { present, free, taken };
HolidayFit holiday_fit(const ImportedHoliday& h, const HolidayTables& tables);

ImportCounts import_items(DatabaseAccess& a, const std::vector<IcsItem>& items);

}  // namespace mv::cli
