/*
 * Builds a month's notes and holidays per day. The constructor copies the holiday names out of the
 * shared tables, so a later table change shows only in a newly built MonthData. Note marks are
 * added afterwards, by month_data from the database or by set_note.
 */
#include "calendar/month_data.h"

#include "calendar/calendar_db.h"
#include "calendar/holiday_table.h"

namespace mv::cal {

namespace {

// Lives at namespace scope because names() returns a reference to it.
const std::optional<HolidayNames> kNone;

HolidayNames names_of(const std::string& first, const std::string& second) {
  return HolidayNames{first, second};
}

}  // namespace

MonthData::MonthData(int year, int month)
    : year_(year), month_(month), length_(month_length(month, year)),
      first_weekday_(weekday(day_number(month, 1, year))) {
  const HolidayTables& t = holiday_tables();
  for (int d = 1; d <= length_; ++d) {
    // With the 1st on a Saturday (6), day 2 gives (6 + 2 - 1) % 7 = 0, Sunday.
    int w = (first_weekday_ + d - 1) % 7;
    if (const VariableHoliday* v = t.variable_on(month, w, d, length_))
      days_[d].variable = names_of(v->first, v->second);
    if (const FixedHoliday* f = t.find_fixed(month, d)) days_[d].fixed = names_of(f->first, f->second);
  }
}

const MonthData::Day& MonthData::at(int day) const {
  static const Day kEmpty;
  // A default-constructed month has length 0, so every day reads as empty.
  if (day < 1 || day > length_) return kEmpty;
  return days_[day];
}

bool MonthData::has_note(int day) const { return at(day).note; }

const std::optional<HolidayNames>& MonthData::variable_holiday(int day) const {
  return at(day).variable;
}

const std::optional<HolidayNames>& MonthData::fixed_holiday(int day) const {
  return at(day).fixed;
}

const std::optional<HolidayNames>& MonthData::names(int day) const {
  const Day& d = at(day);
  if (d.fixed) return d.fixed;
  if (d.variable) return d.variable;
  return kNone;
}

bool MonthData::is_earlier_of_shared_cell(int day) const {
  if (day < 1 || day + 7 > length_) return false;
  // In a 31-day month starting on a Saturday, day 23 is in cell 28 and day 30 in cell 35; day 25
  // is in cell 30 but has no day 32 to share with.
  int cell = day + first_weekday_ - 1;
  return cell >= 28;  // the day seven days later lands in cells 35..39, drawn over 28..32
}

void MonthData::set_note(int day, bool has) {
  if (day >= 1 && day <= length_) days_[day].note = has;
}

MonthData month_data(const ProgramState& st, int year, int month) {
  MonthData m(year, month);
  ISAMDB* db = database(st);
  // Without a database or its index the month still carries its holidays.
  if (db == nullptr) return m;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  if (idx == nullptr) return m;
  for (int d = 1; d <= m.length(); ++d)
    m.set_note(d, note_exists(db, idx, date_text(Date{year, month, d})));
  return m;
}

bool day_has_note(const ProgramState& st, const Date& d) {
  ISAMDB* db = database(st);
  if (db == nullptr) return false;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  return idx != nullptr && note_exists(db, idx, date_text(d));
}

}  // namespace mv::cal
