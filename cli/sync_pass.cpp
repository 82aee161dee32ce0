/*
 * Brings the database and one or two vdirs in step in a single pass. sync_pass reads everything
 * first and lets the planners work on copies of the notes, holidays and phone entries; Writer then
 * compares the copies with what was read and writes the differences. Once the database is
 * finished, write_files puts the planned files into the vdirs and their stamps into the planned
 * state, which is saved last. An exception before that leaves the old state file for the next pass
 * to start from.
 */
#include "cli/sync_pass.h"

#include <signal.h>

#include <cctype>
#include <memory>
#include <set>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "cli/calendar_items.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/database_access.h"
#include "cli/sync_contacts.h"
#include "cli/sync_state.h"
#include "cli/sync_vdir.h"
#include "lists/phone_entry.h"

namespace mv::cli {

namespace {

// Holds off SIGINT, SIGTERM, SIGHUP and SIGQUIT while one change of the database is written
// and flushed; one that came meanwhile ends the program when the change is whole.
class DeferredSignals {
 public:
  // The former mask is kept in old_, and the destructor puts it back rather than unblocking the
  // four signals, so one that was blocked before stays blocked. The destructor also runs when an
  // exception leaves the scope.
  DeferredSignals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~DeferredSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t old_;
};

// The vdir's state of the last pass, or a first pass's empty one when it was another vdir.
VdirState old_state(const VdirState& was, const Vdir& vdir, SyncLog* log) {
  // An empty path already means a first pass and needs no notice.
  if (was.path.empty() || was.path == vdir.path()) return was;
  log->notices.push_back(vdir.path() + ": not the vdir of the last pass (" + was.path +
                         "); taken as a first pass");
  return VdirState{};
}

// Writes the plan's files into vdir, their stamps into the plan's state.
void write_files(Vdir& vdir, VdirPlan& plan, const std::function<void(const std::string&)>& step,
                 SyncResult* r) {
  vdir.remove_temporaries();
  for (const auto& [name, bytes] : plan.writes) {
    step("file " + name);
    const FileStamp s = vdir.write(name, bytes);
    // The own map is keyed by UID, so the four characters of ".ics" or ".vcf" are cut off:
    // "U1.ics" looks up "U1". The names must be at least four characters long. A file without an
    // own entry is written all the same, but its stamp is not recorded here.
    auto it = plan.state.own.find(name.substr(0, name.size() - 4));
    if (it != plan.state.own.end()) it->second.file = s;
    ++r->files_written;
  }
  for (const std::string& name : plan.removes) {
    step("remove " + name);
    vdir.remove(name);
    ++r->files_removed;
  }
  if (!plan.writes.empty() || !plan.removes.empty()) vdir.sync();
}

CalendarData read_calendar(const DatabaseAccess& a) {
  CalendarData d;
  each_note(a, "00000000", "99999999",
            [&](const std::string& date, const std::string& text) { d.notes[date] = text; });
  d.holidays = read_holidays(a);
  return d;
}

// The casts are needed because tolower takes values of unsigned char, and a plain char from 80h up
// may be negative.
bool same_letters(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Padding around a name does not count as a change, so it causes no write.
bool same_names(const std::string& a1, const std::string& a2, const std::string& b1,
                const std::string& b2) {
  return trimmed(a1) == trimmed(b1) && trimmed(a2) == trimmed(b2);
}

class Writer {
 public:
  Writer(DatabaseAccess& a, const SyncOptions& o, SyncResult* r) : a_(a), o_(o), r_(r) {}

  void step(const std::string& what) {
    if (o_.before_write) o_.before_write(what);
  }

  void begin() {
    // Called once, before the first change, so a pass that changes nothing in the database does
    // not get here.
    if (!begun_) a_.begin_change();
    begun_ = true;
  }

  // Walks two maps sorted by date side by side. With the 24th and 25th before and the 25th and
  // 26th after, the 24th is removed, the 25th is written only if its text differs, and the 26th is
  // written.
  void notes(const CalendarData& before, const CalendarData& after) {
    auto b = before.notes.begin(), e = after.notes.begin();
    while (b != before.notes.end() || e != after.notes.end()) {
      if (e == after.notes.end() || (b != before.notes.end() && b->first < e->first)) {
        remove_note(b->first);
        ++b;
      } else if (b == before.notes.end() || e->first < b->first) {
        write_note(e->first, e->second);
        ++e;
      } else {
        if (b->second != e->second) write_note(e->first, e->second);
        ++b, ++e;
      }
    }
  }

  void holidays(const HolidayTables& before, const HolidayTables& after) {
    // The changes go through this working copy, while the loops run over before and after, which
    // stay as they are. Two empty names take a holiday out.
    HolidayTables tables = before;
    for (const FixedHoliday& h : before.fixed())
      if (!after.find_fixed(h.month, h.day)) fixed(tables, h.month, h.day, "", "");
    for (const FixedHoliday& h : after.fixed()) {
      const FixedHoliday* was = before.find_fixed(h.month, h.day);
      if (!was || !same_names(was->first, was->second, h.first, h.second))
        fixed(tables, h.month, h.day, h.first, h.second);
    }
    for (const VariableHoliday& h : before.variable())
      if (!after.find_variable(h.month, h.weekday, h.occurrence))
        variable(tables, h.month, h.occurrence, h.weekday, "", "");
    for (const VariableHoliday& h : after.variable()) {
      const VariableHoliday* was = before.find_variable(h.month, h.weekday, h.occurrence);
      if (!was || !same_names(was->first, was->second, h.first, h.second))
        variable(tables, h.month, h.occurrence, h.weekday, h.first, h.second);
    }
  }

  // The phone list: the entries before and after, as multisets of their parts.
  void entries(const std::vector<PhoneEntry>& before, const std::vector<PhoneEntry>& after) {
    std::multiset<std::vector<std::string>> was, now;
    for (const PhoneEntry& e : before) was.insert(entry_parts(e));
    for (const PhoneEntry& e : after) now.insert(entry_parts(e));
    // Equal entries cancel out one for one, so duplicates keep their count: A, A, B before and A,
    // C after leave A and B to remove and C to add. An edited entry is thus a removal and an
    // addition.
    for (const PhoneEntry& e : before) {
      auto it = now.find(entry_parts(e));
      if (it != now.end()) {
        now.erase(it);
        was.erase(was.find(entry_parts(e)));
      }
    }
    for (const std::vector<std::string>& p : was) remove_entry(p);
    for (const PhoneEntry& e : after) {
      auto it = now.find(entry_parts(e));
      if (it == now.end()) continue;
      // Taking the match out of now keeps a single missing copy from being added again for each of
      // its equals in after.
      now.erase(it);
      add_entry(e);
    }
  }

 private:
  // Deletes one record whose parts all match. The name alone is not enough, since several entries
  // may share it, so the walk goes on from the first hit until the parts match or the name or
  // switch changes.
  void remove_entry(const std::vector<std::string>& parts) {
    step("entry " + parts[0]);
    begin();
    DeferredSignals hold;
    const std::string key = phone_part(parts[0], kPhoneTextWidth);
    const char* k[3] = {kPhoneSwitch, key.c_str(), nullptr};
    int r = isamfind(a_.db(), a_.phone_index(), k);
    a_.check(r);
    while (r == ISAM_EXACT || r == ISAM_OK) {
      cal::CalendarRecord rec;
      const int rr = cal::read_current(a_.db(), a_.phone_index(), rec);
      // The index finds names without regard to case: "bo" may come before "Bo".
      if (rr != ISAM_OK || rec.sw != kPhoneSwitch ||
          !same_letters(trimmed(rec.short_note), parts[0]))
        break;
      if (entry_parts(parse_phone_note(rec.note)) == parts) {
        if (isamdelete(a_.db(), a_.phone_index()) != ISAM_OK) a_.damaged();
        break;
      }
      r = isamnext(a_.db(), a_.phone_index());
      a_.check(r);
    }
    if (isamflush(a_.db()) != ISAM_OK) a_.damaged();
    ++r_->entries_changed;
  }

  void add_entry(const PhoneEntry& e) {
    step("entry " + trimmed(e.name));
    begin();
    DeferredSignals hold;
    if (cal::add_record(a_.db(), nullptr, phone_record(e)) != ISAM_OK) a_.damaged();
    if (isamflush(a_.db()) != ISAM_OK) a_.damaged();
    ++r_->entries_changed;
  }

  void write_note(const std::string& date, const std::string& text) {
    step("note " + date);
    begin();
    DeferredSignals hold;
    if (cal::write_note(a_.db(), date, text) != ISAM_OK) a_.damaged();
    ++r_->notes_changed;
  }

  void remove_note(const std::string& date) {
    step("note " + date);
    begin();
    DeferredSignals hold;
    // isamdelete takes the record that find_by_date made current in this index, so nothing may
    // move the index between the two calls.
    if (cal::find_by_date(a_.db(), a_.date_index(), "N", date)) {
      if (isamdelete(a_.db(), a_.date_index()) != ISAM_OK) a_.damaged();
      if (isamflush(a_.db()) != ISAM_OK) a_.damaged();
    }
    ++r_->notes_changed;
  }

  void fixed(HolidayTables& t, int month, int day, const std::string& first,
             const std::string& second) {
    step("holiday");
    begin();
    DeferredSignals hold;
    if (set_fixed_holiday(a_.db(), t, month, day, first, second) == HolidayChange::failed)
      a_.damaged();
    ++r_->holidays_changed;
  }

  void variable(HolidayTables& t, int month, int occurrence, int weekday, const std::string& first,
                const std::string& second) {
    step("holiday");
    begin();
    DeferredSignals hold;
    // The tables count occurrence and weekday from 0, this call from 1: 3 and 4 are passed as 4
    // and 5.
    if (set_variable_holiday(a_.db(), t, month, occurrence + 1, weekday + 1, first, second) ==
        HolidayChange::failed)
      a_.damaged();
    ++r_->holidays_changed;
  }

  DatabaseAccess& a_;
  const SyncOptions& o_;
  SyncResult* r_;
  bool begun_ = false;
};

}  // namespace

SyncResult sync_pass(const std::string& dir, const SyncOptions& o) {
  SyncResult r;
  DatabaseAccess a(dir, DatabaseAccess::Mode::change);
  const SyncState state = load_state(dir);
  // Starts as a copy, so that a pass without a contacts vdir keeps the contacts section of the
  // last one.
  SyncState next = state;
  const PlanOptions po{o.today, o.stamp, o.force_delete};

  Vdir vdir(o.calendar_vdir);
  const CalendarData before = read_calendar(a);
  CalendarData data = before;
  VdirPlan plan = plan_calendar(data, old_state(state.calendar, vdir, &r.log), vdir, po, &r.log);

  std::unique_ptr<Vdir> cards;
  std::vector<PhoneEntry> entries_before, entries;
  VdirPlan card_plan;
  if (!o.contacts_vdir.empty()) {
    cards = std::make_unique<Vdir>(o.contacts_vdir);
    // Checked before Writer makes its first change, so this failure comes while nothing of the
    // plan has been written.
    if (cards->path() == vdir.path()) fail(kUsage, cards->path() + ": the same vdir as VDIR");
    entries_before = read_phone_entries(a, "");
    entries = entries_before;
    card_plan =
        plan_contacts(entries, old_state(state.contacts, *cards, &r.log), *cards, po, &r.log);
  }

  Writer w(a, o, &r);
  w.notes(before, data);
  w.holidays(before.holidays, data.holidays);
  if (cards) w.entries(entries_before, entries);
  a.finish();

  auto step = [&](const std::string& what) { w.step(what); };
  write_files(vdir, plan, step, &r);
  // Moved only after write_files, which has filled in the stamps of the files just written.
  next.calendar = std::move(plan.state);
  if (cards) {
    write_files(*cards, card_plan, step, &r);
    next.contacts = std::move(card_plan.state);
  }
  if (!(next == state)) {
    w.step("state");
    save_state(dir, next);
    r.state_written = true;
  }
  return r;
}

}  // namespace mv::cli
