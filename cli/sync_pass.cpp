#include "cli/sync_pass.h"

#include <signal.h>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "cli/calendar_items.h"
#include "cli/database_access.h"
#include "cli/sync_state.h"
#include "cli/sync_vdir.h"

namespace mv::cli {

namespace {

// Holds off SIGINT, SIGTERM, SIGHUP and SIGQUIT while one change of the database is written
// and flushed; one that came meanwhile ends the program when the change is whole.
class DeferredSignals {
 public:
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

CalendarData read_calendar(const DatabaseAccess& a) {
  CalendarData d;
  each_note(a, "00000000", "99999999",
            [&](const std::string& date, const std::string& text) { d.notes[date] = text; });
  d.holidays = read_holidays(a);
  return d;
}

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
    if (!begun_) a_.begin_change();
    begun_ = true;
  }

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

 private:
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
  SyncState next = state;
  Vdir vdir(o.calendar_vdir);
  if (!state.calendar.path.empty() && state.calendar.path != vdir.path())
    r.log.notices.push_back(vdir.path() + ": not the vdir of the last pass (" + state.calendar.path +
                            "); taken as a first pass");
  const VdirState& old = state.calendar.path == vdir.path() ? state.calendar : VdirState{};

  const CalendarData before = read_calendar(a);
  CalendarData data = before;
  PlanOptions po{o.today, o.stamp, o.force_delete};
  VdirPlan plan = plan_calendar(data, old, vdir, po, &r.log);

  Writer w(a, o, &r);
  w.notes(before, data);
  w.holidays(before.holidays, data.holidays);
  a.finish();

  vdir.remove_temporaries();
  for (const auto& [name, bytes] : plan.writes) {
    w.step("file " + name);
    const FileStamp s = vdir.write(name, bytes);
    auto it = plan.state.own.find(name.substr(0, name.size() - 4));
    if (it != plan.state.own.end()) it->second.file = s;
    ++r.files_written;
  }
  for (const std::string& name : plan.removes) {
    w.step("remove " + name);
    vdir.remove(name);
    ++r.files_removed;
  }
  if (r.files_written + r.files_removed > 0) vdir.sync();
  next.calendar = std::move(plan.state);
  if (!(next == state)) {
    w.step("state");
    save_state(dir, next);
    r.state_written = true;
  }
  return r;
}

}  // namespace mv::cli
