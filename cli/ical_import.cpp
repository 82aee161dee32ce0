/*
 * Plans an import in full, then writes it. Each item becomes an ImportedItem; one that can be a
 * holiday is tried against the planned tables, and the others, with holidays whose place is taken,
 * are gathered as blocks by day. The blocks are merged into copies of the notes, and only then
 * does import_items begin the change and write notes, then holidays. It does not call finish, so
 * the caller has to close the database.
 */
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

// Minutes from midnight: 570 gives "09:30", and 1440, the end of the day, wraps to "00:00".
std::string hhmm(int minute) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60 % 24, minute % 60);
  return buf;
}

}  // namespace

// Tries the last blank that leaves both parts within the line width, then the hyphen cut.
// "Groundhog Day" gives "Groundhog" and "Day"; "Thanksgiving" gives "Thanksgiv-" and "ing". A name
// with blanks but no fitting one, such as "Independence Day", is refused, and the outputs are then
// left untouched.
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
    // i may equal the width, since the blank itself is dropped and the first part is then exactly
    // full.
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

// Fills both outcomes, the holiday and the block with its days, because the caller may fall back
// to the notes when the holiday's place is taken. The count in *unmapped is added to, so one
// counter can serve all items.
ImportedItem imported_item(const IcsItem& it, std::size_t* unmapped) {
  ImportedItem out;
  // utf8_to_cp437 sets its count: each text's is added.
  std::size_t in_summary = 0, in_description = 0;
  const std::string summary = utf8_to_cp437(it.summary, &in_summary);
  const std::string description = utf8_to_cp437(it.description, &in_description);
  *unmapped += in_summary + in_description;
  if (it.yearly != IcsItem::Yearly::none) {
    ImportedHoliday& h = out.holiday;
    h.fixed = it.yearly == IcsItem::Yearly::fixed;
    h.month = it.month;
    h.a = h.fixed ? it.day : it.occurrence;
    h.b = h.fixed ? 0 : it.weekday;
    out.can_be_holiday =
        holiday_lines(summary, &h.first, &h.second) &&
        (h.fixed ? fixed_holiday_valid(h.month, h.a) : variable_holiday_valid(h.month, h.a, h.b));
  }
  std::string heading = summary;
  if (!it.all_day) {
    heading = hhmm(it.start_minute);
    // A negative end_minute means no end. Start 570 and end 615 with the summary "Dentist" give
    // "09:30-10:15 Dentist".
    if (it.end_minute >= 0) heading.append("-").append(hhmm(it.end_minute));
    if (!summary.empty()) heading.append(" ").append(summary);
  }
  out.block = item_block(heading, description);
  std::vector<cal::Date> days;
  if (it.recurring) {
    days = it.occurrences;
  } else {
    // A timed item goes to its start day alone, even when it runs past midnight.
    for (int i = 0; i < (it.all_day ? it.days : 1); ++i) days.push_back(add_days(it.start, i));
  }
  for (const cal::Date& d : days)
    if (calendar_date(d)) out.days.push_back(d);
  return out;
}

// The names are compared joined, so the same name split differently over the two lines still
// counts as present. A different name on the same date or rule is taken, whatever room the table
// has; the size matters only when there is no such entry.
HolidayFit holiday_fit(const ImportedHoliday& h, const HolidayTables& tables) {
  const std::string name = holiday_name(h.first, h.second);
  if (h.fixed) {
    const FixedHoliday* f = tables.find_fixed(h.month, h.a);
    if (f)
      return holiday_name(f->first, f->second) == name ? HolidayFit::present : HolidayFit::taken;
    return tables.fixed().size() < static_cast<std::size_t>(kHolidayTableSize) ? HolidayFit::free
                                                                               : HolidayFit::taken;
  }
  const VariableHoliday* v = tables.find_variable(h.month, h.b, h.a);
  if (v) return holiday_name(v->first, v->second) == name ? HolidayFit::present : HolidayFit::taken;
  return tables.variable().size() < static_cast<std::size_t>(kHolidayTableSize) ? HolidayFit::free
                                                                                : HolidayFit::taken;
}

ImportCounts import_items(DatabaseAccess& a, const std::vector<IcsItem>& items) {
  ImportCounts counts;
  HolidayTables tables = read_holidays(a);
  // The tables as they will be: the holidays planned are in them, the records come after.
  HolidayTables planned = tables;
  std::vector<ImportedHoliday> holidays;
  std::map<std::string, std::vector<std::vector<std::string>>> blocks;  // yyyymmdd -> blocks
  for (const IcsItem& it : items) {
    const ImportedItem im = imported_item(it, &counts.unmapped);
    if (im.can_be_holiday) {
      const ImportedHoliday& h = im.holiday;
      // Asking the planned tables lets a holiday that occurs twice in the document count as
      // present the second time, and keeps the plan within the table size.
      const HolidayFit fit = holiday_fit(h, planned);
      if (fit == HolidayFit::present) {
        ++counts.already_there;
        continue;
      }
      // A holiday whose place is taken does not continue here: it falls through and its block goes
      // to the notes of its days.
      if (fit == HolidayFit::free) {
        holidays.push_back(h);
        if (h.fixed)
          planned.append_fixed(FixedHoliday{h.month, h.a, h.first, h.second});
        else
          planned.append_variable(VariableHoliday{h.month, h.a, h.b, h.first, h.second});
        continue;
      }
    }
    if (im.block.empty()) continue;
    for (const cal::Date& d : im.days) blocks[cal::date_text(d)].push_back(im.block);
  }
  // Every day's new text first; the writes after.
  std::vector<std::pair<std::string, std::string>> notes;
  for (const auto& [date, list] : blocks) {
    std::string text;
    read_note(a, date, &text);
    int added = 0;
    bool too_long = false;
    // The blocks of a day are merged one after another into the same text, so each one meets those
    // added before it.
    for (const std::vector<std::string>& b : list) {
      const Merge m = merge_block(&text, b);
      if (m == Merge::added) ++added;
      if (m == Merge::present) ++counts.already_there;
      if (m == Merge::too_long) too_long = true;
    }
    cal::Date d{};
    date_of_text(date, &d);
    // One block that does not fit refuses the whole day: the merged copy is dropped, including
    // blocks that did fit, and the stored note stays as it was.
    if (too_long) {
      counts.refused.push_back(iso_date(d) + ": the note would pass 159 lines; not changed");
      continue;
    }
    if (added == 0) continue;
    counts.blocks_added += added;
    notes.emplace_back(date, std::move(text));
  }
  // With nothing to write, the write lock is never asked for.
  if (notes.empty() && holidays.empty()) return counts;
  a.begin_change();
  for (const auto& [date, text] : notes) {
    if (cal::write_note(a.db(), date, text) != ISAM_OK) a.damaged();
    ++counts.days_changed;
  }
  for (const ImportedHoliday& h : holidays) {
    // These calls get the tables as read, not the planned ones, which already contain the holidays
    // about to be added. The variable form counts occurrence and weekday from 1, while
    // ImportedHoliday counts them from 0.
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
