// The holidays as records of the calendar's database, and the changes the holiday dialogs
// make to records and tables together.
//
// Records (found through index "phone index", key Switch, Short note):
//   SWITCH SHORT NOTE                      NOTE
//   "F"    month, day (2 bytes)            month, day, first name (10), second name (10)
//   "V"    month, occurrence, weekday      the same 3 bytes, first name (10), second name (10)
// with months 1..12, days 1..31, occurrences 1..5 (1..4 the first .. fourth such weekday of the
// month, 5 the last) and weekdays 1..7 (1 = Sunday) as raw bytes.
// The tables keep occurrence - 1 and weekday - 1.
#pragma once

#include <string>
#include <string_view>

#include "calendar/holiday_table.h"
#include "db/isam/isam.h"

namespace mv {

// Adds the six holidays of a new database through "phone index", fixed ones first: New Years
// Day, Independence Day, Christmas Day, Thanksgiving (fourth Thursday of November), Memorial
// Day (last Monday of May: occurrence 5), Labor Day (first Monday of September). Returns 1 or -1.
int add_default_holidays(ISAMDB* db);

// Loads both tables from the database (at most 25 entries each, in key order). Records whose
// values are out of range are passed over, so that they cannot end a table early. With no
// database or no "phone index" the tables stay empty. Returns 1, or -1 when a read failed
// (the tables then hold what was read before it).
int load_holiday_tables(ISAMDB* db, HolidayTables& tables);

// What a change of a holiday did.
enum class HolidayChange {
  added,      // a new holiday was stored
  renamed,    // the holiday of that date / rule got the new names
  removed,    // both names blank: the holiday was removed
  nothing,    // both names blank and no such holiday
  full,       // refused: the table holds 25 holidays already
  bad_date,   // refused: month or day out of range / month, occurrence or weekday not chosen
  failed,     // the database refused the change (isamerrno); the table is unchanged
};

// The message a refusal or failure shows, ending in "Press any key..."; empty for the others.
std::string holiday_change_message(HolidayChange c);

// Sets the fixed holiday of month/day to the two name lines (up to 10 characters each):
// removes its records, then stores the new one unless the first characters of both lines are
// blank, and updates the table to match. The database is flushed.
HolidayChange set_fixed_holiday(ISAMDB* db, HolidayTables& tables, int month, int day,
                                std::string_view first, std::string_view second);

// The same for the variable holiday of month (1..12), occurrence (1..4, 5 = the last) and weekday
// (1..7, 1 = Sunday); 0 for a value that was never chosen is refused.
HolidayChange set_variable_holiday(ISAMDB* db, HolidayTables& tables, int month, int occurrence,
                                   int weekday, std::string_view first, std::string_view second);

}  // namespace mv
