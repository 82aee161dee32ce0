#include "cli/ical_writer.h"

#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/content_line.h"
#include "cli/date_arg.h"

namespace mv::cli {

namespace {

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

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

// An owned C string of libical's.
struct Text {
  char* p;
  explicit Text(char* s) : p(s) {}
  ~Text() { std::free(p); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const char* c_str() const { return p ? p : ""; }
};

// Appends text as libical's TEXT encoder writes it, when that is plain: the text as it stands
// with each line end as \n. False (nothing appended) when text holds a character that needs
// the encoder (\ ; , or a control character other than the line end).
bool append_plain_text(const std::string& text, std::string* out) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\n') || c == 0x7F || c == '\\' || c == ';' || c == ',') return false;
  }
  for (char ch : text) {
    if (ch == '\n')
      *out += "\\n";
    else
      *out += ch;
  }
  return true;
}

// name ":" and the value as libical's encoder writes a TEXT value (escaped), folded.
void text_line(const char* name, const std::string& text, std::string* out) {
  static std::string line;  // one buffer for every line
  line.assign(name);
  line += ':';
  if (!append_plain_text(text, &line)) {
    icalvalue* v = icalvalue_new_text(text.c_str());
    Text encoded(icalvalue_as_ical_string_r(v));
    icalvalue_free(v);
    line += encoded.c_str();
  }
  append_folded(line, out);
}

// name ";VALUE=DATE:" and the date as a DATE value is written (YYYYMMDD).
void date_line(const char* name, const cal::Date& d, std::string* out) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s;VALUE=DATE:%04d%02d%02d", name, d.year, d.month, d.day);
  append_folded(buf, out);
}

}  // namespace

std::string ics_document(const std::vector<IcsEvent>& events, std::time_t stamp) {
  // The calendar's own lines from libical's serialiser; each event's lines put together and
  // folded here, the values that need escaping (text) or a grammar (DTSTAMP's date-time, the
  // rule) from libical's encoders: a whole component serialised per event costs libical far
  // more than its values do, and most of the time goes to its escaping of plain text.
  std::unique_ptr<icalcomponent, ComponentFree> cal(icalcomponent_new_vcalendar());
  icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(
      cal.get(), icalproperty_new_prodid("-//Morvanda//Morvanda " MORVANDA_VERSION "//EN"));
  icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
  Text frame_text(icalcomponent_as_ical_string_r(cal.get()));
  const std::string frame = refold(frame_text.c_str());
  const std::string end = "END:VCALENDAR\r\n";
  std::string out = frame.substr(0, frame.size() - end.size());
  out.reserve(out.size() + events.size() * 700 + end.size());
  Text dtstamp(icaltime_as_ical_string_r(
      icaltime_from_timet_with_zone(stamp, 0, icaltimezone_get_utc_timezone())));
  const std::string stamp_line = std::string("DTSTAMP:") + dtstamp.c_str();
  for (const IcsEvent& e : events) {
    out += "BEGIN:VEVENT\r\n";
    text_line("UID", e.uid, &out);
    append_folded(stamp_line, &out);
    date_line("DTSTART", e.start, &out);
    date_line("DTEND", add_days(e.start, e.days), &out);
    if (!e.rrule.empty()) {
      icalrecurrencetype r = icalrecurrencetype_from_string(e.rrule.c_str());
      Text rule(icalrecurrencetype_as_string_r(&r));
      append_folded(std::string("RRULE:") + rule.c_str(), &out);
    }
    text_line("SUMMARY", e.summary, &out);
    if (!e.description.empty()) text_line("DESCRIPTION", e.description, &out);
    if (e.holiday) text_line("CATEGORIES", "HOLIDAY", &out);
    out += "TRANSP:TRANSPARENT\r\nEND:VEVENT\r\n";
  }
  out += end;
  return out;
}

}  // namespace mv::cli
