#include "cli/ical_reader.h"

#include <libical/ical.h>

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/date_arg.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

constexpr int kMostOccurrences = 1000;
// The steps of libical's rule iterator an item may take, and the whole document: a rule that
// repeats every second must not keep an import busy for hours.
constexpr int kMostItemSteps = 200000;
constexpr long kMostSteps = 1000000;

// The steps left for the document, and its name for the refusal.
struct StepBudget {
  long left = kMostSteps;
  std::string name;
};
constexpr int kMostDays = 366;

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
struct IteratorFree {
  void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

bool real_date(int y, int m, int d) {
  if (m < 1 || m > 12 || d < 1 || y < 1) return false;
  const cal::Date date{y, m, d};
  return cal::date_of(cal::day_number(date)) == date;
}

// The properties whose loss would change what is imported: the times and the rules.
bool vital_property(std::string_view message) {
  static const char* const kVital[] = {"DTSTART",    "DTEND",  "DURATION",      "RRULE",
                                       "RDATE",      "EXDATE", "RECURRENCE-ID", "TZOFFSETFROM",
                                       "TZOFFSETTO", "TZID"};
  auto word = [](char c) { return (c >= 'A' && c <= 'Z') || c == '-'; };
  for (const char* v : kVital) {
    const std::string_view n(v);
    for (std::size_t at = message.find(n); at != std::string_view::npos;
         at = message.find(n, at + 1)) {
      const bool starts = at == 0 || !word(message[at - 1]);
      const bool ends = at + n.size() == message.size() || !word(message[at + n.size()]);
      if (starts && ends) return true;
    }
  }
  return false;
}

// The first error libical marked in c or below it that makes the document unusable, empty
// when none. libical marks a value it cannot read (an empty DESCRIPTION, a CREATED of a year
// alone, a parameter value it does not know) and drops that property: harmless, unless the
// property is one of the times or rules read here. A line it cannot read at all, a component
// that is not ended and the like are refused.
std::string first_error(icalcomponent* c) {
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
    const char* t = icalproperty_get_xlicerror(p);
    const std::string text = t ? t : "a parse error";
    icalparameter* type = icalproperty_get_first_parameter(p, ICAL_XLICERRORTYPE_PARAMETER);
    const icalparameter_xlicerrortype kind =
        type ? icalparameter_get_xlicerrortype(type) : ICAL_XLICERRORTYPE_NONE;
    const bool value_only = kind == ICAL_XLICERRORTYPE_VALUEPARSEERROR ||
                            kind == ICAL_XLICERRORTYPE_PARAMETERVALUEPARSEERROR ||
                            kind == ICAL_XLICERRORTYPE_PARAMETERNAMEPARSEERROR;
    if (!value_only || vital_property(text)) return text;
  }
  for (icalcomponent* k = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); k != nullptr;
       k = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    std::string e = first_error(k);
    if (!e.empty()) return e;
  }
  return {};
}

struct LocalTime {
  cal::Date date;
  int minute = -1;  // -1: a date without time
};

// A DTSTART or DTEND as the host's local date and time.
LocalTime local(icaltimetype t) {
  LocalTime l;
  if (t.is_date) {
    l.date = cal::Date{t.year, t.month, t.day};
    return l;
  }
  if (icaltime_is_utc(t) || t.zone != nullptr) {
    const icaltimezone* z = t.zone != nullptr ? t.zone : icaltimezone_get_utc_timezone();
    const std::time_t tt = icaltime_as_timet_with_zone(t, z);
    std::tm tm{};
    localtime_r(&tt, &tm);
    l.date = cal::Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    l.minute = tm.tm_hour * 60 + tm.tm_min;
    return l;
  }
  l.date = cal::Date{t.year, t.month, t.day};
  l.minute = t.hour * 60 + t.minute;
  return l;
}

// The time t of property p of component c with the zone its TZID names (the document's
// VTIMEZONE, else the zone data libical has); t as it is without a TZID.
icaltimetype zoned(icalcomponent* c, icalproperty* p, icaltimetype t) {
  icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
  if (tzid == nullptr || t.is_date || icaltime_is_utc(t)) return t;
  const char* id = icalparameter_get_tzid(tzid);
  if (id == nullptr) return t;
  icaltimezone* z = nullptr;
  for (icalcomponent* k = c; k != nullptr && z == nullptr; k = icalcomponent_get_parent(k))
    if (icalcomponent_isa(k) == ICAL_VCALENDAR_COMPONENT) z = icalcomponent_get_timezone(k, id);
  if (z == nullptr) z = icaltimezone_get_builtin_timezone(id);
  if (z != nullptr) t.zone = z;
  return t;
}

bool empty_array(const short* array) { return array[0] == ICAL_RECURRENCE_ARRAY_MAX; }
bool single(const short* array) {
  return array[0] != ICAL_RECURRENCE_ARRAY_MAX && array[1] == ICAL_RECURRENCE_ARRAY_MAX;
}

// Classifies a yearly rule that can be a holiday.
void classify_yearly(const icalrecurrencetype& r, const IcsItem& it, IcsItem* out) {
  if (r.freq != ICAL_YEARLY_RECURRENCE || r.interval != 1 || r.count != 0 ||
      !icaltime_is_null_time(r.until) || !it.all_day || it.days != 1)
    return;
  if (!empty_array(r.by_second) || !empty_array(r.by_minute) || !empty_array(r.by_hour) ||
      !empty_array(r.by_year_day) || !empty_array(r.by_week_no) || !empty_array(r.by_set_pos))
    return;
  int month = it.start.month;
  if (!empty_array(r.by_month)) {
    if (!single(r.by_month)) return;
    month = r.by_month[0];
  }
  if (empty_array(r.by_day)) {
    int day = it.start.day;
    if (!empty_array(r.by_month_day)) {
      if (!single(r.by_month_day) || r.by_month_day[0] < 1) return;
      day = r.by_month_day[0];
    }
    if (month != it.start.month || day != it.start.day) return;  // the start is an occurrence
    out->yearly = IcsItem::Yearly::fixed;
    out->month = month;
    out->day = day;
    return;
  }
  if (!single(r.by_day) || !empty_array(r.by_month_day) || month != it.start.month) return;
  const int pos = icalrecurrencetype_day_position(r.by_day[0]);
  const int wd = static_cast<int>(icalrecurrencetype_day_day_of_week(r.by_day[0])) - 1;
  if (wd < 0 || wd > 6 || !((pos >= 1 && pos <= 4) || pos == -1)) return;
  out->yearly = IcsItem::Yearly::variable;
  out->month = month;
  out->occurrence = pos == -1 ? 4 : pos - 1;
  out->weekday = wd;
}

// The days of a recurring item in the window (one year before today to two years after):
// its rule's occurrences (when it has a rule; else its start's own day) and its RDATEs, less
// its EXDATEs and the days whose occurrence another component changes (overridden).
void expand(icalcomponent* c, const icalrecurrencetype* r, icaltimetype dtstart,
            const cal::Date& today, const std::set<std::int32_t>& overridden, StepBudget* budget,
            IcsItem* it) {
  std::set<std::int32_t> excluded = overridden;
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY))
    excluded.insert(cal::day_number(local(zoned(c, p, icalproperty_get_exdate(p))).date));
  const std::int32_t from = cal::day_number(add_days(today, -365)),
                     to = cal::day_number(add_days(today, 730));
  std::set<std::int32_t> days;
  auto take = [&](const icaltimetype& t) {
    const std::int32_t n = cal::day_number(local(t).date);
    if (n >= from && n <= to && !excluded.count(n)) days.insert(n);
  };
  if (r == nullptr) {
    take(dtstart);
  } else if (std::unique_ptr<icalrecur_iterator, IteratorFree> owned{
                 icalrecur_iterator_new(*r, dtstart)}) {
    icalrecur_iterator* iter = owned.get();
    if (r->count == 0) {
      // Straight to the window: a daily rule from long ago need not be walked from its start.
      cal::Date f = add_days(today, -366);
      icaltimetype s = dtstart;
      s.year = f.year, s.month = f.month, s.day = f.day;
      if (icaltime_compare(s, dtstart) > 0) icalrecur_iterator_set_start(iter, s);
    }
    for (int guard = 0; guard < kMostItemSteps; ++guard) {
      if (--budget->left < 0) {
        fail(kUsage, budget->name + ": its repeating items have more occurrences than can be " +
                         "worked out (over " + std::to_string(kMostSteps) + " in all)");
      }
      icaltimetype t = icalrecur_iterator_next(iter);
      if (icaltime_is_null_time(t) || cal::day_number(local(t).date) > to) break;
      take(t);
      if (static_cast<int>(days.size()) >= kMostOccurrences) break;
    }
  }
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype rd = icalproperty_get_rdate(p);
    const icaltimetype t = icaltime_is_null_time(rd.time) ? rd.period.start : rd.time;
    if (!icaltime_is_null_time(t)) take(zoned(c, p, t));
  }
  for (std::int32_t n : days) {
    if (static_cast<int>(it->occurrences.size()) >= kMostOccurrences) break;
    it->occurrences.push_back(cal::date_of(n));
  }
}

// A component's item; overridden: the days of its occurrences that other components change.
IcsItem read_item(icalcomponent* c, const std::string& name, const cal::Date& today,
                  const std::set<std::int32_t>& overridden, StepBudget* budget) {
  IcsItem it;
  const char* uid = icalcomponent_get_uid(c);
  it.uid = uid ? uid : "";
  const char* s = icalcomponent_get_summary(c);
  it.summary = s ? s : "";
  const char* d = icalcomponent_get_description(c);
  it.description = d ? d : "";
  const icaltimetype ts = icalcomponent_get_dtstart(c);
  const std::string what = std::string(icalcomponent_kind_to_string(icalcomponent_isa(c))) +
                           (it.summary.empty() ? std::string() : " \"" + it.summary + "\"");
  auto check = [&](const icaltimetype& t) {
    if (!real_date(t.year, t.month, t.day))
      fail(kUsage, name + ": " + what + ": " + std::to_string(t.year) + "-" +
                       std::to_string(t.month) + "-" + std::to_string(t.day) + " is no such day");
    if (!t.is_date && (t.hour > 23 || t.minute > 59 || t.second > 60))
      fail(kUsage, name + ": " + what + ": no such time of day");
  };
  check(ts);
  const LocalTime start = local(ts);
  it.start = start.date;
  it.all_day = start.minute < 0;
  it.start_minute = start.minute;
  icaltimetype te = icaltime_null_time();
  if (icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY) != nullptr ||
      icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY) != nullptr) {
    te = icalcomponent_get_dtend(c);
    if (!icaltime_is_null_time(te)) check(te);
  }
  if (!icaltime_is_null_time(te)) {
    const LocalTime end = local(te);
    if (it.all_day) {
      const int span = cal::day_number(end.date) - cal::day_number(it.start);
      it.days = span < 1 ? 1 : (span > kMostDays ? kMostDays : span);
    } else {
      it.end_minute = end.minute;
    }
  }
  // An occurrence that a component of its own changes is not part of a series any more.
  if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr) return it;
  icalproperty* rp = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
  const bool exceptions = !overridden.empty() ||
                          icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) != nullptr ||
                          icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY) != nullptr;
  if (rp == nullptr && icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY) == nullptr)
    return it;
  it.recurring = true;
  icalrecurrencetype r{};
  if (rp != nullptr) {
    r = icalproperty_get_rrule(rp);
    // A holiday has no exceptions: a series with some is added day by day.
    if (!exceptions) classify_yearly(r, it, &it);
  }
  expand(c, rp != nullptr ? &r : nullptr, ts, today, overridden, budget, &it);
  return it;
}

bool cancelled(icalcomponent* c) {
  icalproperty* p = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
  return p != nullptr && icalproperty_get_status(p) == ICAL_STATUS_CANCELLED;
}

std::string uid_of(icalcomponent* c) {
  const char* u = icalcomponent_get_uid(c);
  return u ? u : "";
}

// UID -> the local days of the occurrences that components with a RECURRENCE-ID change.
using Overrides = std::map<std::string, std::set<std::int32_t>>;

void note_overrides(icalcomponent* cal, Overrides* out) {
  for (icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VJOURNAL_COMPONENT}) {
    for (icalcomponent* c = icalcomponent_get_first_component(cal, kind); c != nullptr;
         c = icalcomponent_get_next_component(cal, kind)) {
      icalproperty* p = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
      if (p == nullptr) continue;
      const icaltimetype t = zoned(c, p, icalproperty_get_recurrenceid(p));
      if (icaltime_is_null_time(t) || !real_date(t.year, t.month, t.day)) continue;
      (*out)[uid_of(c)].insert(cal::day_number(local(t).date));
    }
  }
}

void collect(icalcomponent* cal, const std::string& name, const cal::Date& today,
             const Overrides& overrides, StepBudget* budget, std::vector<IcsItem>* out) {
  static const std::set<std::int32_t> kNone;
  for (icalcomponent_kind kind : {ICAL_VEVENT_COMPONENT, ICAL_VJOURNAL_COMPONENT}) {
    for (icalcomponent* c = icalcomponent_get_first_component(cal, kind); c != nullptr;
         c = icalcomponent_get_next_component(cal, kind)) {
      // A cancelled item (or cancelled occurrence) adds nothing.
      if (icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY) == nullptr || cancelled(c))
        continue;
      const auto o = overrides.find(uid_of(c));
      out->push_back(read_item(c, name, today, o == overrides.end() ? kNone : o->second, budget));
    }
  }
}

}  // namespace

std::vector<IcsItem> read_ics(const std::string& text, const std::string& name,
                              const cal::Date& today) {
  if (text.find('\0') != std::string::npos)
    fail(kUsage, name + ": holds a NUL byte; not iCalendar text");
  if (!is_valid_utf8(text)) fail(kUsage, name + ": not UTF-8 text; not iCalendar");
  if (text.find("BEGIN:VCALENDAR") == std::string::npos &&
      text.find("begin:vcalendar") == std::string::npos)
    fail(kUsage, name + ": no VCALENDAR; not iCalendar");
  icalerror_set_errors_are_fatal(0);
  std::unique_ptr<icalcomponent, ComponentFree> root(icalparser_parse_string(text.c_str()));
  if (!root) fail(kUsage, name + ": not iCalendar (libical cannot parse it)");
  const std::string error = first_error(root.get());
  if (!error.empty()) fail(kUsage, name + ": not valid iCalendar: " + error);
  std::vector<icalcomponent*> calendars;
  const icalcomponent_kind k = icalcomponent_isa(root.get());
  if (k == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root.get());
  } else if (k == ICAL_XROOT_COMPONENT) {
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
         c != nullptr; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
      calendars.push_back(c);
  }
  if (calendars.empty()) fail(kUsage, name + ": no VCALENDAR; not iCalendar");
  Overrides overrides;
  for (icalcomponent* c : calendars) note_overrides(c, &overrides);
  std::vector<IcsItem> items;
  StepBudget budget;
  budget.name = name;
  for (icalcomponent* c : calendars) collect(c, name, today, overrides, &budget, &items);
  return items;
}

}  // namespace mv::cli
