// The printer device and text-mode output: where a job goes, the bytes it gets, and every
// failure reaching the critical-error handler.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/critical_error.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/text_output.h"

namespace mv {
namespace {

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text then fails instead of stopping the test.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is destroyed at the end of its statement, so the script is flushed and
// closed before it gets its mode and before anything runs it; Linux refuses to execute a file that
// is still open for writing.
void put_script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mvprnXXXXXX";
    // mkdtemp writes the final name over the X's, which is why the template is a local array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // PATH is copied into a string because a later setenv may invalidate the pointer getenv
    // returned.
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    // The handler records each error and takes its answer from the front of answers. It captures
    // this, so TearDown must put the old handler back before the fixture goes away.
    old_handler_ = set_critical_handler([this](const CriticalError& e) {
      asked.push_back(e);
      // Running out of answers means abort, so a test that lists too few ends instead of retrying
      // without end.
      if (answers.empty()) return CriticalAnswer::abort;
      CriticalAnswer a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  void TearDown() override {
    unsetenv("MORVANDA_PRINTER");
    setenv("PATH", old_path_.c_str(), 1);
    set_critical_handler(std::move(old_handler_));
    std::filesystem::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void printer(const std::string& value) { setenv("MORVANDA_PRINTER", value.c_str(), 1); }
  // PATH holding only a folder with the given fake spoolers (each copies its input to
  // "<name>.out"), and the folder of the shell tools the scripts use.
  void spoolers(const std::vector<std::string>& names) {
    std::filesystem::create_directory(path("bin"));
    // Each script redirects with a plain >, so an .out file holds only the last job sent to that
    // spooler.
    for (const std::string& n : names)
      put_script(path("bin/" + n), "cat > " + path(n + ".out") + "\n");
    setenv("PATH", (path("bin") + ":/usr/bin:/bin").c_str(), 1);
  }
  // Runs one whole job, from opening to close; false when the opening, the write or the close
  // fails.
  bool print(const std::string& text) {
    std::unique_ptr<TextOutput> job = open_printer("lpt1");
    if (!job) return false;
    bool ok = job->write(text);
    // close() stands first in the condition so that the job is closed even when the write failed.
    return job->close() && ok;
  }

  std::vector<CriticalError> asked;
  // Used up from the front, one for each critical error.
  std::vector<CriticalAnswer> answers;
  std::string dir_;

 private:
  std::string old_path_;
  CriticalHandler old_handler_;
};

TEST(PrinterSetting, NamesSpoolerCommandOrFile) {
  EXPECT_EQ(printer_target(nullptr).kind, PrinterTarget::spooler);
  EXPECT_EQ(printer_target("").kind, PrinterTarget::spooler);
  PrinterTarget f = printer_target("out/print.txt");
  EXPECT_EQ(f.kind, PrinterTarget::file);
  EXPECT_EQ(f.path, "out/print.txt");
  // A leading bar selects a command. Runs of blanks and tabs count as one separator, and those at
  // either end add no empty words, so five arguments come out.
  PrinterTarget c = printer_target("|  lp -d  office\t-o raw ");
  EXPECT_EQ(c.kind, PrinterTarget::command);
  EXPECT_EQ(c.argv, (std::vector<std::string>{"lp", "-d", "office", "-o", "raw"}));
  // Quotes do not group words: 'a b' is cut at its blank into "'a" and "b';rm", and the shell's
  // characters stay as they are.
  PrinterTarget quoted = printer_target("|tee 'a b';rm $(x)");
  EXPECT_EQ(quoted.argv, (std::vector<std::string>{"tee", "'a", "b';rm", "$(x)"}));
  EXPECT_TRUE(printer_target("|").argv.empty());
}

TEST(TextMode, EveryLineFeedGoesOutAsCarriageReturnLineFeed) {
  EXPECT_EQ(dos_text_mode("a\nb\n\n"), "a\r\nb\r\n\r\n");
  // A carriage return already there is not recognised as half of a pair: "\r\n" becomes "\r\r\n".
  EXPECT_EQ(dos_text_mode("\r\n  "), "\r\r\n  ");
  // The length 4 is needed because the literal holds a zero byte, at which a plain conversion
  // would stop after "x". Zero, 1Ah and form feed pass through unchanged.
  EXPECT_EQ(dos_text_mode(std::string("x\0\x1a\f", 4)), std::string("x\0\x1a\f", 4));
}

TEST_F(PrinterTest, FileTargetIsAppendedToInTextMode) {
  printer(path("print.txt"));
  ASSERT_TRUE(print("first\n"));
  // A second job on the same file must add to the first; the form feed goes out without a carriage
  // return.
  ASSERT_TRUE(print("second\n\f"));
  EXPECT_EQ(slurp(path("print.txt")), "first\r\nsecond\r\n\f");
  EXPECT_TRUE(asked.empty());
}

TEST_F(PrinterTest, CommandGetsTheJobAsArgumentsWithoutAShell) {
  // The blanks split the words; the shell's characters reach tee unchanged as a file name.
  printer("|tee " + path("$(id);x") + " " + path("`id`|y"));
  ASSERT_TRUE(print("line\n"));
  EXPECT_EQ(slurp(path("$(id);x")), "line\r\n");
  EXPECT_EQ(slurp(path("`id`|y")), "line\r\n");
}

TEST_F(PrinterTest, SpoolerIsLpElseLpr) {
  spoolers({"lp", "lpr"});
  ASSERT_TRUE(print("to lp\n"));
  EXPECT_EQ(slurp(path("lp.out")), "to lp\r\n");
  EXPECT_FALSE(std::filesystem::exists(path("lpr.out")));
  // The search is made anew for each job, so removing lp between two jobs is enough to reach lpr.
  std::filesystem::remove(path("bin/lp"));
  ASSERT_TRUE(print("to lpr\n"));
  EXPECT_EQ(slurp(path("lpr.out")), "to lpr\r\n");
  EXPECT_TRUE(asked.empty());
}

TEST_F(PrinterTest, MissingSpoolerIsAPrinterErrorAtTheOpening) {
  spoolers({});
  // The retry searches again, fails again and asks a second time, which gives the two recorded
  // errors; the abort then makes the opening return null.
  answers = {CriticalAnswer::retry, CriticalAnswer::abort};
  EXPECT_EQ(open_printer("PRN"), nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[0].disk);
  EXPECT_EQ(asked[0].path, "PRN");
  // Retry finds a spooler put there meanwhile.
  asked.clear();
  answers = {CriticalAnswer::retry};
  // This handler creates the spooler before it answers retry, so the second search succeeds. The
  // handler it displaces is the fixture's own and can be dropped, since TearDown restores the one
  // saved in SetUp.
  set_critical_handler([&](const CriticalError& e) {
    asked.push_back(e);
    put_script(path("bin/lpr"), "cat > " + path("late.out") + "\n");
    return CriticalAnswer::retry;
  });
  ASSERT_TRUE(print("late\n"));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(slurp(path("late.out")), "late\r\n");
}

TEST_F(PrinterTest, FailedProgramIsAskedAboutAndRetryResendsTheWholeJob) {
  // Fails the first time (after reading its input), prints the second time.
  put_script(path("flaky"), "if [ -e " + path("seen") + " ]; then cat > " + path("flaky.out") +
                                "; else touch " + path("seen") + "; cat > /dev/null; exit 3; fi\n");
  printer("|" + path("flaky"));
  answers = {CriticalAnswer::retry};
  std::unique_ptr<TextOutput> job = open_printer("lpt1");
  ASSERT_NE(job, nullptr);
  // Both writes succeed although this run will exit with 3: the script reads all its input first,
  // so the failure shows only at the close.
  ASSERT_TRUE(job->write("one\n"));
  ASSERT_TRUE(job->write("two\n"));
  ASSERT_TRUE(job->close());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].disk);
  EXPECT_EQ(asked[0].path, "lpt1");
  // The first process swallowed both lines, so finding them here shows that the job kept its text
  // and sent it again from the start.
  EXPECT_EQ(slurp(path("flaky.out")), "one\r\ntwo\r\n");
}

TEST_F(PrinterTest, FailingProgramAbortedEndsTheJob) {
  printer("|false");
  std::unique_ptr<TextOutput> job = open_printer("lpt1");
  ASSERT_NE(job, nullptr);
  job->write("text\n");  // may or may not see the broken pipe yet
  // Whether the write or the close notices the failure, the abort is asked for once and the close
  // reports false.
  EXPECT_FALSE(job->close());
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(job->write("more\n"));
  EXPECT_EQ(asked.size(), 1u) << "an ended job asks nothing more";
}

TEST_F(PrinterTest, FullDeviceAbortedKeepsWhatWasWrittenAndAsksOnce) {
  // /dev/full opens normally and fails each write with ENOSPC, so the error comes from writing and
  // not from the opening.
  printer("/dev/full");
  std::unique_ptr<TextOutput> job = open_printer("lpt1");
  ASSERT_NE(job, nullptr);
  EXPECT_FALSE(job->write("x\n"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].code, kCritWriteFault);
  EXPECT_FALSE(job->write("\f"));
  EXPECT_FALSE(job->close());
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PrinterTest, PrinterFileThatCannotBeOpenedIsAPrinterError) {
  printer(path("no/such/dir/print.txt"));
  EXPECT_EQ(open_printer("lpt1"), nullptr);
  ASSERT_EQ(asked.size(), 1u);
  // The target is a file, yet the failure counts as a printer error and not as a disk error.
  EXPECT_FALSE(asked[0].disk);
}

// The wait for a program that does not end: the hooks' questions, an abort that ends the
// program and its group without leaving a zombie, and programs that end in time undisturbed.
class PrinterWaitTest : public PrinterTest {
 protected:
  void SetUp() override {
    // The base goes first, as it makes the directory and the critical-error handler; TearDown
    // undoes the two in reverse order.
    PrinterTest::SetUp();
    PrinterWaitHooks h;
    h.ask_after_ms = 200;
    // Returning true stands for Esc. It happens on the call whose number equals esc_at_idle, and 0
    // turns it off.
    h.idle = [this] {
      ++idles;
      return esc_at_idle > 0 && idles == esc_at_idle;
    };
    // True means go on waiting, or that the program has ended; false means abort. With
    // end_during_ask set, it polls ended() every 10 ms and returns only once the program is gone.
    h.ask = [this](const std::function<bool()>& ended) {
      ++asks;
      if (end_during_ask) {
        while (!ended()) usleep(10000);
        return true;
      }
      // An empty list answers false, so {true, true} waits on twice and aborts at the third
      // question.
      const bool wait_on = !wait_answers.empty() && wait_answers.front();
      if (!wait_answers.empty()) wait_answers.erase(wait_answers.begin());
      return wait_on;
    };
    old_hooks_ = set_printer_wait_hooks(std::move(h));
  }
  void TearDown() override {
    set_printer_wait_hooks(std::move(old_hooks_));
    PrinterTest::TearDown();
  }
  // The printer is a script that writes its process id (and, with a helper, the helper's) and
  // then runs body.
  void script(const std::string& body) {
    // $$ is the script's own process id. A body that starts with exec keeps that id, so the file
    // still names the process the job waits for.
    put_script(path("job"), "echo $$ > " + path("pid") + "\n" + body);
    printer("|" + path("job"));
  }
  // Prints a line; the time the close took in milliseconds.
  long timed_print(bool* ok) {
    const auto t0 = std::chrono::steady_clock::now();
    *ok = print("line\n");
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0)
        .count();
  }
  static pid_t pid_in(const std::string& file) { return std::atoi(slurp(file).c_str()); }
  // Gone, or a zombie of another parent (a helper the group kill ended, reparented).
  static bool not_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // No readable stat line means that the process no longer exists.
    if (!std::getline(stat, line)) return true;
    // The command name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // search is for the last one. In "123 (sleep) Z 1" it is at index 10 and the state letter at
    // 12.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
  }

  int idles = 0, asks = 0, esc_at_idle = 0;
  bool end_during_ask = false;
  std::vector<bool> wait_answers;  // then abort

 private:
  PrinterWaitHooks old_hooks_;
};

TEST_F(PrinterWaitTest, AProgramThatEndsInTimeIsNotAsked) {
  // The 0.1 s of sleep after the input ends makes the close wait, but stays under the 200 ms after
  // which the question comes.
  script("cat > " + path("out") + "; sleep 0.1\n");
  bool ok = false;
  timed_print(&ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(asks, 0);
  EXPECT_EQ(slurp(path("out")), "line\r\n");
  EXPECT_TRUE(asked.empty());
}

TEST_F(PrinterWaitTest, AbortEndsTheProgramAndWhatItStartedLeavingNoZombie) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<bool> answers;  // to the questions, then abort
    int asks;
    long at_least_ms, below_ms;  // below: well short of the program's 40 seconds
  };
  // The lower bounds follow from 200 ms before each question: {true, true} leads to three
  // questions and so 600 ms. The deaf program adds the time between SIGTERM and SIGKILL to its
  // single question.
  const std::vector<Case> cases = {
      {"a program that sleeps", "exec sleep 40\n", {}, 1, 200, 10000},
      {"wait on, then abort", "exec sleep 40\n", {true, true}, 3, 600, 10000},
      // Deaf to SIGTERM, with a helper in its group: both end by SIGKILL a second later.
      {"a program deaf to SIGTERM",
       "trap '' TERM\nsleep 40 &\necho $! > " + path("helper") + "\nwait\nwait\n",
       {},
       1,
       200 + kPrinterKillAfterMs,
       10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asks = 0;
    // A helper file left by an earlier case would make the check below look at the wrong process.
    std::filesystem::remove(path("helper"));
    script(c.body);
    wait_answers = c.answers;
    bool ok = true;
    const long ms = timed_print(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(asks, c.asks);
    EXPECT_GE(ms, c.at_least_ms);
    EXPECT_LT(ms, c.below_ms);
    EXPECT_TRUE(asked.empty()) << "an abort is no printer error";
    const pid_t pid = pid_in(path("pid"));
    // A missing or empty pid file reads as 0, and kill with 0 would address the test's own process
    // group.
    ASSERT_GT(pid, 0);
    // Signal 0 only tests for existence. A zombie would still be found, so ESRCH shows that the
    // program was also waited for.
    EXPECT_EQ(::kill(pid, 0), -1) << "the program is reaped";
    EXPECT_EQ(errno, ESRCH);
    if (std::filesystem::exists(path("helper"))) {
      // Killed with the group; its end is not awaited by us (it is no child of ours).
      const pid_t helper = pid_in(path("helper"));
      // Waits at most 200 times 10 ms, about 2 seconds.
      for (int i = 0; i < 200 && !not_running(helper); ++i) usleep(10000);
      EXPECT_TRUE(not_running(helper));
    }
    // waitpid gives -1 only when there is no child at all; a running child would give 0 and a
    // zombie its id.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child is left";
  }
  EXPECT_GT(idles, 0);
}

TEST_F(PrinterWaitTest, EscAsksAtOnceAndAnEndDuringTheQuestionFinishesTheJob) {
  // idle's third call says Esc: asked long before ask_after_ms.
  script("exec sleep 40\n");
  esc_at_idle = 3;
  // Setting hooks returns the ones in place, so empty hooks go in for a moment to get hold of the
  // fixture's and change their delay.
  PrinterWaitHooks h = set_printer_wait_hooks({});
  // With a minute's delay, a question within the 10 seconds allowed can only come from Esc.
  h.ask_after_ms = 60000;
  set_printer_wait_hooks(h);
  bool ok = true;
  EXPECT_LT(timed_print(&ok), 10000);
  EXPECT_FALSE(ok);
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(idles, 3);
  // A program that ends while the question is up: the question gives way, the job is done.
  h.ask_after_ms = 200;
  set_printer_wait_hooks(h);
  esc_at_idle = 0;
  asks = 0;
  end_during_ask = true;
  // The question comes up at about 200 ms and the program ends at about 500 ms, while ask is still
  // polling.
  script("cat > " + path("late") + "; sleep 0.5\n");
  EXPECT_TRUE(print("late\n"));
  EXPECT_EQ(asks, 1);
  EXPECT_EQ(slurp(path("late")), "late\r\n");
  EXPECT_TRUE(asked.empty());
}

// Text output to DOS paths: files through the file layer, the printer names, other devices.
class TextOutputTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    // Drive C is the temporary directory and also the current one, so "c:\\x" and a bare "x" name
    // the same file.
    setenv("MORVANDA_DRIVE_C", dir_.c_str(), 1);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before the base class deletes it.
    std::filesystem::current_path(old_cwd_);
    unsetenv("MORVANDA_DRIVE_C");
    PrinterTest::TearDown();
  }
  std::filesystem::path old_cwd_;
};

TEST_F(TextOutputTest, FileIsCreatedOrTruncatedAndMatchedWithoutRegardToCase) {
  std::filesystem::create_directory(path("Notes"));
  // The old text is longer than the new, so a missing truncation would leave a visible tail.
  std::ofstream(path("Notes/Old.txt")) << "a much longer old content\n";
  OpenOutcome how;
  std::unique_ptr<TextOutput> out = open_text_output("c:\\NOTES\\old.TXT", &how);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(how, OpenOutcome::opened);
  ASSERT_TRUE(out->write("new\n"));
  ASSERT_TRUE(out->close());
  EXPECT_EQ(slurp(path("Notes/Old.txt")), "new\r\n");
}

TEST_F(TextOutputTest, DirectoriesOtherDevicesAndMissingFoldersAreNotOpened) {
  std::filesystem::create_directory(path("sub"));
  for (const char* name : {"sub", "NUL", "con.txt", "missing\\x.txt", "Q:\\x.txt", ""}) {
    // Preset to the opposite value, so the check below proves that the call sets it on failure.
    OpenOutcome how = OpenOutcome::opened;
    EXPECT_EQ(open_text_output(name, &how), nullptr) << name;
    EXPECT_EQ(how, OpenOutcome::not_opened) << name;
  }
  EXPECT_TRUE(asked.empty());
}

TEST_F(TextOutputTest, PrinterNamesOpenThePrinter) {
  printer(path("print.txt"));
  // A printer name counts even with a drive, a folder that does not exist and an extension.
  for (const char* name : {"PRN", "lpt1", "C:\\sub\\LPT1.TXT"}) {
    std::unique_ptr<TextOutput> out = open_text_output(name);
    ASSERT_NE(out, nullptr) << name;
    // No close here: the job ends when out is destroyed, and its text must still reach the printer
    // file, unlike a disk file, which an unclosed output leaves as it was.
    out->write(std::string(name) + "\n");
  }
  EXPECT_EQ(slurp(path("print.txt")), "PRN\r\nlpt1\r\nC:\\sub\\LPT1.TXT\r\n");
  spoolers({});
  unsetenv("MORVANDA_PRINTER");
  OpenOutcome how;
  // With no answers listed the missing spooler is answered abort, which is reported as aborted and
  // not as not_opened.
  EXPECT_EQ(open_text_output("prn", &how), nullptr);
  EXPECT_EQ(how, OpenOutcome::aborted);
}

TEST_F(TextOutputTest, FailedWriteIsADiskErrorRetriedOrAborted) {
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  std::unique_ptr<TextOutput> out = open_text_output("out.txt");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->write("one\n"));
  // Restarts the count so that fail_at(1) hits the next counted operation and not one already made
  // by the opening or the first write.
  faults.reset_count();
  faults.fail_at(1, false);
  answers = {CriticalAnswer::retry};
  ASSERT_TRUE(out->write("two\n"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].disk);
  EXPECT_EQ(asked[0].drive, 2);
  EXPECT_EQ(asked[0].path, "out.txt");
  faults.reset_count();
  // With true the fault persists, so a retry could not help; the empty answer list aborts, and the
  // next write fails without asking again.
  faults.fail_at(1, true);
  EXPECT_FALSE(out->write("three\n"));
  EXPECT_FALSE(out->write("four\n"));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(out->close());
  faults.clear_faults();
  EXPECT_EQ(out->error(), EIO);
  EXPECT_TRUE(out->unchanged());
  EXPECT_FALSE(std::filesystem::exists(path("out.txt"))) << "nothing of a failed output stays";
}

// The names in dir_ (the output's own files beside its target are the ones to look for).
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename());
  // Directory order is unspecified, so the names are sorted for comparison with a fixed list.
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(TextOutputTest, AFileIsReplacedWholeOrNotAtAll) {
  struct Case {
    const char* what;
    bool fail;     // the second write fails for good and is answered Abort
    bool destroy;  // the output is destroyed without a close
  };
  const Case cases[] = {
      {"written whole", false, false},
      {"a write aborted", true, false},
      {"destroyed unclosed", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path("d"));
    std::filesystem::create_directory(path("d"));
    std::ofstream(path("d/Old.txt")) << "old text";
    ::chmod(path("d/Old.txt").c_str(), 0640);
    std::filesystem::create_symlink("Old.txt", path("d/link.txt"));
    // The second name goes through the link: the file it points to must be replaced while the link
    // itself stays a link.
    for (const char* name : {"c:\\d\\OLD.TXT", "c:\\d\\link.txt"}) {
      SCOPED_TRACE(name);
      // Declared before out, so that the output is destroyed while the override and its file
      // system still exist.
      FaultFileSystem faults(posix_file_system());
      FileSystemOverride o(faults);
      std::unique_ptr<TextOutput> out = open_text_output(name);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(slurp(path("d/Old.txt")), "old text") << "untouched while it is written";
      faults.reset_count();
      if (c.fail) faults.fail_at(2, true);
      out->write("new\n");
      out->write("text\n");
      if (c.destroy) {
        out.reset();
      } else {
        EXPECT_EQ(out->close(), !c.fail);
        EXPECT_EQ(out->unchanged(), c.fail);
      }
      faults.clear_faults();
      const bool replaced = !c.fail && !c.destroy;
      EXPECT_EQ(slurp(path("d/Old.txt")), replaced ? "new\r\ntext\r\n" : "old text");
      // A leftover working file would show up here as a third name.
      EXPECT_EQ(names_in(path("d")), (std::vector<std::string>{"Old.txt", "link.txt"}));
      EXPECT_TRUE(std::filesystem::is_symlink(path("d/link.txt")));
      struct stat st;
      ASSERT_EQ(::stat(path("d/Old.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "the permission bits stay";
      // Restores the text for the next name; opening an existing file this way keeps its mode at
      // 0640.
      std::ofstream(path("d/Old.txt")) << "old text";
    }
  }
}

TEST_F(TextOutputTest, AFileThatMayNotBeWrittenIsRefused) {
  // Root passes the permission checks this test relies on.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  std::ofstream(path("ro.txt")) << "kept";
  ::chmod(path("ro.txt").c_str(), 0444);
  OpenOutcome how = OpenOutcome::opened;
  EXPECT_EQ(open_text_output("ro.txt", &how), nullptr);
  EXPECT_EQ(how, OpenOutcome::not_opened);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(slurp(path("ro.txt")), "kept");
  // In a directory that takes no new file, a file that may be written is written in place.
  std::filesystem::create_directory(path("ro"));
  // The directory becomes read-only after this file is made, which rules out a new file beside it
  // but not writing to this one. Its mode is put back at the end so that TearDown can delete the
  // contents.
  std::ofstream(path("ro/w.txt")) << "old";
  ::chmod(path("ro").c_str(), 0555);
  std::unique_ptr<TextOutput> out = open_text_output("ro\\w.txt", &how);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->write("new\n"));
  EXPECT_TRUE(out->close());
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(slurp(path("ro/w.txt")), "new\r\n");
}

}  // namespace
}  // namespace mv
