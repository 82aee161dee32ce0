// What the month view draws into the day cells besides the day numbers: which days of a month
// have a note (the note mark, 0Dh), and which holiday names fall on each day.
//
// Rules (the month drawing applies them in this order for each day):
//   - note: the day has a record with Switch "N" and Date "yyyymmdd" (exact match in index
//     "date & time"); one lookup per day.
//   - variable holiday: the first entry of the variable table with the month and the day's
//     weekday whose occurrence is (day - 1) / 7 (0 on the first such weekday of the month) or
//     the last one when no such weekday follows in the month. Drawn by its two name lines.
//   - fixed holiday: the first entry of the fixed table with the month and day. Drawn after the
//     variable one, overwriting it. On the earlier day of a shared cell (the day seven days
//     later exists in the month and is drawn into the same cell of the last grid row) it is
//     drawn as "*" at row r, column c + 1 in yellow, unless the drawing is a highlight, which
//     shows the names.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "calendar/program_state.h"

namespace mv::cal {

// Two name lines as the cell shows them (10 characters each, from column c - 1, rows r, r + 1).
struct HolidayNames {
  std::string first;
  std::string second;
  bool operator==(const HolidayNames&) const = default;
};

class MonthData {
 public:
  MonthData() = default;
  // A month with no notes and the holidays of the program's holiday tables.
  MonthData(int year, int month);

  int year() const { return year_; }
  int month() const { return month_; }
  // Days in the month (February by the display rule) and the weekday of the 1st (0 = Sunday).
  int length() const { return length_; }
  int first_weekday() const { return first_weekday_; }

  // For day 1..length(); false / empty outside it.
  bool has_note(int day) const;
  const std::optional<HolidayNames>& variable_holiday(int day) const;
  const std::optional<HolidayNames>& fixed_holiday(int day) const;

  // The names that show in the day's cell: the fixed holiday's, else the variable one's.
  const std::optional<HolidayNames>& names(int day) const;

  // True when day is the earlier of two days drawn into one cell of the last row.
  bool is_earlier_of_shared_cell(int day) const;
  // True when the month drawing shows "*" for the day instead of the fixed holiday's names
  // (a fixed holiday on the earlier day of a shared cell); a highlight never shows the star.
  bool shows_star(int day) const { return fixed_holiday(day).has_value() && is_earlier_of_shared_cell(day); }

  // Sets or clears a day's note mark (after a note is saved or deleted).
  void set_note(int day, bool has);

 private:
  struct Day {
    bool note = false;
    std::optional<HolidayNames> variable;
    std::optional<HolidayNames> fixed;
  };
  const Day& at(int day) const;

  int year_ = 0;
  int month_ = 0;
  int length_ = 0;
  int first_weekday_ = 0;
  std::array<Day, 32> days_{};  // index = day of the month; 0 unused
};

// The month year/month with the note marks read from the program's database (none while the
// program runs without one) and the holidays of the loaded holiday tables.
MonthData month_data(const ProgramState& st, int year, int month);

// True when the day has a note in the program's database.
bool day_has_note(const ProgramState& st, const Date& d);

}  // namespace mv::cal
