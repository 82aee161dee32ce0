// The iCalendar writer puts each event together itself: its lines are those libical's own
// serialiser writes for the same component, byte for byte once unfolded, for texts that need
// escaping and texts that do not; and they are folded at 75 octets on character boundaries.
#include "cli/ical_writer.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdlib>

#include "cli/cli_testutil.h"

namespace mv::cli {
namespace {

std::string unfolded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

icaltimetype date(const cal::Date& d) {
  icaltimetype t = icaltime_null_date();
  t.year = d.year, t.month = d.month, t.day = d.day, t.is_date = 1;
  return t;
}

// The VEVENT as libical serialises it.
std::string libical_event(const IcsEvent& e, std::time_t stamp) {
  icalcomponent* v = icalcomponent_new_vevent();
  icalcomponent_add_property(v, icalproperty_new_uid(e.uid.c_str()));
  icalcomponent_add_property(v, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                    stamp, 0, icaltimezone_get_utc_timezone())));
  icalcomponent_add_property(v, icalproperty_new_dtstart(date(e.start)));
  const cal::Date end = cal::date_of(cal::day_number(e.start) + e.days);
  icalcomponent_add_property(v, icalproperty_new_dtend(date(end)));
  if (!e.rrule.empty())
    icalcomponent_add_property(
        v, icalproperty_new_rrule(icalrecurrencetype_from_string(e.rrule.c_str())));
  icalcomponent_add_property(v, icalproperty_new_summary(e.summary.c_str()));
  if (!e.description.empty())
    icalcomponent_add_property(v, icalproperty_new_description(e.description.c_str()));
  if (e.holiday) icalcomponent_add_property(v, icalproperty_new_categories("HOLIDAY"));
  icalcomponent_add_property(v, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
  char* s = icalcomponent_as_ical_string_r(v);
  std::string out = s;
  std::free(s);
  icalcomponent_free(v);
  return out;
}

TEST(IcalWriter, EventsAreWhatLibicalWritesFoldedOnCharacterBoundaries) {
  const std::time_t stamp = 1734948000;  // 2024-12-23 10:00 UTC
  const std::vector<IcsEvent> events = {
      {"morvanda-note-20241225", {2024, 12, 25}, 1, "Buy presents",
       "Buy presents\n  for the kids", "", false},
      // Every character the TEXT encoder escapes, and a long line of two- and three-octet
      // characters that must fold between characters.
      {"morvanda-note-20240301", {2024, 3, 1}, 1, "a, b; c \\ d",
       "line, one;\nline \\two\n\n" + std::string(40, ' ') + "Caf\xc3\xa9 " +
           std::string(20, 'x') + "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xc3\xa9\xc3\xa9" +
           std::string(70, 'y'),
       "", false},
      {"morvanda-holiday-11-4-5", {1000, 11, 28}, 1, "Thanksgiving", "",
       "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", true},
      {"morvanda-holiday-0229", {1004, 2, 29}, 1, "Leap day", "",
       "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29", true},
  };
  const std::string doc = ics_document(events, stamp);
  std::string want;
  for (const IcsEvent& e : events) want += libical_event(e, stamp);
  const std::size_t first = doc.find("BEGIN:VEVENT");
  const std::size_t last = doc.rfind("END:VCALENDAR");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(unfolded(doc.substr(first, last - first)), unfolded(want));
  EXPECT_EQ(doc.rfind("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", 0), 0u) << doc;
  ASSERT_NO_FATAL_FAILURE(testing::expect_folded_lines(doc));
}

}  // namespace
}  // namespace mv::cli
