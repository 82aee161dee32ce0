/*
 * Holds the fixed and variable holidays in two lists of limited size and works out which day a
 * rule such as "last Monday" falls on. Entries stay in the order they were appended, so one added
 * after loading stands at the end until the next load. Searches are linear and return the first
 * match. Occurrence and weekday count from 0 throughout.
 */
#include "calendar/holiday_table.h"

namespace mv {

namespace {

// The longest a month can be (February 29 days), index = month.
constexpr int kMaxMonthLength[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Cuts a name that is too long but does not pad a short one; holiday_name_field does that.
std::string slot(std::string s) {
  if (s.size() > static_cast<std::size_t>(kHolidaySlotSize)) s.resize(kHolidaySlotSize);
  return s;
}

}  // namespace

bool fixed_holiday_valid(int month, int day) {
  // The month is tested first because it indexes the array. 29 February passes, as no year is
  // known here.
  return month >= 1 && month <= 12 && day >= 1 && day <= kMaxMonthLength[month];
}

bool variable_holiday_valid(int month, int occurrence, int weekday) {
  return month >= 1 && month <= 12 && occurrence >= 0 && occurrence <= kLastOccurrence &&
         weekday >= 0 && weekday <= 6;
}

// A false result leaves the list as it was, and the loader relies on it to pass over a bad record.
bool HolidayTables::append_fixed(FixedHoliday h) {
  if (fixed_.size() >= static_cast<std::size_t>(kHolidayTableSize)) return false;
  if (!fixed_holiday_valid(h.month, h.day)) return false;
  h.first = slot(std::move(h.first));
  h.second = slot(std::move(h.second));
  fixed_.push_back(std::move(h));
  return true;
}

bool HolidayTables::append_variable(VariableHoliday h) {
  if (variable_.size() >= static_cast<std::size_t>(kHolidayTableSize)) return false;
  if (!variable_holiday_valid(h.month, h.occurrence, h.weekday)) return false;
  h.first = slot(std::move(h.first));
  h.second = slot(std::move(h.second));
  variable_.push_back(std::move(h));
  return true;
}

bool HolidayTables::remove_fixed(int month, int day) {
  for (auto it = fixed_.begin(); it != fixed_.end(); ++it) {
    if (it->month == month && it->day == day) {
      // The erase invalidates the iterator, so the function returns at once.
      fixed_.erase(it);
      return true;
    }
  }
  return false;
}

bool HolidayTables::remove_variable(int month, int occurrence, int weekday) {
  for (auto it = variable_.begin(); it != variable_.end(); ++it) {
    if (it->month == month && it->occurrence == occurrence && it->weekday == weekday) {
      variable_.erase(it);
      return true;
    }
  }
  return false;
}

// A known date gets its new names in place, which needs no room, so renaming works on a full
// table.
bool HolidayTables::put_fixed(const FixedHoliday& h) {
  for (auto& e : fixed_) {
    if (e.month == h.month && e.day == h.day) {
      e.first = slot(h.first);
      e.second = slot(h.second);
      return true;
    }
  }
  return append_fixed(h);
}

bool HolidayTables::put_variable(const VariableHoliday& h) {
  for (auto& e : variable_) {
    if (e.month == h.month && e.occurrence == h.occurrence && e.weekday == h.weekday) {
      e.first = slot(h.first);
      e.second = slot(h.second);
      return true;
    }
  }
  return append_variable(h);
}

// The pointer leads into the vector and is good only until entries are added or removed.
const FixedHoliday* HolidayTables::find_fixed(int month, int day) const {
  for (const auto& e : fixed_)
    if (e.month == month && e.day == day) return &e;
  return nullptr;
}

const VariableHoliday* HolidayTables::find_variable(int month, int weekday, int occurrence) const {
  for (const auto& e : variable_)
    if (e.month == month && e.weekday == weekday && e.occurrence == occurrence) return &e;
  return nullptr;
}

// Two rules can meet on one day: in a 28-day month the 22nd is both the fourth and the last of its
// weekday. The earlier entry wins.
const VariableHoliday* HolidayTables::variable_on(int month, int weekday, int day,
                                                  int month_length) const {
  for (const auto& e : variable_)
    if (e.month == month && e.weekday == weekday &&
        variable_occurrence_on(e.occurrence, day, month_length))
      return &e;
  return nullptr;
}

HolidayTables& holiday_tables() {
  static HolidayTables tables;
  return tables;
}

bool variable_occurrence_on(int occurrence, int day, int month_length) {
  // The last one has no same weekday a week later: with 31 days, the 25th gives 32 and matches,
  // the 24th gives 31 and does not.
  if (occurrence == kLastOccurrence) return day + 7 > month_length;
  return (day - 1) / 7 == occurrence;
}

int variable_holiday_day(int first_weekday, int month_length, int occurrence, int weekday) {
  // first_weekday is the weekday of the 1st. The added 7 keeps the remainder from being negative:
  // for weekday 4 in a month starting on 5, -1 becomes 6 and first is the 7th.
  int first = 1 + ((weekday - first_weekday) % 7 + 7) % 7;
  // Adds the whole weeks that still fit: from the 4th in a 30-day month, 26 / 7 = 3 weeks lead to
  // the 25th.
  if (occurrence == kLastOccurrence) return first + 7 * ((month_length - first) / 7);
  return first + 7 * occurrence;
}

std::string holiday_name_field(std::string_view name) {
  std::string s(name.substr(0, kHolidayNameSize));
  s.resize(kHolidayNameSize, ' ');
  return s;
}

}  // namespace mv
