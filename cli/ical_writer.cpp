#include "cli/ical_writer.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>

#include "cli/content_line.h"
#include "cli/date_arg.h"

namespace mv::cli {

namespace {

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

icaltimetype ical_date(const cal::Date& d) {
  icaltimetype t = icaltime_null_date();
  t.year = d.year;
  t.month = d.month;
  t.day = d.day;
  t.is_date = 1;
  return t;
}

// libical folds at 75 octets but may cut a UTF-8 character in two, and ends lines in CR LF:
// each fold is moved back to the start of the character it cut.
std::string refold(const char* text) {
  std::string out;
  const std::string_view s(text);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t eol = s.find("\r\n", i);
    if (eol == std::string_view::npos) eol = s.size();
    // Unfold the logical line, then fold it again at character boundaries.
    std::string line(s.substr(i, eol - i));
    i = eol + 2;
    while (i < s.size() && s[i] == ' ') {
      std::size_t next = s.find("\r\n", i);
      if (next == std::string_view::npos) next = s.size();
      line.append(s.substr(i + 1, next - i - 1));
      i = next + 2;
    }
    append_folded(line, &out);
  }
  return out;
}

}  // namespace

std::string ics_document(const std::vector<IcsEvent>& events, std::time_t stamp) {
  // The calendar's own lines, then each event made, written and freed in turn (one tree of
  // every event would cost libical far more in memory and copying).
  std::unique_ptr<icalcomponent, ComponentFree> cal(icalcomponent_new_vcalendar());
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(
      cal.get(), icalproperty_new_prodid("-//Morvanda//Morvanda " MORVANDA_VERSION "//EN"));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  auto text_of = [](icalcomponent* c) {
    char* text = icalcomponent_as_ical_string_r(c);
    std::string s = refold(text ? text : "");
    std::free(text);
    return s;
  };
  std::string frame = text_of(cal.get());
  const std::string end = "END:VCALENDAR\r\n";
  std::string out = frame.substr(0, frame.size() - end.size());
  out.reserve(events.size() * 400 + 256);
  const icaltimetype dtstamp =
      icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone());
  for (const IcsEvent& e : events) {
    std::unique_ptr<icalcomponent, ComponentFree> ev(icalcomponent_new_vevent());
    icalcomponent* v = ev.get();
    icalcomponent_add_property(v, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(v, icalproperty_new_dtstamp(dtstamp));
    icalcomponent_add_property(v, icalproperty_new_dtstart(ical_date(e.start)));
    icalcomponent_add_property(v, icalproperty_new_dtend(ical_date(add_days(e.start, e.days))));
    if (!e.rrule.empty()) {
      icalrecurrencetype r = icalrecurrencetype_from_string(e.rrule.c_str());
      icalcomponent_add_property(v, icalproperty_new_rrule(r));
    }
    icalcomponent_add_property(v, icalproperty_new_summary(e.summary.c_str()));
    if (!e.description.empty())
      icalcomponent_add_property(v, icalproperty_new_description(e.description.c_str()));
    if (e.holiday) icalcomponent_add_property(v, icalproperty_new_categories("HOLIDAY"));
    icalcomponent_add_property(v, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    out += text_of(v);
  }
  out += end;
  return out;
}

}  // namespace mv::cli
