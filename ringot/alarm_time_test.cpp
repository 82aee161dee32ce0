/*
 * Checks parsing, formatting and the search for the next moment against tables of cases. The
 * search runs in a fixture that sets the time zone to UTC, so the expected moments are plain sums
 * of seconds. Parsing and formatting do not depend on the zone and use no fixture.
 */
#include "ringot/alarm_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mv::ringot {
namespace {

TEST(AlarmTime, ParsesTheTwelveHourClockOnly) {
  struct Case {
    const char* text;
    int hour;  // -1: malformed, -2: no hour of the twelve-hour clock
    int minute;
  } cases[] = {
      {"09:30p", 21, 30}, {"09:30P", 21, 30}, {"09:30a", 9, 30},  {"9:30a", 9, 30},
      {"12:00a", 0, 0},   {"12:15p", 12, 15}, {"11:59p", 23, 59}, {"01:00A", 1, 0},
      {"1:05p", 13, 5},   {"00:15a", -2, 0},  {"00:15p", -2, 0},  {"13:00p", -2, 0},
      {"13:05a", -2, 0},  {"19:59a", -2, 0},  {"23:00p", -2, 0},  {"24:00p", -2, 0},
      {"99:00p", -2, 0},  {"09:60p", -1, 0},  {"09:30", -1, 0},   {"09:30x", -1, 0},
      {"0930p", -1, 0},   {"09:3p", -1, 0},   {"009:30p", -1, 0}, {"", -1, 0},
      {"a9:30p", -1, 0},  {"09:30pm", -1, 0}, {":30p", -1, 0},    {"09:30 p", -1, 0},
      {"-9:30p", -1, 0},  {"13:60p", -1, 0},
  };
  for (const Case& c : cases) {
    std::string why;
    std::optional<AlarmTime> t = parse_alarm_time(c.text, &why);
    // A negative hour stands for a refusal. The reason is compared too, which pins the order of
    // the checks: 13:60p must come out as malformed although its hour is also wrong.
    if (c.hour < 0) {
      EXPECT_FALSE(t.has_value()) << c.text;
      EXPECT_EQ(why, c.hour == -1 ? "malformed time" : "no hour of the twelve-hour clock")
          << c.text;
    } else {
      // ASSERT leaves the test on failure, because the next line dereferences the optional.
      ASSERT_TRUE(t.has_value()) << c.text;
      EXPECT_EQ(*t, (AlarmTime{c.hour, c.minute})) << c.text;
    }
  }
}

TEST(AlarmTime, FormatsBothClocks) {
  struct Case {
    AlarmTime t;
    const char* h24;
    const char* h12;
  } cases[] = {
      {{21, 30}, "21:30", "09:30 PM"},
      {{0, 5}, "00:05", "12:05 AM"},
      {{12, 0}, "12:00", "12:00 PM"},
      {{9, 59}, "09:59", "09:59 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_24(c.t), c.h24);
    EXPECT_EQ(format_12(c.t), c.h12);
  }
}

// Sets TZ to UTC before the test and puts the former state back afterwards, so other tests in this
// process keep their zone. had_ tells an unset TZ from an empty one, which saved_ alone cannot do.
class NextOccurrence : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer getenv returned.
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC0", 1);
    // localtime_r is not required to look at TZ again by itself, so tzset must follow the change.
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(NextOccurrence, TodayWhenAheadTomorrowWhenPassedNowInTheSameMinute) {
  // 2026-12-29 21:29:50 UTC
  const std::time_t now = 1798579790;
  // 21:29:50 is 77390 seconds into the day; taking them off gives midnight UTC, from which the
  // expected moments are counted.
  const std::time_t day_start = now - (21 * 3600 + 29 * 60 + 50);
  struct Case {
    AlarmTime t;
    std::time_t due;
  } cases[] = {
      {{21, 30}, day_start + 21 * 3600 + 30 * 60},          // ten seconds ahead
      {{21, 29}, now},                                      // this minute: at once
      {{21, 28}, day_start + 86400 + 21 * 3600 + 28 * 60},  // passed: tomorrow
      {{0, 0}, day_start + 86400},                          // midnight
      {{23, 59}, day_start + 23 * 3600 + 59 * 60},
  };
  for (const Case& c : cases) EXPECT_EQ(next_occurrence(now, c.t), c.due) << format_24(c.t);
}

}  // namespace
}  // namespace mv::ringot
