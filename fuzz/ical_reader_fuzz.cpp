// The iCalendar reader of import-ics: the input is the file imported, read on a fixed day.
// Properties: it ends (a refusal is a CommandError) and every item it gives is one the import
// step can store: a real start day, 1 to 366 days, times of day within the day, a holiday of a
// real month and rule, at most 1,000 occurrences in date order inside the window.
#include <string>

#include "calendar/dates.h"
#include "cli/command_error.h"
#include "cli/ical_reader.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const cal::Date today{2024, 12, 23};
  std::vector<cli::IcsItem> items;
  try {
    items = cli::read_ics(text, "fuzz.ics", today);
  } catch (const cli::CommandError& e) {
    FUZZ_CHECK(e.status() == 2, e.what());
    return 0;
  }
  const std::int32_t from = cal::day_number(today) - 366, to = cal::day_number(today) + 731;
  for (const cli::IcsItem& it : items) {
    FUZZ_CHECK(cal::date_of(cal::day_number(it.start)) == it.start, it.summary);
    FUZZ_CHECK(it.days >= 1 && it.days <= 366, std::to_string(it.days));
    FUZZ_CHECK(it.all_day == (it.start_minute < 0), it.summary);
    FUZZ_CHECK(it.start_minute < 24 * 60 && it.end_minute < 24 * 60, it.summary);
    if (it.yearly == cli::IcsItem::Yearly::fixed)
      FUZZ_CHECK(it.month >= 1 && it.month <= 12 && it.day >= 1 && it.day <= 31, it.summary);
    if (it.yearly == cli::IcsItem::Yearly::variable)
      FUZZ_CHECK(it.month >= 1 && it.month <= 12 && it.occurrence >= 0 && it.occurrence <= 4 &&
                     it.weekday >= 0 && it.weekday <= 6,
                 it.summary);
    FUZZ_CHECK(it.occurrences.size() <= 1000, std::to_string(it.occurrences.size()));
    std::int32_t last = from - 1;
    for (const cal::Date& d : it.occurrences) {
      const std::int32_t n = cal::day_number(d);
      FUZZ_CHECK(n > last && n <= to, "occurrences out of order or outside the window");
      last = n;
    }
  }
  return 0;
}
