// The holiday tables: the fixed holidays (same month and day every year) and the variable
// holidays (the first to fourth, or the last, given weekday of a month), as the month view
// reads them.
//
// Each table holds at most 25 entries in the order they were loaded or added; the first entry
// that matches a day is the one drawn. The tables are loaded from the database at start-up
// (holiday_store.h) and changed by the holiday dialogs (holiday_dialog.h).
//
// Invariants kept by every operation here: no entry has month 0 (month 0 was the end marker of
// the stored form, so such an entry would hide the ones after it), months are 1..12, fixed days
// 1..31, occurrences 0..4 (kLastOccurrence), weekdays 0..6 (0 = Sunday), and no table grows
// past 25 entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

inline constexpr int kHolidayTableSize = 25;
inline constexpr int kHolidayNameSize = 10;   // characters of a name line in a record
inline constexpr int kHolidaySlotSize = 15;   // characters a table entry keeps of a name line

// A variable holiday's occurrence in a table entry: 0..3 the first .. fourth such weekday of
// the month, kLastOccurrence the last one (the fourth or the fifth, by the month). A record
// stores occurrence + 1, so the last weekday is the byte 5.
inline constexpr int kLastOccurrence = 4;

struct FixedHoliday {
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  std::string first;   // name lines, at most 15 characters each
  std::string second;
};

struct VariableHoliday {
  int month = 0;       // 1..12
  int occurrence = 0;  // 0..3: the first .. fourth such weekday; kLastOccurrence: the last
  int weekday = 0;     // 0..6, 0 = Sunday
  std::string first;
  std::string second;
};

class HolidayTables {
 public:
  const std::vector<FixedHoliday>& fixed() const { return fixed_; }
  const std::vector<VariableHoliday>& variable() const { return variable_; }

  void clear() {
    fixed_.clear();
    variable_.clear();
  }

  // Append an entry. Returns false and changes nothing when the table is full or the entry is
  // out of range (see the invariants above). Names are cut to 15 characters.
  bool append_fixed(FixedHoliday h);
  bool append_variable(VariableHoliday h);

  // Remove the entry of that date / that rule; true when one was removed.
  bool remove_fixed(int month, int day);
  bool remove_variable(int month, int occurrence, int weekday);

  // Replace the names of the entry of that date / rule in place, or append a new entry when
  // there is none. Returns false when there is none and the table is full (or out of range).
  bool put_fixed(const FixedHoliday& h);
  bool put_variable(const VariableHoliday& h);

  // The first entry with that month and day, or null.
  const FixedHoliday* find_fixed(int month, int day) const;
  // The first entry with that month, weekday (0..6) and occurrence (0..4), or null.
  const VariableHoliday* find_variable(int month, int weekday, int occurrence) const;
  // The first entry that falls on day (1..month_length) of month, a day with that weekday
  // (0..6), in a month of month_length days: its occurrence is (day - 1) / 7, or it is
  // kLastOccurrence and day is the month's last such weekday. Null when none does.
  const VariableHoliday* variable_on(int month, int weekday, int day, int month_length) const;

 private:
  std::vector<FixedHoliday> fixed_;
  std::vector<VariableHoliday> variable_;
};

// The program's holiday tables, read by the month drawing.
HolidayTables& holiday_tables();

// True when the values are in range for a stored holiday.
bool fixed_holiday_valid(int month, int day);
bool variable_holiday_valid(int month, int occurrence, int weekday);

// True when day (1..month_length) is the occurrence-th (0..3, or kLastOccurrence) of its
// weekday in a month of month_length days.
bool variable_occurrence_on(int occurrence, int day, int month_length);

// The day of the month on which a variable holiday falls: the (occurrence+1)-th day with that
// weekday (0 = Sunday), or the last one for kLastOccurrence. first_weekday is the weekday of
// the 1st of the month, month_length its number of days.
int variable_holiday_day(int first_weekday, int month_length, int occurrence, int weekday);

// A name line as a record stores it: the first 10 characters, blank-padded.
std::string holiday_name_field(std::string_view name);

}  // namespace mv
