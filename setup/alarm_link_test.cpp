/*
 * Tests the alarm link at three depths: the text functions through tables, the dialog on a
 * headless screen, and the real runner with a small shell script in place of ringot. set_alarm
 * blocks while it waits for keys, so the dialog tests type from an idle callback that runs inside
 * that wait. The dialog fixture replaces the resident check and the runner, and records each
 * argument vector in runs_. Most dialog tests then compare the screen with a copy taken before the
 * dialog opened.
 */
#include "setup/alarm_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::setup {
namespace {

namespace fs = std::filesystem;

// Both forms come from the same input but differ in encoding: the command line keeps byte 0x82 as
// it is, while the argument vector carries it as the UTF-8 pair 0xC3 0xA9. Shell characters must
// come through unchanged in both.
TEST(AlarmCommand, LineAndArgumentVector) {
  struct Case {
    const char* time5;
    std::string message;
    const char* line;
    std::vector<std::string> argv;
  } cases[] = {
      {"0930P", "Call home" + std::string(31, ' '), "RINGOT 09:30p Call home > NUL",
       {"ringot", "09:30p", "Call home"}},
      {"0930P", std::string(40, ' '), "RINGOT 09:30p  > NUL", {"ringot", "09:30p", ""}},
      {"1115a", "Dentist", "RINGOT 11:15a Dentist > NUL", {"ringot", "11:15a", "Dentist"}},
      {"1530P", "Hours 13-19 go as typed", "RINGOT 15:30p Hours 13-19 go as typed > NUL",
       {"ringot", "15:30p", "Hours 13-19 go as typed"}},
      {"0100A", "; rm -rf ~ $(touch x) `id` > /tmp/y",
       "RINGOT 01:00a ; rm -rf ~ $(touch x) `id` > /tmp/y > NUL",
       {"ringot", "01:00a", "; rm -rf ~ $(touch x) `id` > /tmp/y"}},
      {"0800A", "caf\x82  ", "RINGOT 08:00a caf\x82 > NUL", {"ringot", "08:00a", "caf\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(alarm_command_line(c.time5, c.message), c.line);
    EXPECT_EQ(alarm_argv(c.time5, c.message), c.argv) << c.line;
  }
}

TEST(AlarmCommand, CompleteTimes) {
  // Among the refused times, "0930PM" is too long, "2930P" fails on the tens of the hour, "0960P"
  // on the tens of the minutes and "0930X" on the half of the day.
  struct Case {
    const char* t;
    bool ok;
  } cases[] = {{"0930P", true}, {"1959a", true},  {"0930 ", false}, {"09 0P", false},
               {"  30P", false}, {"", false},      {"0930PM", false}, {"2930P", false},
               {"0960P", false}, {"0930X", false}};
  for (const Case& c : cases) EXPECT_EQ(alarm_time_complete(c.t), c.ok) << c.t;
}

class AlarmDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys left from an earlier test would be read by the dialog and would upset the pending()
    // checks.
    kb_flush();
    screen().clear(0x07);
    // Something visible under the dialog makes the comparison with before_ show that closing the
    // window restores what it covered.
    screen().print(12, 20, "calendar underneath", 0x1E);
    before_ = screen().save();
    kit::set_help_category(1);
    // The lambda reads resident_ at the time of the call, so a test can change it after SetUp.
    // Both lambdas hold this, which is why TearDown must remove them before the fixture is
    // destroyed.
    set_alarm_resident_check([this] { return resident_; });
    set_alarm_runner([this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return 0;
    });
    // Starts as true so that a test can see set_alarm clear it.
    cal::state().menu_active = true;
  }
  void TearDown() override {
    set_alarm_resident_check(nullptr);
    set_alarm_runner(nullptr);
    kit::set_idle(nullptr);
    kb_flush();
  }
  void type(const std::string& s) {
    for (char c : s) hs.dev().push_key(static_cast<unsigned char>(c));
  }
  // Runs f at the first idle moment (the dialog is then on the screen, waiting).
  void when_waiting(std::function<void()> f) {
    hs.dev().set_idle_waits(1000);
    // The done flag lives in the stored callback and lets f run once only. Without it, each
    // further idle moment would push the same keys again.
    kit::set_idle([this, f, done = false]() mutable {
      if (done) return;
      done = true;
      f();
    });
  }
  HeadlessScope hs;
  bool resident_ = true;
  std::vector<std::vector<std::string>> runs_;
  std::vector<Cell> before_;
};

TEST_F(AlarmDialog, NineThirtyInTheEveningWithCallHome) {
  std::string title, labels1, labels2, time_shown;
  int help = 0;
  // The screen and the help category are captured inside the callback, because the window is
  // already closed when set_alarm returns.
  when_waiting([&] {
    title = screen().text(10, 10, 60);
    // The border takes row 10 and column 10, so row 1, column 1 inside the window is row 12,
    // column 12 on the screen.
    labels1 = screen().text(12, 12, 14);
    labels2 = screen().text(13, 12, 14);
    help = kit::help_category();
    type("0930p");
    hs.dev().push_key(key::Enter);
    type("Call home");
    hs.dev().push_key(key::Enter);
  });
  set_alarm();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "09:30p", "Call home"}));
  EXPECT_NE(title.find(" Enter time, AM or PM, message "), std::string::npos);
  EXPECT_EQ(labels1, "Alarm Time:   ");
  EXPECT_EQ(labels2, "Alarm Message:");
  EXPECT_EQ(help, kHelpAlarmTime);
  EXPECT_FALSE(cal::state().menu_active);
  EXPECT_EQ(screen().save(), before_);  // the window is closed
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(AlarmDialog, EmptyMessageStillSendsTheAlarm) {
  when_waiting([&] {
    type("1115A");
    // The first Enter leaves the time field, the second accepts the form with the message still
    // empty.
    hs.dev().push_keys({key::Enter, key::Enter});
  });
  set_alarm();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "11:15a", ""}));
}

TEST_F(AlarmDialog, EscInEitherFieldSendsNothing) {
  for (int field = 0; field < 2; ++field) {
    runs_.clear();
    // Round 0 presses Esc in the time field, round 1 in the message field after a complete time.
    // Neither may reach the runner.
    when_waiting([&, field] {
      type("0930p");
      if (field == 1) {
        hs.dev().push_key(key::Enter);
        type("Call home");
      }
      hs.dev().push_key(key::Esc);
    });
    set_alarm();
    EXPECT_TRUE(runs_.empty()) << field;
    EXPECT_EQ(screen().save(), before_);
  }
}

TEST_F(AlarmDialog, IncompleteTimeIsAskedAgain) {
  std::string shown;
  when_waiting([&] {
    type("09");
    hs.dev().push_keys({key::Enter, key::Enter});  // the form is read again on the time
    type("0930p");
    hs.dev().push_keys({key::Enter});
    type("Lunch");
    hs.dev().push_keys({key::Enter});
  });
  set_alarm();
  // A single run shows that the incomplete "09" was not handed over before the form came back.
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "09:30p", "Lunch"}));
}

TEST_F(AlarmDialog, NotResidentShowsTheMessageAndWaitsForAKey) {
  resident_ = false;
  std::string l0, l1, l2;
  when_waiting([&] {
    // 46 columns from column 17 are the whole inside of the notice window, whose border stands at
    // columns 16 and 63. The expected texts are therefore padded with blanks to 46.
    l0 = screen().text(11, 17, 46);
    l1 = screen().text(12, 17, 46);
    l2 = screen().text(13, 17, 46);
    hs.dev().push_key(0x1E61);
  });
  set_alarm();
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(l0, " Sorry, The alarm program is not loaded.      ");
  EXPECT_EQ(l1, " Exit the calendar, run RINGOT.COM and        ");
  EXPECT_EQ(l2, " start the calendar again.  Press any key...  ");
  EXPECT_EQ(screen().save(), before_);
  // Nothing pending means the notice took the one key that was pushed.
  EXPECT_EQ(hs.dev().pending(), 0u);
}

TEST_F(AlarmDialog, AnAlarmTheProgramDidNotTakeIsReported) {
  // 1: the resident program went away after the check; -1: no program could be started.
  for (int status : {1, -1}) {
    // Takes the place of the runner from SetUp for this round. It refers to status and is replaced
    // in the next round or removed in TearDown, so it is not called after status is gone.
    set_alarm_runner([&](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return status;
    });
    std::string l0, l1;
    // The first idle moment is the form's wait, a later one the message's.
    hs.dev().set_idle_waits(1000);
    int waits = 0;
    kit::set_idle([&] {
      if (++waits == 1) {
        type("0930p");
        // These Enters accept the form with an empty message; the runner then returns the failing
        // status and the notice opens.
        hs.dev().push_keys({key::Enter, key::Enter});
      } else if (l0.empty()) {
        // Once l0 is filled this branch is not taken again, so exactly one key is pushed to
        // dismiss the notice.
        l0 = screen().text(11, 17, 46);
        l1 = screen().text(12, 17, 46);
        hs.dev().push_key(' ');
      }
    });
    set_alarm();
    EXPECT_EQ(l0, " Sorry, the alarm was not set: the alarm      ") << status;
    EXPECT_EQ(l1, " program did not take it.                     ") << status;
    EXPECT_EQ(screen().save(), before_);
    EXPECT_EQ(hs.dev().pending(), 0u);
  }
  // runs_ is not cleared between the rounds, so it holds one entry for each status.
  EXPECT_EQ(runs_.size(), 2u);
}

// The real runner: an argument vector, never a shell. A stand-in ringot on the PATH writes
// its arguments one per line.
class AlarmRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/alarm_link_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    std::string script = dir_ + "/ringot";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run. It prints to both outputs and ends with 3, a status that cannot be confused with
    // success or with -1.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                          << dir_ << "/args\necho to-stdout\necho to-stderr >&2\nexit 3\n";
    chmod(script.c_str(), 0700);
    // Putting dir_ first makes this script win the PATH search. The runner gets that far only when
    // no ringot lies beside the test binary.
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string dir_, old_path_;
};

TEST_F(AlarmRunner, MessageIsOneArgumentAndNothingIsInterpreted) {
  // If a shell read this message, it would create pwned, pwned2 or x in dir_ or the working
  // directory, and the args file would not hold the text unchanged.
  std::string message = "; touch " + dir_ + "/pwned $(touch " + dir_ + "/pwned2) `id` > x";
  int rc = run_alarm_argv(alarm_argv("0930P", message));
  EXPECT_EQ(rc, 3);  // the stand-in's exit status comes back
  std::ifstream in(dir_ + "/args");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "09:30p\n" + message + "\n");
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
  EXPECT_FALSE(fs::exists(dir_ + "/pwned2"));
  EXPECT_FALSE(fs::exists(dir_ + "/x"));
}

TEST_F(AlarmRunner, MissingProgramGivesMinusOne) {
  // This name is not exactly "ringot", so it goes straight to the PATH search. The empty vector
  // below is turned away before anything is spawned.
  EXPECT_EQ(run_alarm_argv({"ringot-that-is-not-there", "09:30p", "x"}), -1);
  EXPECT_EQ(run_alarm_argv({}), -1);
}

}  // namespace
}  // namespace mv::setup
