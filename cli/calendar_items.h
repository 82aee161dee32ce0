// What the calendar keeps, as the commands hand it out: a day's note as text lines, the
// holidays of a day and their names, the phone entries in name order. Texts stay in code page
// 437 here; text_out.h turns them into UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/dates.h"
#include "calendar/holiday_table.h"
#include "cli/database_access.h"
#include "lists/phone_entry.h"

namespace mv::cli {

// The lines of a Note text (74 columns to a line): each without its trailing blanks, leading
// blanks kept, the trailing empty lines dropped. An empty or blank note has no line.
std::vector<std::string> note_lines(std::string_view note);

// A holiday's name from its cell's two lines: each trimmed, joined with a blank; a first line
// ending in '-' is joined without the blank and the hyphen ("Thanks-" + "giving" gives
// "Thanksgiving"); either line alone when the other is blank.
std::string holiday_name(std::string_view first, std::string_view second);

// The names of the holidays on date d, fixed ones first, each table in its order.
std::vector<std::string> holidays_on(const HolidayTables& tables, const cal::Date& d);

// Both holiday tables from the database; damage is status 4.
HolidayTables read_holidays(const DatabaseAccess& a);

// The note of a day ("yyyymmdd"); false when the day has none. Damage is status 4.
bool read_note(const DatabaseAccess& a, const std::string& yyyymmdd, std::string* text);

// Every note from the day first to the day last ("yyyymmdd", both included) in date order:
// fn(date field, note text). Damage is status 4.
void each_note(const DatabaseAccess& a, const std::string& first, const std::string& last,
               const std::function<void(const std::string&, const std::string&)>& fn);

// The phone entries in name order from the first whose name is not below name (letter case
// ignored, as the phone list's search). Damage is status 4.
std::vector<PhoneEntry> read_phone_entries(const DatabaseAccess& a, const std::string& name);

// A phone entry's part without its trailing blanks.
std::string trimmed(std::string_view s);

// s without its leading and trailing blanks.
std::string trim_blanks(std::string_view s);

}  // namespace mv::cli
