/*
 * Answers show, agenda, find and phone by reading the database and appending text or JSON to the
 * caller's string. The three day queries turn what they read into a list of items, one per holiday
 * or note, and hand it to a common printer that also gives the status; phone formats its entries
 * itself. Arguments are parsed or converted before the database is opened, so a bad date or day
 * count is refused first.
 */
#include "cli/queries.h"

#include <algorithm>
#include <set>

#include "calendar/calendar_db.h"
#include "cli/calendar_items.h"
#include "cli/command_error.h"
#include "cli/date_arg.h"
#include "cli/text_out.h"
#include "platform/cp437_text.h"
#include "transfer/find_notes.h"
#include "transfer/note_export.h"

namespace mv::cli {

namespace {

// Indexed by cal::weekday, whose count starts at 0 for Sunday: 2024-12-25 gives 3, Wednesday.
const char* const kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

struct Item {
  std::string date;  // ISO
  bool holiday = false;
  std::vector<std::string> lines;  // code page 437
};

// Prints items grouped by day, or as JSON; the status.
int print_items(const std::vector<Item>& items, bool json, std::string* out) {
  if (json) {
    *out += "[";
    // Each item first ends the line before it, with a comma from the second item on, so no comma
    // trails and an empty list closes as "[]".
    bool first = true;
    for (const Item& it : items) {
      std::string text;
      for (std::size_t i = 0; i < it.lines.size(); ++i) {
        if (i > 0) text += "\n";
        text += utf8_line(it.lines[i]);
      }
      *out += first ? "\n" : ",\n";
      first = false;
      *out += "  {\"date\": " + json_string(it.date) +
              ", \"kind\": " + json_string(it.holiday ? "holiday" : "note") +
              ", \"text\": " + json_string(text) + "}";
    }
    *out += items.empty() ? "]\n" : "\n]\n";
    return items.empty() ? kNothing : kDone;
  }
  std::string day;
  for (const Item& it : items) {
    // A heading is written only when the date differs from the item before, so the items of one
    // day must stand together.
    if (it.date != day) {
      day = it.date;
      cal::Date d{};
      std::string wd;
      // "2024-12-25" is cut to "20241225", the form date_of_text reads; if that gives no date, the
      // weekday stays empty.
      if (date_of_text(day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2), &d))
        wd = kWeekdays[cal::weekday(cal::day_number(d))];
      *out += day + " " + wd + "\n";
    }
    if (it.holiday) {
      *out += "  " + utf8_line(it.lines.empty() ? std::string() : it.lines[0]) + " (holiday)\n";
    } else {
      for (const std::string& l : it.lines) *out += "  " + utf8_line(l) + "\n";
    }
  }
  return items.empty() ? kNothing : kDone;
}

// The items of the days from..to (day numbers), in date order.
std::vector<Item> day_items(const DatabaseAccess& a, const cal::Date& from, int days) {
  const HolidayTables tables = read_holidays(a);
  const cal::Date to = add_days(from, days - 1);
  std::vector<std::pair<std::string, std::string>> notes;  // date field, text
  each_note(
      a, cal::date_text(from), cal::date_text(to),
      [&](const std::string& date, const std::string& text) { notes.emplace_back(date, text); });
  std::vector<Item> items;
  // n is the first note not yet taken. Notes and days are compared as date texts, so this merge
  // needs the notes in date order and texts that sort as their dates do.
  std::size_t n = 0;
  auto note_item = [&](const std::pair<std::string, std::string>& note) {
    cal::Date nd{};
    std::vector<std::string> lines = note_lines(note.second);
    if (!lines.empty() && date_of_text(note.first, &nd))
      items.push_back(Item{iso_date(nd), false, std::move(lines)});
  };
  for (int i = 0; i < days; ++i) {
    const cal::Date d = add_days(from, i);
    const std::string key = cal::date_text(d);
    // A note on a day the Gregorian count passes over (29 February of a century year, which
    // the calendar shows) comes before the next day.
    while (n < notes.size() && notes[n].first < key) note_item(notes[n++]);
    // Holidays go in first, so they print above the note of their day.
    for (const std::string& name : holidays_on(tables, d))
      items.push_back(Item{iso_date(d), true, {name}});
    if (n < notes.size() && notes[n].first == key) note_item(notes[n++]);
  }
  while (n < notes.size()) note_item(notes[n++]);
  return items;
}

}  // namespace

int run_show(const Invocation& inv, const std::string& dir, const cal::Date& today,
             std::string* out) {
  // Stays in force when no argument is given; otherwise parse_date counts relative days from
  // today, as "+2" on 23 December gives 25 December.
  cal::Date d = today;
  std::string error;
  if (!inv.args.empty() && !parse_date(inv.args[0], today, &d, &error)) fail(kUsage, error);
  DatabaseAccess a(dir, DatabaseAccess::Mode::read);
  const HolidayTables tables = read_holidays(a);
  std::vector<Item> items;
  for (const std::string& name : holidays_on(tables, d))
    items.push_back(Item{iso_date(d), true, {name}});
  std::string text;
  if (read_note(a, cal::date_text(d), &text)) {
    std::vector<std::string> lines = note_lines(text);
    if (!lines.empty()) items.push_back(Item{iso_date(d), false, std::move(lines)});
  }
  return print_items(items, inv.json, out);
}

int run_agenda(const Invocation& inv, const std::string& dir, const cal::Date& today,
               std::string* out) {
  int days = 7;
  std::string error;
  if (!inv.args.empty() && !parse_days(inv.args[0], kMostAgendaDays, &days, &error))
    fail(kUsage, error);
  const cal::Date last = add_days(today, days - 1);
  if (last.year > cal::kLastYear)
    fail(kUsage, inv.args[0] + ": runs past the calendar's last year");
  DatabaseAccess a(dir, DatabaseAccess::Mode::read);
  return print_items(day_items(a, today, days), inv.json, out);
}

int run_find(const Invocation& inv, const std::string& dir, std::string* out,
             std::size_t* unmapped) {
  std::size_t missing = 0;
  const std::string phrase = transfer::findphrase(utf8_to_cp437(inv.args[0], &missing));
  *unmapped += missing;
  DatabaseAccess a(dir, DatabaseAccess::Mode::read);
  std::vector<Item> items;
  std::vector<char> buffer(12000);
  // A phrase with a character that code page 437 has no form for can stand in no note.
  if (missing == 0) {
    transfer::findwalk(a.db(), phrase, buffer, [&](const transfer::FindHit& hit) {
      cal::Date d{};
      if (!date_of_text(std::string(hit.date), &d)) return true;
      const std::string text(hit.text);
      // Every match, each giving the lines it covers.
      std::set<int> lines;
      const long len = static_cast<long>(phrase.size());
      // at may equal the text's length, where substr still gives an empty view; beyond it substr
      // would throw.
      for (long at = 0; at <= static_cast<long>(text.size());) {
        const long m = transfer::findmatch(
            std::string_view(text).substr(static_cast<std::size_t>(at)), phrase);
        if (m < 0) break;
        const long start = at + m;
        const long end = start + std::max(len, 1L) - 1;
        for (long l = start / 74; l <= end / 74; ++l) lines.insert(static_cast<int>(l));
        // Going on one character after the start, not after the end, also finds overlapping
        // matches: "aa" stands in "aaa" at 0 and at 1.
        at = start + 1;
        if (len == 0) break;
      }
      // Only the lines that hold a match are cut out of the note.
      Item it{iso_date(d), false, {}};
      for (int l : lines) {
        const std::size_t at = static_cast<std::size_t>(l) * 74;
        // A line that starts at the text's end or beyond has nothing to cut.
        if (at >= text.size()) continue;
        std::vector<std::string> one =
            transfer::note_text_lines(std::string_view(text).substr(at, 74));
        if (!one.empty()) it.lines.push_back(std::move(one[0]));
      }
      // A hit left without lines makes no item, so it prints no heading and does not count for the
      // status.
      if (!it.lines.empty()) items.push_back(std::move(it));
      return true;
    });
    // An error during the walk must not pass for a short or empty result, so it is checked before
    // anything is printed.
    if (isamerrno != ISAM_ENONE) a.damaged();
  }
  return print_items(items, inv.json, out);
}

int run_phone(const Invocation& inv, const std::string& dir, std::string* out,
              std::size_t* unmapped) {
  std::size_t missing = 0;
  // Without an argument the empty name reads the whole list; a given name is where reading starts
  // in name order, not a filter.
  const std::string name = inv.args.empty() ? std::string() : utf8_to_cp437(inv.args[0], &missing);
  *unmapped += missing;
  DatabaseAccess a(dir, DatabaseAccess::Mode::read);
  const std::vector<PhoneEntry> entries = read_phone_entries(a, name);
  if (inv.json) {
    *out += "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const PhoneEntry& e = entries[i];
      *out += i == 0 ? "\n" : ",\n";
      *out += "  {\"name\": " + json_string(utf8_line(trimmed(e.name))) + ", \"address\": [";
      for (int k = 0; k < 3; ++k)
        *out += (k ? ", " : "") +
                json_string(utf8_line(trimmed(e.address[static_cast<std::size_t>(k)])));
      *out += "], \"phone\": " + json_string(utf8_line(trimmed(e.phone))) + "}";
    }
    *out += entries.empty() ? "]\n" : "\n]\n";
  } else {
    for (const PhoneEntry& e : entries) {
      *out += utf8_line(trimmed(e.name)) + "\n";
      for (const std::string& l : e.address)
        if (!trimmed(l).empty()) *out += "  " + utf8_line(trimmed(l)) + "\n";
      if (!trimmed(e.phone).empty()) *out += "  tel: " + utf8_line(trimmed(e.phone)) + "\n";
    }
  }
  return entries.empty() ? kNothing : kDone;
}

}  // namespace mv::cli
