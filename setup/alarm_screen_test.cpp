/*
 * Checks how alarm messages are cut into lines, what one alarm window draws and gives back, and
 * how alarms are routed between calendar and terminal. The window tests use a headless screen and
 * keyboard. The routing tests also run a real resident in a thread, with a clock the test sets and
 * a pseudo-terminal that both sides use, so an alarm must turn up either as a window or as
 * terminal text, depending on whether the calendar holds the link.
 */
#include "setup/alarm_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ringot/protocol.h"
#include "ringot/resident.h"
#include "ringot/ringot_testutil.h"

namespace mv::setup {
namespace {

namespace fs = std::filesystem;

// The cases cover blank input, runs of blanks, a word longer than a line and the line limit. "Call
// home" has 9 characters, so at width 10 there is no room for a blank and "now". The 16-letter
// word is cut after 10, and its remaining 6 letters share the next line with "qr".
TEST(AlarmWindow, MessageLines) {
  struct Case {
    std::string text;
    std::size_t width, max;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, 4, {}},
      {"   ", 10, 4, {}},
      {"Call home", 10, 4, {"Call home"}},
      {"Call  home now", 10, 4, {"Call home", "now"}},
      {"abcdefghijklmnop qr", 10, 4, {"abcdefghij", "klmnop qr"}},
      {"a b c d e f g h i j k", 3, 3, {"a b", "c d", "e f"}},
      {std::string(30, 'x'), 10, 2, {std::string(10, 'x'), std::string(10, 'x')}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(alarm_message_lines(c.text, c.width, c.max), c.lines) << c.text;
}

TEST(AlarmWindow, ShowsTheAlarmWithTheBellUntilAKeyAndGivesBackWhatItCovered) {
  HeadlessScope hs;
  kb_flush();
  Screen& s = screen();
  s.clear(0x1E);
  // Each row gets its own letter, so a row put back in the wrong place shows up in the final
  // comparison.
  for (int r = 0; r < kScreenRows; ++r)
    s.print(r, 0, std::string(80, static_cast<char>('A' + r)), 0x1E);
  s.set_cursor(5, 7);
  s.set_cursor_shape(kCursorBlock);
  s.set_cursor_visible(true);
  const std::vector<Cell> before = s.save();
  ringot::HandedAlarm a{3,
                        {21, 30},
                        "Call home about the tickets for Friday, and ask whether Zo\xc3\xab comes "
                        "too; the train leaves at 7"};
  std::vector<std::string> rows;
  // Both start with values the checks below reject, so they pass only if the callback has set
  // them.
  int bells = -1;
  bool cursor_shown = true;
  show_alarm_window(a, [&] {
    // Two message lines put the window on rows 9 to 15: title, blank, two lines, blank, prompt,
    // bottom border. The callback runs while the window is open, and the key it pushes is the one
    // that closes it.
    for (int r = 9; r <= 15; ++r) rows.push_back(s.text(r, 10, 60));
    bells = hs.dev().bells();
    cursor_shown = s.cursor_visible();
    hs.dev().push_key('x');
  });
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_NE(rows[0].find(" Alarm 09:30 PM "), std::string::npos) << rows[0];
  // substr(1, 58) leaves out the two borders. The first line holds 47 characters, which leaves
  // room for 6 more after a blank; "whether" has 7 and moves down.
  EXPECT_EQ(rows[2].substr(1, 58), "  Call home about the tickets for Friday, and ask         ");
  EXPECT_EQ(rows[3].substr(1, 58), "  whether Zo\x89 comes too; the train leaves at 7            ");
  EXPECT_EQ(rows[5].substr(1, 18), "  Press any key...");
  EXPECT_EQ(bells, 1);
  EXPECT_FALSE(cursor_shown);
  EXPECT_EQ(hs.dev().pending(), 0u);  // the key closed the window and went no further
  EXPECT_EQ(s.save(), before);
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_col(), 7);
  EXPECT_EQ(s.cursor_shape(), kCursorBlock);
  EXPECT_TRUE(s.cursor_visible());
}

// The calendar's side against a resident alarm program (served from a thread) that rings on a
// pseudo-terminal, the calendar's terminal.
class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/alarm_screen_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* v : {"XDG_RUNTIME_DIR", "PATH", "TZ"}) {
      // The value is copied before setenv() changes the variable, because the pointer from
      // getenv() may not stay valid.
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    unsetenv("PATH");  // no desktop notifier
    setenv("TZ", "UTC0", 1);
    tzset();
    ASSERT_TRUE(terminal_.ok());
    std::optional<ringot::Place> p = ringot::private_place(true, nullptr);
    ASSERT_TRUE(p);
    place_ = *p;
    std::string error;
    resident_ = ringot::Resident::open(place_, &error);
    ASSERT_TRUE(resident_) << error;
    // The ringer writes to the same pseudo-terminal whose slave descriptor the tests give to
    // start_alarm_screen(); that is what makes an alarm here one for the calendar's terminal.
    ringer_ = std::make_unique<ringot::TerminalRinger>(terminal_.name());
    thread_ = std::thread(
        [this] { resident_->run(ringer_->ringer(), [this] { return now_ms_.load(); }); });
    kb_flush();
    screen().clear(0x07);
    screen().print(12, 20, "the month underneath", 0x1E);
    before_ = screen().save();
  }
  // Also runs when an assertion ended SetUp() early, hence the checks for a resident and a
  // joinable thread. The thread uses both the resident and the ringer, so it is joined before
  // either is destroyed.
  void TearDown() override {
    end_alarm_screen();
    kit::set_idle({});
    if (resident_) {
      resident_->request_stop();
      if (thread_.joinable()) thread_.join();
    }
    resident_.reset();
    ringer_.reset();
    for (const auto& [v, old] : saved_) {
      if (old) {
        setenv(v.c_str(), old->c_str(), 1);
      } else {
        unsetenv(v.c_str());
      }
    }
    tzset();
    fs::remove_all(dir_);
  }
  // Sets an alarm for 21:30 and lets it ring.
  void ring(const std::string& message) {
    // The clock goes back to ten seconds before the alarm on each call, so a test can ring several
    // times and 21:30 is still ahead when the request is sent.
    now_ms_ = 1798579790000LL;  // 21:29:50
    ASSERT_EQ(ringot::send_request(place_, "ALARM 21:30 " + message), "OK 21:30\n");
    now_ms_ = 1798579800000LL;             // 21:30:00
    ringot::send_request(place_, "PING");  // wakes the loop; the next one is served after the ring
    ringot::send_request(place_, "PING");
  }
  // Runs the idle routine's part until a window showed (at most ms); returns what its title
  // row said, "" when none showed.
  std::string shown_by_calendar(int ms = 2000) {
    std::string title;
    hs_.dev().set_idle_waits(1000);
    // This runs while show_alarm_window() waits for its key: it finds the title on the screen,
    // keeps it and pushes Enter to close the window. Once title is set the scan stops, so only one
    // key is pushed.
    kit::set_idle([&] {
      for (int r = 0; r < kScreenRows && title.empty(); ++r) {
        if (screen().text(r, 10, 60).find(" Alarm ") == std::string::npos) continue;
        title = screen().text(r, 10, 60);
        hs_.dev().push_key(key::Enter);
      }
    });
    // One round per 10 ms, so 300 gives at most 30 tries and the default 200.
    for (int i = 0; i < ms / 10 && title.empty(); ++i) {
      show_handed_alarms();
      if (title.empty()) usleep(10000);
    }
    // The routine refers to the local title, so it must be removed before this function returns.
    kit::set_idle({});
    return title;
  }
  // What the terminal got within a moment.
  std::string terminal_text() { return terminal_.drain(300); }

  HeadlessScope hs_;
  std::string dir_;
  // nullopt marks a variable that was not set, which TearDown() unsets again instead of leaving it
  // empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  ringot::testing::RawTerminal terminal_;
  ringot::Place place_;
  std::unique_ptr<ringot::Resident> resident_;
  std::unique_ptr<ringot::TerminalRinger> ringer_;
  std::thread thread_;
  // Atomic because the test sets it while the resident's thread reads it as its clock.
  std::atomic<long long> now_ms_{1798579790000LL};
  std::vector<Cell> before_;
};

TEST_F(HandOver, WhileTheCalendarDrawsTheAlarmIsItsWindowAndNothingReachesTheTerminal) {
  start_alarm_screen(terminal_.slave());
  ringot::send_request(place_, "PING");
  ring("Call home");
  EXPECT_NE(shown_by_calendar().find(" Alarm 09:30 PM "), std::string::npos);
  EXPECT_EQ(screen().save(), before_);
  EXPECT_EQ(terminal_text(), "");
  EXPECT_TRUE(alarm_screen_held());

  // The shell has the terminal: the alarm is written to it, the calendar shows nothing.
  leave_alarm_screen();
  ring("In the shell");
  EXPECT_EQ(terminal_text(), "\a\r\n*** Alarm 09:30 PM: In the shell ***\r\n");
  // With the link closed show_handed_alarms() returns at once, so no window opens and the title
  // stays empty.
  EXPECT_EQ(shown_by_calendar(300), "");

  // Back from the shell: the calendar shows them again.
  enter_alarm_screen();
  ringot::send_request(place_, "PING");
  ring("Back");
  EXPECT_NE(shown_by_calendar().find(" Alarm 09:30 PM "), std::string::npos);
  EXPECT_EQ(terminal_text(), "");
}

TEST_F(HandOver, NothingHappensBeforeTheProgramStartsIt) {
  // This marks the calendar as drawing, but the terminal descriptor is still -1, so no link is
  // opened and the alarm below is written to the terminal as text.
  enter_alarm_screen();  // the Shell's return, or the Alarm command, in a test program
  EXPECT_FALSE(alarm_screen_held());
  ring("Nobody draws");
  EXPECT_EQ(terminal_text(), "\a\r\n*** Alarm 09:30 PM: Nobody draws ***\r\n");
}

}  // namespace
}  // namespace mv::setup
