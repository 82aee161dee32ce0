#include "cli/ical_import.h"

#include <cstdio>
#include <map>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "cli/calendar_items.h"
#include "cli/date_arg.h"
#include "cli/note_merge.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

std::string hhmm(int minute) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
  return buf;
}

}  // namespace

bool holiday_lines(const std::string& name_in, std::string* first, std::string* second) {
  const std::string name = trimmed(name_in);
  constexpr std::size_t w = kHolidayNameSize;
  if (name.empty()) return false;
  if (name.size() <= w) {
    *first = name, *second = "";
    return true;
  }
  if (name.size() > 2 * w) return false;
  // At a blank, the second part fitting too.
  for (std::size_t i = std::min(name.size() - 1, w); i > 0; --i) {
    if (name[i] == ' ' && name.size() - i - 1 <= w) {
      *first = trimmed(name.substr(0, i));
      *second = name.substr(i + 1);
      return true;
    }
  }
  // One long word: cut with a hyphen, which the name's joining takes out again.
  if (name.find(' ') == std::string::npos && name.size() <= 2 * w - 1) {
    *first = name.substr(0, w - 1) + "-";
    *second = name.substr(w - 1);
    return true;
  }
  return false;
}

ImportCounts import_items(DatabaseAccess& a, const std::vector<IcsItem>& items) {
  ImportCounts counts;
  HolidayTables tables = read_holidays(a);
  struct NewHoliday {
    bool fixed;
    int month, a, b;
    std::string first, second;
  };
  std::vector<NewHoliday> holidays;
  std::map<std::string, std::vector<std::vector<std::string>>> blocks;  // yyyymmdd -> blocks
  std::size_t fixed_count = tables.fixed().size(), variable_count = tables.variable().size();
  for (const IcsItem& it : items) {
    const std::string summary = utf8_to_cp437(it.summary, &counts.unmapped);
    const std::string description = utf8_to_cp437(it.description, &counts.unmapped);
    if (it.yearly != IcsItem::Yearly::none) {
      std::string f, s;
      if (holiday_lines(summary, &f, &s)) {
        const bool fixed = it.yearly == IcsItem::Yearly::fixed;
        const std::string name = holiday_name(f, s);
        const FixedHoliday* fh = fixed ? tables.find_fixed(it.month, it.day) : nullptr;
        const VariableHoliday* vh =
            fixed ? nullptr : tables.find_variable(it.month, it.weekday, it.occurrence);
        bool planned = false;
        for (const NewHoliday& h : holidays)
          planned =
              planned || (h.fixed == fixed && h.month == it.month &&
                          h.a == (fixed ? it.day : it.occurrence) && (fixed || h.b == it.weekday));
        if ((fh && holiday_name(fh->first, fh->second) == name) ||
            (vh && holiday_name(vh->first, vh->second) == name)) {
          ++counts.already_there;
          continue;
        }
        const bool room = fixed ? fixed_count < static_cast<std::size_t>(kHolidayTableSize)
                                : variable_count < static_cast<std::size_t>(kHolidayTableSize);
        if (!fh && !vh && !planned && room &&
            (fixed ? fixed_holiday_valid(it.month, it.day)
                   : variable_holiday_valid(it.month, it.occurrence, it.weekday))) {
          holidays.push_back(
              NewHoliday{fixed, it.month, fixed ? it.day : it.occurrence, it.weekday, f, s});
          ++(fixed ? fixed_count : variable_count);
          continue;
        }
      }
    }
    std::string heading = summary;
    if (!it.all_day)
      heading = hhmm(it.start_minute) + (it.end_minute >= 0 ? "-" + hhmm(it.end_minute) : "") +
                (summary.empty() ? "" : " " + summary);
    const std::vector<std::string> block = item_block(heading, description);
    if (block.empty()) continue;
    std::vector<cal::Date> days;
    if (it.recurring) {
      days = it.occurrences;
    } else {
      for (int i = 0; i < (it.all_day ? it.days : 1); ++i) days.push_back(add_days(it.start, i));
    }
    for (const cal::Date& d : days)
      if (calendar_date(d)) blocks[cal::date_text(d)].push_back(block);
  }
  // Every day's new text first; the writes after.
  std::vector<std::pair<std::string, std::string>> notes;
  for (const auto& [date, list] : blocks) {
    std::string text;
    read_note(a, date, &text);
    int added = 0;
    bool too_long = false;
    for (const std::vector<std::string>& b : list) {
      const Merge m = merge_block(&text, b);
      if (m == Merge::added) ++added;
      if (m == Merge::present) ++counts.already_there;
      if (m == Merge::too_long) too_long = true;
    }
    cal::Date d{};
    date_of_text(date, &d);
    if (too_long) {
      counts.refused.push_back(iso_date(d) + ": the note would pass 159 lines; not changed");
      continue;
    }
    if (added == 0) continue;
    counts.blocks_added += added;
    notes.emplace_back(date, std::move(text));
  }
  if (notes.empty() && holidays.empty()) return counts;
  a.begin_change();
  for (const auto& [date, text] : notes) {
    if (cal::write_note(a.db(), date, text) != ISAM_OK) a.damaged();
    ++counts.days_changed;
  }
  for (const NewHoliday& h : holidays) {
    const HolidayChange c =
        h.fixed
            ? set_fixed_holiday(a.db(), tables, h.month, h.a, h.first, h.second)
            : set_variable_holiday(a.db(), tables, h.month, h.a + 1, h.b + 1, h.first, h.second);
    if (c == HolidayChange::failed) a.damaged();
    if (c == HolidayChange::added) ++counts.holidays_added;
  }
  return counts;
}

}  // namespace mv::cli
