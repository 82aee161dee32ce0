/*
 * Tests the calendar's alarm command from the typed form down to the process it starts. The dialog
 * tests replace the resident check and the runner and drive the modal set_alarm() from the idle
 * hook: the hook reads the screen and queues keys, and the checks follow when the call returns.
 * The AlarmRunner tests keep the real runner and put small shell scripts into a temporary
 * directory that serves as program directory or PATH. Screen, PATH and hooks are shared by the
 * whole process, so the fixtures put back what they change.
 */
#include "setup/alarm_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::setup {
namespace {

namespace fs = std::filesystem;

TEST(AlarmCommand, LineAndArgumentVector) {
  // The same input is checked in both forms, as text and as argument vector. The blanks cover a
  // padded field value and a wholly blank one, the shell characters must pass unchanged, and byte
  // 0x82 is é in code page 437, which becomes two bytes of UTF-8 in the vector and stays one byte
  // in the line.
  struct Case {
    const char* time5;
    std::string message;
    const char* line;
    std::vector<std::string> argv;
  } cases[] = {
      {"0930P",
       "Call home" + std::string(31, ' '),
       "RINGOT 09:30p Call home > NUL",
       {"ringot", "09:30p", "Call home"}},
      {"0930P", std::string(40, ' '), "RINGOT 09:30p  > NUL", {"ringot", "09:30p", ""}},
      {"1115a", "Dentist", "RINGOT 11:15a Dentist > NUL", {"ringot", "11:15a", "Dentist"}},
      {"1530P",
       "The line as typed",
       "RINGOT 15:30p The line as typed > NUL",
       {"ringot", "15:30p", "The line as typed"}},
      {"0100A",
       "; rm -rf ~ $(touch x) `id` > /tmp/y",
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
  // The failures cover a blank in several positions, a wrong length, a first digit over 1, minutes
  // over 59 and a letter other than A or P. "1959a" counts as complete, since the range of the
  // hour is judged separately.
  struct Case {
    const char* t;
    bool ok;
  } cases[] = {{"0930P", true},  {"1959a", true}, {"0930 ", false},  {"09 0P", false},
               {"  30P", false}, {"", false},     {"0930PM", false}, {"2930P", false},
               {"0960P", false}, {"0930X", false}};
  for (const Case& c : cases) EXPECT_EQ(alarm_time_complete(c.t), c.ok) << c.t;
  for (const char* t : {"0100A", "0930P", "1259p"}) EXPECT_TRUE(alarm_hour_valid(t)) << t;
  // Hour 0, hours over 12, and a time that is not complete at all.
  for (const char* t : {"0030A", "1300P", "1959a", "0930 "}) EXPECT_FALSE(alarm_hour_valid(t)) << t;
}

// Runs the dialog on a headless screen with a resident check and a runner that the test controls.
// The runner records each argument vector in runs_ and reports success, so no process is started.
class AlarmDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    kb_flush();
    screen().clear(0x07);
    screen().print(12, 20, "calendar underneath", 0x1E);
    // Taken after the text is drawn, so that a later comparison shows whether a closed window
    // restored what lay beneath it.
    before_ = screen().save();
    kit::set_help_category(1);
    // The check reads resident_ when it is called, so a test can still change the answer after
    // SetUp.
    set_alarm_resident_check([this] { return resident_; });
    set_alarm_runner([this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return 0;
    });
    // Set to true so that a test can see set_alarm() turn it off.
    cal::state().menu_active = true;
  }
  void TearDown() override {
    // Both functions hold this fixture's address and must be gone before it is destroyed; null
    // brings the real ones back.
    set_alarm_resident_check(nullptr);
    set_alarm_runner(nullptr);
    kit::set_idle(nullptr);
    kb_flush();
  }
  void type(const std::string& s) {
    // The cast keeps characters above 127 from turning into negative key codes.
    for (char c : s) hs.dev().push_key(static_cast<unsigned char>(c));
  }
  // Runs f at the first idle moment (the dialog is then on the screen, waiting).
  void when_waiting(std::function<void()> f) {
    hs.dev().set_idle_waits(1000);
    // The hook may be called again while the dialog waits. done, kept inside the mutable lambda,
    // makes f run once, so its keys are not queued twice.
    kit::set_idle([this, f, done = false]() mutable {
      if (done) return;
      done = true;
      f();
    });
  }
  // A member, so it exists before SetUp draws and is still there when TearDown has finished.
  HeadlessScope hs;
  bool resident_ = true;
  std::vector<std::vector<std::string>> runs_;
  std::vector<Cell> before_;
};

TEST_F(AlarmDialog, NineThirtyInTheEveningWithCallHome) {
  std::string title, labels1, labels2, time_shown;
  int help = 0;
  // The screen is read before the first key is queued, while the empty form is still showing. The
  // values are compared after set_alarm() returns, when the window is gone.
  when_waiting([&] {
    title = screen().text(10, 10, 60);
    labels1 = screen().text(12, 12, 14);
    labels2 = screen().text(13, 12, 14);
    help = kit::help_category();
    type("0930p");
    hs.dev().push_key(key::Enter);
    type("Call home");
    hs.dev().push_key(key::Enter);
  });
  set_alarm();
  // An ASSERT, because runs_[0] must not be read when nothing was run.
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
    // The first Enter leaves the time, the second accepts the message field with nothing in it.
    hs.dev().push_keys({key::Enter, key::Enter});
  });
  set_alarm();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "11:15a", ""}));
}

TEST_F(AlarmDialog, EscInEitherFieldSendsNothing) {
  // Round 0 presses Esc in the time field, round 1 in the message field after a valid time. Both
  // must leave runs_ empty and the screen as it was.
  for (int field = 0; field < 2; ++field) {
    runs_.clear();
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
    // The two Enters carry "09" through both fields. The form refuses it and starts again on the
    // time, where the keys queued next are read.
    hs.dev().push_keys({key::Enter, key::Enter});  // the form is read again on the time
    type("0930p");
    hs.dev().push_keys({key::Enter});
    type("Lunch");
    hs.dev().push_keys({key::Enter});
  });
  set_alarm();
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "09:30p", "Lunch"}));
}

TEST_F(AlarmDialog, NotResidentNamesTheProgramAsInstalledAndWaitsForAKey) {
  resident_ = false;
  char tmpl[] = "/tmp/alarm_link_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const char* path = std::getenv("PATH");
  // Copied, because the setenv() calls below may invalidate the pointer that getenv() returned.
  const std::string saved = path ? path : "";
  // The first round finds no program and falls back to "ringot". The second finds RINGOT.COM
  // through the PATH, and its line of 39 characters still fits the usual window. The search begins
  // beside the test binary, so these expectations need a directory there without an alarm program.
  struct Case {
    std::string path;                // the PATH of the run
    std::string program;             // the file put into dir ("" none)
    std::vector<std::string> lines;  // what the window shows, from its top left inside corner
  } cases[] = {
      {dir,
       "",
       {" Sorry, The alarm program is not loaded.      ",
        " Exit the calendar, run ringot and            ",
        " start the calendar again.  Press any key...  "}},
      {"/nonexistent:" + dir,
       "RINGOT.COM",
       {" Sorry, The alarm program is not loaded.      ",
        " Exit the calendar, run RINGOT.COM and        ",
        " start the calendar again.  Press any key...  "}},
  };
  for (const Case& c : cases) {
    // The rounds depend on their order: dir is empty in the first, and the file put there by the
    // second stays until the end.
    if (!c.program.empty()) {
      std::ofstream(dir + "/" + c.program) << "#!/bin/sh\n";
      chmod((dir + "/" + c.program).c_str(), 0700);
    }
    setenv("PATH", c.path.c_str(), 1);
    std::vector<std::string> shown;
    when_waiting([&] {
      // Rows 11 to 13 and 46 columns from 17 are the inside of the window whose corners are 10,16
      // and 14,63.
      for (int r = 11; r < 14; ++r) shown.push_back(screen().text(r, 17, 46));
      hs.dev().push_key(0x1E61);
    });
    set_alarm();
    EXPECT_TRUE(runs_.empty());
    EXPECT_EQ(shown, c.lines) << c.program;
    EXPECT_EQ(screen().save(), before_);
    // The message has taken its key, so none is left for the calendar to act on.
    EXPECT_EQ(hs.dev().pending(), 0u);
  }
  // Put back so that later tests in this process search the PATH they expect.
  setenv("PATH", saved.c_str(), 1);
  fs::remove_all(dir);
}

TEST(AlarmNotLoaded, LongNamesGetALineOfTheirOwn) {
  EXPECT_EQ(not_loaded_lines("ringot").size(), 3u);
  // At 37 characters the path is over the 17 that fit beside the fixed words, but well under the
  // 75 of a line of its own, so it is shown whole.
  const std::string path = "/home/someone/dos/MORVANDA/RINGOT.COM";
  EXPECT_EQ(not_loaded_lines(path),
            (std::vector<std::string>{" Sorry, The alarm program is not loaded.",
                                      " Exit the calendar, run", " " + path,
                                      " and start the calendar again.  Press any key..."}));
  // 112 characters long, so the line keeps the last 72 behind the dots.
  const std::string deep = "/" + std::string(100, 'd') + "/RINGOT.COM";
  EXPECT_EQ(not_loaded_lines(deep)[2], " ..." + deep.substr(deep.size() - 72));
}

TEST_F(AlarmDialog, HoursOutsideOneToTwelveAreAskedAgainWithTheReason) {
  std::vector<std::string> reasons;
  int bells = 0;
  hs.dev().set_idle_waits(1000);
  int waits = 0;
  // Each wait means that the queued keys are used up, so the count tells which round the form is
  // in: 1 the fresh form, 2 after the refused hour, 3 after the incomplete time.
  kit::set_idle([&] {
    ++waits;
    if (waits == 1) {
      type("1300p");  // the template lets it through
      hs.dev().push_keys({key::Enter});
      type("Tea");
      hs.dev().push_keys({key::Enter});
    } else if (waits == 2) {
      // Row 3, column 1 inside a window whose corner is at 10,10 is row 14, column 12 of the
      // screen.
      reasons.push_back(screen().text(14, 12, 40));
      bells = hs.dev().bells();
      hs.dev().push_key(key::CtrlBackspace);
      type("09");  // blanks left in it
      hs.dev().push_keys({key::Enter, key::Enter});
    } else if (waits == 3) {
      reasons.push_back(screen().text(14, 12, 40));
      // Only the time is typed again. "Tea" from the first round is still in the message field, as
      // the last check of runs_ shows.
      type("0100p");
      hs.dev().push_keys({key::Enter, key::Enter});
    }
  });
  set_alarm();
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0], "The hour is 01 to 12, with A or P.      ");
  EXPECT_EQ(reasons[1], "Type the whole time: hh:mm and A or P.  ");
  EXPECT_GE(bells, 1);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0], (std::vector<std::string>{"ringot", "01:00p", "Tea"}));
  EXPECT_EQ(screen().save(), before_);
}

TEST_F(AlarmDialog, ATimeTheProgramWouldRefuseIsNotHandedOver) {
  // The note editor's form lets 00 and 13-19 through; the alarm is then not handed over.
  struct Case {
    const char* time;
    const char* line1;
  } cases[] = {{"13:25P", " must be 01 to 12."},
               {"00:25a", " must be 01 to 12."},
               {"  :  A", " is not complete."}};
  for (const Case& c : cases) {
    std::string l0, l1;
    when_waiting([&] {
      l0 = screen().text(11, 17, 46);
      l1 = screen().text(12, 17, 46);
      hs.dev().push_key(' ');
    });
    // The test's runner would return 0 and record the call, so a 2 together with an empty runs_
    // shows that the time was refused before the runner was reached.
    EXPECT_EQ(hand_alarm_over({"ringot", c.time, "Meeting"}), 2) << c.time;
    EXPECT_EQ(l0.substr(0, 31), " Sorry, the alarm was not set: ") << c.time;
    EXPECT_EQ(kit::trim_right(l1), c.line1) << c.time;
    EXPECT_EQ(screen().save(), before_);
  }
  EXPECT_TRUE(runs_.empty());
}

TEST_F(AlarmDialog, AnAlarmTheProgramDidNotTakeIsReported) {
  // 1: the resident program went away after the check; -1: no program could be started.
  for (int status : {1, -1}) {
    // Takes the place of the runner from SetUp. It refers to this round's status, which is why
    // each round sets it anew.
    set_alarm_runner([&](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return status;
    });
    std::string l0, l1;
    // The first idle moment is the form's wait, a later one the message's.
    hs.dev().set_idle_waits(1000);
    int waits = 0;
    // One set_alarm() waits twice here, first in the form and then in the failure message. Testing
    // l0 makes sure the closing key is queued once, or pending() would not be 0 at the end.
    kit::set_idle([&] {
      if (++waits == 1) {
        type("0930p");
        hs.dev().push_keys({key::Enter, key::Enter});
      } else if (l0.empty()) {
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
  // One run for each status: an alarm that was not taken is reported, not tried again.
  EXPECT_EQ(runs_.size(), 2u);
}

// The real runner: an argument vector, never a shell. A stand-in ringot on the PATH writes
// its arguments one per line.
class AlarmRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/alarm_link_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = std::getenv("PATH");
    // Kept as a string, since the environment is changed below, and used again to extend the new
    // PATH and to restore it.
    old_path_ = path ? path : "";
    std::string script = dir_ + "/ringot";
    // The quoted "$@" keeps each argument whole, so a message split at its blanks would show up as
    // several lines in args. Status 3 differs from both success and the -1 of a failed start.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_
                          << "/args\necho to-stdout\necho to-stderr >&2\nexit 3\n";
    // Without the execute bit executable_file() would pass the script over.
    chmod(script.c_str(), 0700);
    // dir_ goes in front, so this ringot is found before another one on the PATH.
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string dir_, old_path_;
};

TEST_F(AlarmRunner, MessageIsOneArgumentAndNothingIsInterpreted) {
  // A shell would act on the semicolon, the substitutions or the redirection. Each touch would
  // leave a file behind, which the checks below look for.
  std::string message = "; touch " + dir_ + "/pwned $(touch " + dir_ + "/pwned2) `id` > x";
  int rc = run_alarm_argv(alarm_argv("0930P", message));
  EXPECT_EQ(rc, 3);  // the stand-in's exit status comes back
  std::ifstream in(dir_ + "/args");
  std::stringstream got;
  got << in.rdbuf();
  // The message is plain ASCII without trailing blanks, so neither the trimming nor the conversion
  // to UTF-8 changes it.
  EXPECT_EQ(got.str(), "09:30p\n" + message + "\n");
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
  EXPECT_FALSE(fs::exists(dir_ + "/pwned2"));
  EXPECT_FALSE(fs::exists(dir_ + "/x"));
}

// The alarm program under every name the packages give it, beside the program and on the PATH.
TEST_F(AlarmRunner, FindsTheProgramUnderEveryNameItIsInstalledAs) {
  const std::string beside = dir_ + "/beside", p1 = dir_ + "/p1", p2 = dir_ + "/p2";
  auto put = [](const std::string& path, bool exec) {
    // Creating the parents also lets "beside/ringot/x" make ringot a directory, a case that the
    // search must pass over although the name and the execute permission fit.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), exec ? 0700 : 0600);
  };
  // An empty name beside a program that was found means that the whole path is expected, because
  // the PATH value does not lead to that file. With found empty as well, the expected name is
  // plain "ringot".
  struct Case {
    std::vector<std::pair<std::string, bool>> files;  // relative to dir_, executable or not
    std::string path;                                 // the PATH value
    std::string found;                                // relative to dir_ ("" none)
    std::string name;                                 // as the "not loaded" message says it
  } cases[] = {
      {{{"beside/ringot", true}, {"beside/RINGOT.COM", true}}, p1, "beside/ringot", ""},
      {{{"beside/RINGOT.COM", true}}, "/nonexistent", "beside/RINGOT.COM", ""},
      {{{"beside/ringot.com", true}}, "", "beside/ringot.com", ""},
      {{{"beside/Ringot.Com", true}, {"beside/RINGOT.COM", true}}, "", "beside/RINGOT.COM", ""},
      {{{"beside/ringot", false}, {"beside/RINGOT.COM", true}},
       beside,
       "beside/RINGOT.COM",
       "RINGOT.COM"},
      {{{"beside/ringot/x", true}, {"p2/ringot", true}}, p1 + ":" + p2, "p2/ringot", "ringot"},
      {{{"p1/ringot", false}, {"p2/RINGOT.COM", true}},
       "p0::" + p1 + ":" + p2,
       "p2/RINGOT.COM",
       "RINGOT.COM"},
      {{{"p1/RINGOT.COM", true}, {"p2/RINGOT.COM", true}},
       p1 + ":" + p2,
       "p1/RINGOT.COM",
       "RINGOT.COM"},
      {{{"beside/RINGOT.COM", true}, {"p1/RINGOT.COM", true}}, p1, "beside/RINGOT.COM", ""},
      // A relative or empty PATH entry (the working directory) is no place to run programs from.
      {{{"p1/ringot", true}}, "p1:.:", "", ""},
  };
  for (const Case& c : cases) {
    // Files from the round before would otherwise be found in this one. beside is made again even
    // when the case puts nothing into it.
    fs::remove_all(beside);
    fs::remove_all(p1);
    fs::remove_all(p2);
    fs::create_directories(beside);
    for (const auto& [f, exec] : c.files) put(dir_ + "/" + f, exec);
    std::string cwd = fs::current_path();
    // From dir_ the relative entry p1 really leads to an executable p1/ringot, so the case "p1:.:"
    // would find it if relative entries were searched.
    fs::current_path(dir_);
    const std::string found = find_alarm_program(beside, c.path.c_str());
    const std::string name = alarm_program_name(found, c.path.c_str());
    // Restored before the checks, so the later rounds and tests start from the usual directory.
    fs::current_path(cwd);
    const std::string want = c.found.empty() ? "" : dir_ + "/" + c.found;
    EXPECT_EQ(found, want) << c.files[0].first << " / " << c.path;
    // The name as the message gives it: the file name when PATH finds that very file.
    const std::string want_name = c.found.empty() ? "ringot" : c.name.empty() ? want : c.name;
    EXPECT_EQ(name, want_name) << c.files[0].first << " / " << c.path;
  }
}

TEST_F(AlarmRunner, MissingProgramGivesMinusOne) {
  // This name is not "ringot", so the search is left to posix_spawnp and not to
  // find_alarm_program().
  EXPECT_EQ(run_alarm_argv({"ringot-that-is-not-there", "09:30p", "x"}), -1);
  // An empty vector is turned away before its first element is read.
  EXPECT_EQ(run_alarm_argv({}), -1);
}

}  // namespace
}  // namespace mv::setup
