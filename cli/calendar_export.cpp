/*
 * Turns stored notes and the holiday tables into lists of IcsEvent values. calendar_events puts
 * the holidays first, then walks the notes in date order and passes each through note_event. A
 * note or a fixed holiday gets an event only if its date survives the round trip in gregorian; a
 * variable holiday has its day worked out from the layout of its month in cal::kFirstYear.
 */
#include "cli/calendar_export.h"

#include "cli/calendar_items.h"
#include "cli/date_arg.h"
#include "cli/text_out.h"
#include "cli/uids.h"

namespace mv::cli {

namespace {

const char* const kByDay[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// True when d is a day of the Gregorian calendar.
bool gregorian(const cal::Date& d) { return cal::date_of(cal::day_number(d)) == d; }

}  // namespace

// *out is written only on success. With the lines "", "  Buy" and "milk" the summary is "Buy",
// while the description keeps the empty first line and the indent.
bool note_event(const cal::Date& d, const std::string& note, IcsEvent* out) {
  const std::vector<std::string> lines = note_lines(note);
  std::string summary, description;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string u = utf8_line(lines[i]);
    if (summary.empty()) {
      const std::size_t b = u.find_first_not_of(' ');
      if (b != std::string::npos) summary = u.substr(b);
    }
    if (i > 0) description += "\n";
    description += u;
  }
  if (summary.empty()) return false;
  *out = IcsEvent{note_uid(d), d, 1, summary, description, "", false};
  return true;
}

std::vector<IcsEvent> holiday_events(const HolidayTables& tables) {
  std::vector<IcsEvent> out;
  for (const FixedHoliday& h : tables.fixed()) {
    // The first year from the calendar's first on whose calendar the day stands (29
    // February: a Gregorian leap year).
    for (int y = cal::kFirstYear; y < cal::kFirstYear + 8; ++y) {
      // Eight years in a row hold a leap year even around a year such as 1900, so 29 February
      // finds one; 31 April fails in all eight and adds nothing.
      const cal::Date d{y, h.month, h.day};
      if (!gregorian(d)) continue;
      out.push_back(IcsEvent{
          fixed_holiday_uid(h.month, h.day), d, 1, utf8_line(holiday_name(h.first, h.second)), "",
          "FREQ=YEARLY;BYMONTH=" + std::to_string(h.month) + ";BYMONTHDAY=" + std::to_string(h.day),
          true});
      break;
    }
  }
  for (const VariableHoliday& h : tables.variable()) {
    const int year = cal::kFirstYear;
    const int first_wd = cal::weekday(cal::day_number(h.month, 1, year));
    // December wraps to January of the next year, so the difference of day numbers still gives its
    // length, 31.
    const int next_month = h.month % 12 + 1, next_year = year + (h.month == 12 ? 1 : 0);
    const int length =
        cal::day_number(next_month, 1, next_year) - cal::day_number(h.month, 1, year);
    const int day = variable_holiday_day(first_wd, length, h.occurrence, h.weekday);
    // Occurrences count from 0 in the table and from 1 in BYDAY: occurrence 3 on weekday 4 gives
    // "4TH".
    const std::string n = h.occurrence == kLastOccurrence ? "-1" : std::to_string(h.occurrence + 1);
    out.push_back(IcsEvent{
        variable_holiday_uid(h.month, h.occurrence, h.weekday), cal::Date{year, h.month, day}, 1,
        utf8_line(holiday_name(h.first, h.second)), "",
        "FREQ=YEARLY;BYMONTH=" + std::to_string(h.month) + ";BYDAY=" + n + kByDay[h.weekday],
        true});
  }
  return out;
}

std::vector<IcsEvent> calendar_events(const DatabaseAccess& a, const cal::Date& first,
                                      const cal::Date& last, bool holidays, int* skipped) {
  std::vector<IcsEvent> out;
  if (holidays) out = holiday_events(read_holidays(a));
  each_note(a, cal::date_text(first), cal::date_text(last),
            [&](const std::string& date, const std::string& text) {
              cal::Date d{};
              // A date field that does not parse is passed over uncounted. *skipped is only added
              // to, so the caller sets its starting value.
              if (!date_of_text(date, &d)) return;
              if (!gregorian(d)) {
                ++*skipped;
                return;
              }
              IcsEvent e;
              if (note_event(d, text, &e)) out.push_back(std::move(e));
            });
  return out;
}

}  // namespace mv::cli
