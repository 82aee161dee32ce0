/*
 * Reads notes, holidays and phone entries through the handles of DatabaseAccess and cleans up
 * their padded text. The range readers share one pattern: isamfind sets the index at or after a
 * key, read_current fetches the record there and isamnext moves on, with each result passed to
 * a.check. Notes and phone entries are told apart by the record's sw field, which is also the
 * first part of the search key.
 */
#include "cli/calendar_items.h"

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "transfer/note_export.h"

namespace mv::cli {

// Drops blanks and NUL bytes at the end only; leading blanks stay.
std::string trimmed(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\0')) --end;
  std::size_t start = 0;
  return std::string(s.substr(start, end - start));
}

std::string trim_blanks(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> note_lines(std::string_view note) {
  std::vector<std::string> lines = transfer::note_text_lines(note);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string holiday_name(std::string_view first, std::string_view second) {
  // trimmed has to run first: trim_blanks knows only blanks and would stop at NUL padding, leaving
  // it in the name.
  std::string a = trim_blanks(trimmed(first)), b = trim_blanks(trimmed(second));
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '-') return a.substr(0, a.size() - 1) + b;
  return a + " " + b;
}

std::vector<std::string> holidays_on(const HolidayTables& tables, const cal::Date& d) {
  std::vector<std::string> names;
  for (const FixedHoliday& h : tables.fixed())
    if (h.month == d.month && h.day == d.day) names.push_back(holiday_name(h.first, h.second));
  const int wd = cal::weekday(cal::day_number(d));
  // The month's length is needed to tell whether the day is the last of its weekday: in a month of
  // 30 days, the 24th is and the 23rd is not.
  const int length = cal::month_length(d.month, d.year);
  for (const VariableHoliday& h : tables.variable())
    if (h.month == d.month && h.weekday == wd &&
        variable_occurrence_on(h.occurrence, d.day, length))
      names.push_back(holiday_name(h.first, h.second));
  return names;
}

HolidayTables read_holidays(const DatabaseAccess& a) {
  HolidayTables t;
  if (load_holiday_tables(a.db(), t) != 1) a.damaged();
  return t;
}

bool read_note(const DatabaseAccess& a, const std::string& yyyymmdd, std::string* text) {
  const char* key[3] = {"N", yyyymmdd.c_str(), nullptr};
  const int r = isamfind(a.db(), a.date_index(), key);
  a.check(r);
  // An inexact find stands on some other record, so anything but an exact match means the day has
  // no note.
  if (r != ISAM_EXACT) return false;
  cal::CalendarRecord rec;
  a.check(cal::read_current(a.db(), a.date_index(), rec));
  *text = std::move(rec.note);
  return true;
}

void each_note(const DatabaseAccess& a, const std::string& first, const std::string& last,
               const std::function<void(const std::string&, const std::string&)>& fn) {
  const char* key[3] = {"N", first.c_str(), nullptr};
  int r = isamfind(a.db(), a.date_index(), key);
  a.check(r);
  while (r == ISAM_EXACT || r == ISAM_INEXACT || r == ISAM_OK) {
    cal::CalendarRecord rec;
    a.check(cal::read_current(a.db(), a.date_index(), rec));
    // Dates are yyyymmdd text, so comparing strings compares days. The index is in key order, so
    // the first record past last, or of another kind, ends the walk.
    if (rec.sw != "N" || rec.date > last) break;
    fn(rec.date, rec.note);
    // The walk goes on from the index's current record, so fn must not move the date index.
    r = isamnext(a.db(), a.date_index());
    a.check(r);
  }
}

std::vector<PhoneEntry> read_phone_entries(const DatabaseAccess& a, const std::string& name) {
  std::vector<PhoneEntry> out;
  const char* key[3] = {kPhoneSwitch, name.c_str(), nullptr};
  int r = isamfind(a.db(), a.phone_index(), key);
  a.check(r);
  while (r == ISAM_EXACT || r == ISAM_INEXACT || r == ISAM_OK) {
    cal::CalendarRecord rec;
    a.check(cal::read_current(a.db(), a.phone_index(), rec));
    // There is no upper bound on the name: the list runs until the records of this kind or the
    // index end.
    if (rec.sw != kPhoneSwitch) break;
    out.push_back(parse_phone_note(rec.note));
    r = isamnext(a.db(), a.phone_index());
    a.check(r);
  }
  return out;
}

}  // namespace mv::cli
