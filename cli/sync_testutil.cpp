/*
 * Gives the sync tests their two sides: a database and vdirs in temporary directories, text for
 * events and cards, and readers for what a pass leaves behind. A test builds a fixture, changes
 * the database or a vdir file through it, runs the pass and compares what it reads back. Each
 * database helper opens its own access object and holds it only until it returns, so none is kept
 * across a pass. Setup that goes wrong throws std::runtime_error, so a broken fixture is not
 * mistaken for a sync result.
 */
#include "cli/sync_testutil.h"

#include <libical/ical.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "cli/calendar_items.h"
#include "cli/database_access.h"
#include "cli/sync_note_blocks.h"
#include "lists/phone_entry.h"

namespace mv::cli::testing {

namespace {

// Puts text in the file path as a client does (a new file renamed over it); empty text removes
// the file.
void put_file(const std::string& path, const std::string& text) {
  // Removing a name that is not there is no error, so a test may delete a file twice.
  if (text.empty()) {
    std::filesystem::remove(path);
    return;
  }
  // The old file still exists while the new one is written, so the rename brings in a different
  // inode, which the file stamp records even when size and text are the same. The temporary's name
  // does not end in .ics.
  write_file(path + ".tmp-client", text);
  std::filesystem::rename(path + ".tmp-client", path);
}

// The names of the files in dir, sorted.
std::vector<std::string> file_names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  // directory_iterator promises no order; sorting lets tests compare whole lists.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string event_text(const std::vector<TestEvent>& events) {
  std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//A phone//EN\r\n";
  for (const TestEvent& e : events) {
    std::string desc;
    // Only newlines are escaped: "a", newline, "b" becomes a\nb on one content line. Commas,
    // semicolons and backslashes go in as given, and long lines are not folded.
    for (char c : e.description) desc += c == '\n' ? std::string("\\n") : std::string(1, c);
    s += "BEGIN:VEVENT\r\nUID:" + e.uid + "\r\nDTSTAMP:20241201T000000Z\r\n";
    // A time gives a floating start without a zone, such as 20241226T093000, and end_date is then
    // ignored. An all-day event without DTEND lasts one day.
    if (e.time.empty()) {
      s += "DTSTART;VALUE=DATE:" + e.date + "\r\n";
      if (!e.end_date.empty()) s += "DTEND;VALUE=DATE:" + e.end_date + "\r\n";
    } else {
      s += "DTSTART:" + e.date + "T" + e.time + "\r\n";
    }
    // Empty fields leave their property out altogether, so a test can have an event with no
    // SUMMARY rather than an empty one.
    if (!e.rrule.empty()) s += "RRULE:" + e.rrule + "\r\n";
    if (!e.summary.empty()) s += "SUMMARY:" + e.summary + "\r\n";
    if (!desc.empty()) s += "DESCRIPTION:" + desc + "\r\n";
    s += "END:VEVENT\r\n";
  }
  return s + "END:VCALENDAR\r\n";
}

std::string card_text(const std::string& uid, const std::string& name, const std::string& street,
                      const std::string& tel) {
  std::string s = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\n";
  // ADR has seven parts parted by semicolons, and the street is the third: two semicolons stand
  // before it and four after.
  if (!street.empty()) s += "ADR:;;" + street + ";;;;\r\n";
  if (!tel.empty()) s += "TEL:" + tel + "\r\n";
  return s + "END:VCARD\r\n";
}

SyncFixture::SyncFixture(const std::map<std::string, Lines>& notes,
                         const std::vector<PhoneFixture>& phones, bool contacts)
    : contacts_(contacts) {
  // Only the database is filled. The vdirs start empty, so a first pass has every own item to
  // write.
  make_database(db_.path(), notes, phones);
}

SyncResult SyncFixture::pass(const std::function<void(const std::string&)>& before_write,
                             bool force_delete) const {
  SyncOptions o;
  o.calendar_vdir = vdir_.path();
  if (contacts_) o.contacts_vdir = cards_.path();
  // The day and the stamp name the same moment and must be changed together. Being fixed, they
  // keep the clock out of the results.
  o.today = cal::Date{2024, 12, 23};
  o.stamp = 1734948000;  // 2024-12-23 10:00:00 UTC
  o.before_write = before_write;
  o.force_delete = force_delete;
  return sync_pass(db_.path(), o);
}

std::map<std::string, Lines> SyncFixture::notes() const {
  std::map<std::string, Lines> out;
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::read);
  // The bounds enclose every yyyymmdd date, so no note is left out.
  each_note(a, "00000000", "99999999", [&](const std::string& date, const std::string& text) {
    out[date] = note_lines(text);
  });
  return out;
}

std::vector<std::string> SyncFixture::holidays() const {
  std::vector<std::string> out;
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::read);
  const HolidayTables t = read_holidays(a);
  char buf[32];
  for (const FixedHoliday& h : t.fixed()) {
    std::snprintf(buf, sizeof buf, "%02d/%02d ", h.month, h.day);
    out.push_back(buf + holiday_name(h.first, h.second));
  }
  for (const VariableHoliday& h : t.variable()) {
    // The numbers are the stored ones, each of the last two one lower than in the file name:
    // Memorial Day reads "05 4 1" here and its file is morvanda-holiday-05-5-2.ics.
    std::snprintf(buf, sizeof buf, "%02d %d %d ", h.month, h.occurrence, h.weekday);
    out.push_back(buf + holiday_name(h.first, h.second));
  }
  return out;
}

std::vector<std::string> SyncFixture::entries() const {
  std::vector<std::string> out;
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::read);
  for (const PhoneEntry& e : read_phone_entries(a, "")) {
    std::string s = trimmed(e.name);
    // An empty address line still adds its bar, so the fields keep their places: a name with only
    // a number reads "Doe, Jane||||555".
    for (const std::string& l : e.address) s += "|" + trimmed(l);
    out.push_back(s + "|" + trimmed(e.phone));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SyncFixture::add_entry(const PhoneFixture& p) const {
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::change);
  a.begin_change();
  if (cal::add_record(a.db(), nullptr,
                      phone_record(PhoneEntry{p.name, {p.a1, p.a2, p.a3}, p.phone})) != ISAM_OK)
    throw std::runtime_error("add_record");
  a.finish();
}

void SyncFixture::remove_entries(const std::string& name) const {
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::change);
  a.begin_change();
  // The search key is built by phone_part at the phone text width, not from the bare name, and the
  // key array ends with a null pointer.
  const std::string key = phone_part(name, kPhoneTextWidth);
  const char* k[3] = {kPhoneSwitch, key.c_str(), nullptr};
  // Several entries may share a name. Each round deletes the one found, so the search ends once
  // none matches exactly; a failed delete throws, as the loop would otherwise find the same entry
  // again.
  while (isamfind(a.db(), a.phone_index(), k) == ISAM_EXACT)
    if (isamdelete(a.db(), a.phone_index()) != ISAM_OK) throw std::runtime_error("isamdelete");
  a.finish();
}

void SyncFixture::set_note(const std::string& date, const Lines& lines) const {
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::change);
  a.begin_change();
  if (lines.empty()) {
    // Deleting a note that does not exist is quietly accepted.
    if (cal::find_by_date(a.db(), a.date_index(), "N", date)) {
      if (isamdelete(a.db(), a.date_index()) != ISAM_OK) throw std::runtime_error("isamdelete");
    }
  } else if (cal::write_note(a.db(), date, note_text(lines)) != ISAM_OK) {
    throw std::runtime_error("write_note");
  }
  a.finish();
}

void SyncFixture::set_fixed_holiday(int month, int day, const std::string& first,
                                    const std::string& second) const {
  DatabaseAccess a(db_.path(), DatabaseAccess::Mode::change);
  a.begin_change();
  HolidayTables t = read_holidays(a);
  // The mv:: is needed: inside this member the bare name would find the member itself. Only the
  // result failed throws.
  if (mv::set_fixed_holiday(a.db(), t, month, day, first, second) == HolidayChange::failed)
    throw std::runtime_error("set_fixed_holiday");
  a.finish();
}

void SyncFixture::put(const std::string& name, const std::string& text) const {
  put_file(vdir_.file(name), text);
}

void SyncFixture::put_card(const std::string& name, const std::string& text) const {
  put_file(cards_.file(name), text);
}

std::vector<std::string> SyncFixture::card_files() const { return file_names(cards_.path()); }

bool SyncFixture::event_of(const std::string& name, std::string* summary,
                           std::string* description) const {
  if (!std::filesystem::exists(vdir_.file(name))) return false;
  const std::string text = read_file(vdir_.file(name));
  icalcomponent* c = icalparser_parse_string(text.c_str());
  if (c == nullptr) throw std::runtime_error(name + ": not iCalendar");
  // Only the first VEVENT is looked at. A calendar without one still returns true, with both texts
  // empty.
  icalcomponent* e = icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT);
  const char* s = e ? icalcomponent_get_summary(e) : nullptr;
  const char* d = e ? icalcomponent_get_description(e) : nullptr;
  *summary = s ? s : "";
  *description = d ? d : "";
  // The summary and description pointers belong to the component, so it is freed only after both
  // are copied.
  icalcomponent_free(c);
  return true;
}

std::vector<std::string> SyncFixture::files() const { return file_names(vdir_.path()); }

// The modification time is kept beside the bytes so that a file rewritten with the same content
// still shows as a difference. Full paths as keys keep equal names in the three directories apart.
std::map<std::string, std::pair<std::string, long long>> SyncFixture::snapshot() const {
  std::map<std::string, std::pair<std::string, long long>> out;
  for (const std::string& dir : {db_.path(), vdir_.path(), cards_.path()})
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      struct stat st;
      if (::stat(e.path().c_str(), &st) != 0) continue;
      out[e.path().string()] = {
          read_file(e.path().string()),
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
  return out;
}

}  // namespace mv::cli::testing
