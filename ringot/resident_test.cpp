#include "ringot/resident.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ringot/client.h"
#include "ringot/protocol.h"
#include "ringot/ringot_testutil.h"
#include "ringot/screen_link.h"

namespace mv::ringot {
namespace {

namespace fs = std::filesystem;

// A private runtime directory for the test, put into XDG_RUNTIME_DIR.
class RuntimeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ringot_test_XXXXXX";
    // mkdtemp makes the directory with mode 0700, which private_place needs before it accepts
    // XDG_RUNTIME_DIR; otherwise it would fall back to /tmp.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (old) saved_ = old;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is removed again, not left as an empty string.
    if (had_) {
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(dir_);
  }
  // Builds the expected path apart from private_place, so that the two can be compared.
  std::string own_dir() const { return dir_ + "/ringot-" + std::to_string(getuid()); }
  std::string dir_, saved_;
  bool had_ = false;
};

TEST_F(RuntimeDir, PrivatePlaceIsMadePrivateAndRefusesAnythingElse) {
  std::string error;
  EXPECT_FALSE(private_place(false, &error).has_value());  // not made yet
  std::optional<Place> p = private_place(true, &error);
  ASSERT_TRUE(p.has_value()) << error;
  EXPECT_EQ(p->dir, own_dir());
  struct stat st {};
  ASSERT_EQ(lstat(p->dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Mode 0755 leaves bits 055 for group and others. Asking for creation does not repair an
  // existing directory; it is still refused.
  chmod(p->dir.c_str(), 0755);
  EXPECT_FALSE(private_place(true, &error).has_value());
  EXPECT_NE(error.find("not a private directory"), std::string::npos);

  fs::remove_all(p->dir);
  // The target is itself private and owned by the user, so only a check that does not follow the
  // link can refuse it.
  fs::create_directory(dir_ + "/elsewhere");
  chmod((dir_ + "/elsewhere").c_str(), 0700);
  fs::create_directory_symlink(dir_ + "/elsewhere", p->dir);
  EXPECT_FALSE(private_place(true, &error).has_value());  // a symbolic link is refused
}

TEST_F(RuntimeDir, IdentificationFileRoundTripsAndRejectsDamage) {
  std::optional<Place> p = private_place(true, nullptr);
  ASSERT_TRUE(p);
  ASSERT_TRUE(write_id_file(*p, 4242, nullptr));
  std::optional<IdRecord> r = read_id_file(*p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, kIdentification);
  EXPECT_EQ(r->pid, 4242);
  struct stat st {};
  ASSERT_EQ(stat(p->id_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const char* body :
       {"", "V1.0 RINGOT alarm clock\n", "V1.0 RINGOT alarm clock\n12x\n",
        "V1.0 RINGOT alarm clock\n0\n", "V1.0 RINGOT alarm clock\n123", "no line end"}) {
    std::ofstream(p->id_file, std::ios::trunc) << body;
    EXPECT_FALSE(read_id_file(*p).has_value()) << body;
  }
}

TEST_F(RuntimeDir, ResidentCheckNeedsTextLiveProcessAndAnsweringSocket) {
  std::optional<Place> p = private_place(true, nullptr);
  ASSERT_TRUE(p);
  std::string why;
  EXPECT_EQ(resident_pid(&why), 0);
  EXPECT_EQ(why, "no identification file");

  // The child ends at once and is waited for, which frees its id. Unwaited it would remain a
  // zombie, and kill with signal 0 would still find it.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  ASSERT_TRUE(write_id_file(*p, gone, nullptr));
  EXPECT_EQ(resident_pid(&why), 0);
  EXPECT_EQ(why, "the process it names is gone");

  // The process named is alive, so the text alone causes the refusal.
  std::ofstream(p->id_file, std::ios::trunc) << "V1.0 another program!!\n" << getpid() << "\n";
  EXPECT_EQ(resident_pid(&why), 0);
  EXPECT_EQ(why, "another identification text");

  // Text and process now both pass, which leaves the socket as the only step that can fail.
  ASSERT_TRUE(write_id_file(*p, getpid(), nullptr));  // a live process, but nobody listens
  EXPECT_EQ(resident_pid(&why), 0);
  EXPECT_EQ(why, "the socket does not answer");
}

TEST(CleanMessage, ControlCharactersAndBrokenBytesCannotReachTheTerminal) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Call home", "Call home"},
      {"; rm -rf ~ $(touch x)", "; rm -rf ~ $(touch x)"},
      {"a\nb\rc\td", "a b c d"},
      {"\x1b]0;title\x07", " ]0;title "},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 is kept
      {"\xc2\x9b"
       "31m",
       " 31m"},  // C1 control (CSI) as UTF-8
      {"\x9b"
       "31m",
       "?31m"},                 // a stray byte
      {"\xc3", "?"},            // a cut sequence
      {"\xed\xa0\x80", "???"},  // a surrogate is not UTF-8
      {std::string(300, 'x'), std::string(kMaxMessage, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_message(c.in), c.out) << c.in;
  // Cut at a character boundary.
  std::string long_text(kMaxMessage - 1, 'x');
  long_text += "\xc3\xa9";
  EXPECT_EQ(clean_message(long_text), std::string(kMaxMessage - 1, 'x'));
}

TEST(RingText, BellTimeAndMessage) {
  PendingAlarm a{0, {21, 30}, "Call home", 0};
  EXPECT_EQ(ring_text(a), "\a\r\n*** Alarm 09:30 PM: Call home ***\r\n");
  // An empty message drops the colon as well as the text.
  a.message.clear();
  EXPECT_EQ(ring_text(a), "\a\r\n*** Alarm 09:30 PM ***\r\n");
}

// The ringer reaches the terminal by its device name, with no inherited descriptor.
TEST(TerminalRinger, RingsOnTheNamedTerminal) {
  PendingAlarm a{0, {21, 30}, "Call home", 0};
  {
    // Raw output, so the text arrives as written.
    testing::RawTerminal pty;
    ASSERT_TRUE(pty.ok());
    const std::string& name = pty.name();
    TerminalRinger ringer(name);
    EXPECT_EQ(ringer.device(), name);
    const char* path = std::getenv("PATH");
    std::string saved_path = path ? path : "";
    unsetenv("PATH");  // no notifier
    ringer.ring(a);
    EXPECT_EQ(pty.drain(200), ring_text(a));
    a.message = "again";
    ringer.ring(a);
    EXPECT_EQ(pty.drain(200), ring_text(a));
    if (path) setenv("PATH", saved_path.c_str(), 1);
  }

  // No terminal: nothing to write to, and ringing does not fail.
  TerminalRinger none("");
  none.ring(a);
  TerminalRinger gone("/nonexistent/tty");
  gone.ring(a);

  // A device that could not be opened at the start is tried again when an alarm rings.
  char tmpl[] = "/tmp/ringot_tty_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string later = std::string(tmpl) + "/tty";
  TerminalRinger ringer(later);
  std::ofstream(later).close();
  ringer.ring(a);
  std::ifstream in(later);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), ring_text(a));
  fs::remove_all(tmpl);
}

TEST_F(RuntimeDir, FindProgramSkipsRelativeAndEmptyPathEntries) {
  std::string bin = dir_ + "/bin";
  fs::create_directory(bin);
  // A newly created file has no execute permission, so the first lookup must pass over it although
  // the name matches.
  std::ofstream(bin + "/notify-send") << "#!/bin/sh\n";
  EXPECT_EQ(find_program("notify-send", (bin).c_str()), "");  // not executable
  chmod((bin + "/notify-send").c_str(), 0700);
  // The double colon makes an empty entry between a missing directory and the right one; the
  // search has to go past both.
  EXPECT_EQ(find_program("notify-send", ("/nonexistent::" + bin).c_str()), bin + "/notify-send");
  EXPECT_EQ(find_program("notify-send", "relative/bin:."), "");
  EXPECT_EQ(find_program("notify-send", nullptr), "");
}

// A pseudo-terminal: the master side and the slave's name.
struct Pty {
  int master = -1;
  std::string name;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    name = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  // The slave side opened (the caller closes it).
  int open_slave() const { return ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
  dev_t device() const {
    struct stat st {};
    stat(name.c_str(), &st);
    return st.st_rdev;
  }
};

// A resident one served from a thread, with a clock the test moves; it rings on the terminal
// terminal_ (what it writes there is recorded in rung_, its notifications counted).
class LiveResident : public RuntimeDir {
 protected:
  void SetUp() override {
    RuntimeDir::SetUp();
    setenv("TZ", "UTC0", 1);
    tzset();
    std::optional<Place> p = private_place(true, nullptr);
    ASSERT_TRUE(p);
    place_ = *p;
    std::string error;
    resident_ = Resident::open(place_, &error);
    ASSERT_TRUE(resident_) << error;
    ASSERT_TRUE(resident_->publish(&error)) << error;
    ASSERT_FALSE(terminal_.name.empty());
    resident_->set_hand_over_ms(300);
    Ringer ring{[this](const PendingAlarm& a) {
                  std::lock_guard<std::mutex> lock(mu_);
                  rung_.push_back(a);
                },
                [this](const PendingAlarm&) { ++notified_; }, terminal_.device()};
    thread_ =
        std::thread([this, ring] { resident_->run(ring, [this] { return now_ms_.load(); }); });
  }
  void TearDown() override {
    if (resident_) {
      resident_->request_stop();
      if (thread_.joinable()) thread_.join();
      resident_.reset();
    }
    unsetenv("TZ");
    tzset();
    RuntimeDir::TearDown();
  }
  std::string request(const std::string& r) { return send_request(place_, r).value_or("<none>"); }
  // Moves the clock to 21:30:00 and waits until the loop has rung what is due.
  void ring_at_half_past() {
    now_ms_ = 1798579800000LL;
    request("PING");  // wakes the loop; the next request is served after the ring
    request("PING");
  }
  // What the link gets within ms.
  static std::vector<HandedAlarm> take_within(ScreenLink& link, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      std::vector<HandedAlarm> got = link.take();
      if (!got.empty() || !link.is_open()) return got;
      usleep(10000);
    }
    return {};
  }
  // Waits until the terminal got n alarms (at most two seconds).
  bool terminal_gets(std::size_t n) {
    for (int i = 0; i < 200 && rung().size() < n; ++i) usleep(10000);
    return rung().size() == n;
  }

  Pty terminal_;
  Place place_;
  std::unique_ptr<Resident> resident_;
  std::thread thread_;
  std::atomic<long long> now_ms_{1798579790000LL};  // 21:29:50 UTC
  std::atomic<int> notified_{0};
  std::mutex mu_;
  std::vector<PendingAlarm> rung_;
  // Returns a copy made under the lock, so the test can examine it while the thread goes on.
  std::vector<PendingAlarm> rung() {
    std::lock_guard<std::mutex> lock(mu_);
    return rung_;
  }
};

TEST_F(LiveResident, AnswersTheCheckTakesAlarmsRingsThemOnceAndForgets) {
  EXPECT_EQ(resident_pid(), getpid());
  EXPECT_EQ(request("PING"), std::string(kIdentification) + "\n");
  EXPECT_EQ(request("ALARM 21:30 Call home"), "OK 21:30\n");
  EXPECT_EQ(request("ALARM 21:31 "), "OK 21:31\n");  // an empty message
  // The escape byte becomes a blank, so what is stored and listed is "a [2Jb".
  EXPECT_EQ(request("ALARM 21:30 a\x1b[2Jb"), "OK 21:30\n");
  EXPECT_EQ(request("ALARM 25:00 x"), "ERR malformed time\n");
  EXPECT_EQ(request("ALARM 21:30x"), "ERR malformed time\n");
  EXPECT_EQ(request("HELLO"), "ERR unknown request\n");
  // Alarms for the same minute keep the order in which they were set. The empty message leaves a
  // blank after 21:31.
  EXPECT_EQ(request("LIST"), "21:30 Call home\n21:30 a [2Jb\n21:31 \n");

  // Changing the variable does not end a poll already waiting, which may have been given up to
  // 10000 ms from the old clock. The PING ends it, and the next round reads the new time and rings
  // before it accepts LIST.
  now_ms_ = 1798579800000LL;  // 21:30:00
  request("PING");            // wakes the loop; the next request is served after the ring
  EXPECT_EQ(request("LIST"), "21:31 \n");
  std::vector<PendingAlarm> r = rung();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].message, "Call home");
  EXPECT_EQ(r[0].time, (AlarmTime{21, 30}));
  EXPECT_EQ(r[1].message, "a [2Jb");

  now_ms_ = 1798579860000LL;  // 21:31:00
  request("PING");
  EXPECT_EQ(request("LIST"), "");
  // The third ring is the alarm without a message; the two earlier ones have not rung again.
  EXPECT_EQ(rung().size(), 3u);
}

TEST_F(LiveResident, ClientSetsAlarmsAndReportsMalformedTimes) {
  std::ostringstream out, err;
  EXPECT_EQ(set_alarm("09:30p", {"Call", "home"}, out, err), kExitOk);
  EXPECT_EQ(out.str(), "Alarm set for 09:30 PM: Call home\n");
  out.str("");
  EXPECT_EQ(set_alarm("09:30p", {}, out, err), kExitOk);
  EXPECT_EQ(out.str(), "Alarm set for 09:30 PM\n");
  out.str("");
  // "9:30" is refused by the client itself, and the listing below shows that no alarm came of it.
  EXPECT_EQ(set_alarm("9:30", {"x"}, out, err), kExitUsage);
  EXPECT_NE(err.str().find("malformed time \"9:30\""), std::string::npos);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(list_alarms(out, err), kExitOk);
  // The client's "09:30p" reaches the resident as 21:30 on the twenty-four-hour clock.
  EXPECT_EQ(out.str(), "21:30 Call home\n21:30 \n");
  out.str("");
  EXPECT_EQ(unload(out, err), kExitOk);
  // Joining first makes sure run() has returned before the object is destroyed. TearDown then
  // finds no resident and leaves the thread alone.
  thread_.join();  // QUIT ends the loop
  resident_.reset();
  EXPECT_FALSE(fs::exists(place_.socket));
  // The file names this very process, which is the condition for the destructor to remove it.
  EXPECT_FALSE(fs::exists(place_.id_file));
  err.str("");
  EXPECT_EQ(set_alarm("09:30p", {"x"}, out, err), kExitFailed);
  EXPECT_NE(err.str().find("not resident"), std::string::npos);
}

TEST_F(LiveResident, SecondResidentIsRefusedWhileTheFirstAnswers) {
  std::string error;
  // The first resident answers the ping from its thread, so open() gives up before it would unlink
  // the socket.
  EXPECT_FALSE(Resident::open(place_, &error));
  EXPECT_NE(error.find("another resident"), std::string::npos);
}

TEST_F(LiveResident, RequestWithoutLineEndDoesNotHoldTheResidentUp) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, place_.socket.c_str(), place_.socket.size() + 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With no line feed, serve_one keeps waiting until its one-second deadline.
  ASSERT_EQ(write(fd, "PI", 2), 2);  // and never more: the resident gives up after a second
  // This connection queues behind the stalled one for about a second, which fits within the 2000
  // ms that send_request allows by default.
  EXPECT_EQ(request("PING"), std::string(kIdentification) + "\n");
  close(fd);
}

// A calendar on the resident one's terminal shows the alarm: nothing is written across its
// screen, the notification goes out as always.
TEST_F(LiveResident, CalendarOnTheTerminalTakesTheAlarm) {
  int tty = terminal_.open_slave();
  ASSERT_GE(tty, 0);
  ScreenLink link;
  ASSERT_TRUE(link.open(place_, tty));
  close(tty);  // the resident one has the device number; the descriptor was only a proof
  EXPECT_EQ(request("ALARM 21:30 Call home"), "OK 21:30\n");
  ring_at_half_past();
  std::vector<HandedAlarm> got = take_within(link, 2000);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].time, (AlarmTime{21, 30}));
  EXPECT_EQ(got[0].message, "Call home");
  link.shown(got[0].seq);
  usleep(500000);  // beyond the time to show it
  request("PING");
  EXPECT_TRUE(rung().empty());
  EXPECT_EQ(notified_, 1);
  EXPECT_TRUE(link.is_open());
}

// A calendar that does not show the alarm in time, that ends before or after it is handed
// over, or that is on another terminal, leaves it to the terminal; nothing is lost.
TEST_F(LiveResident, NoCalendarToShowItMeansTheTerminal) {
  int tty = terminal_.open_slave();
  ASSERT_GE(tty, 0);
  Pty other;
  int other_tty = other.open_slave();
  ASSERT_GE(other_tty, 0);
  struct Case {
    const char* what;
    bool connect;
    int fd;
    bool close_before, close_after;
  } cases[] = {
      {"no answer in time", true, tty, false, false},
      {"ended before", true, tty, true, false},
      {"ended after the hand-over", true, tty, false, true},
      {"another terminal", true, other_tty, false, false},
      {"no calendar", false, tty, false, false},
  };
  std::size_t want = 0;
  for (const Case& c : cases) {
    ScreenLink link;
    if (c.connect) {
      ASSERT_TRUE(link.open(place_, c.fd)) << c.what;
    }
    request("PING");
    if (c.close_before) link.close();
    now_ms_ = 1798579790000LL;
    ASSERT_EQ(request("ALARM 21:30 " + std::string(c.what)), "OK 21:30\n");
    ring_at_half_past();
    if (c.close_after) {
      ASSERT_EQ(take_within(link, 2000).size(), 1u) << c.what;
      link.close();
    }
    ASSERT_TRUE(terminal_gets(++want)) << c.what << ": " << rung().size();
    EXPECT_EQ(rung().back().message, c.what);
    // What the resident one took back is not handed to the calendar afterwards.
    if (link.is_open()) {
      EXPECT_TRUE(link.take().empty()) << c.what;
    }
  }
  EXPECT_EQ(notified_, 5);
  close(tty);
  close(other_tty);
}

// Only a terminal is taken, only kMaxScreens of them, and the latest calendar on the terminal
// is the one that shows the alarm.
TEST_F(LiveResident, ScreenNeedsATerminalAndTheLatestCalendarShows) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ScreenLink not_a_tty;
  ASSERT_TRUE(not_a_tty.open(place_, pipe_fds[0]));
  EXPECT_TRUE(take_within(not_a_tty, 2000).empty());
  EXPECT_FALSE(not_a_tty.is_open());                  // "ERR no terminal"
  EXPECT_EQ(request("SCREEN"), "ERR no terminal\n");  // no descriptor at all
  close(pipe_fds[0]);
  close(pipe_fds[1]);

  int tty = terminal_.open_slave();
  ASSERT_GE(tty, 0);
  std::vector<std::unique_ptr<ScreenLink>> links;
  for (std::size_t i = 0; i <= kMaxScreens; ++i) {
    links.push_back(std::make_unique<ScreenLink>());
    ASSERT_TRUE(links.back()->open(place_, tty));
    request("PING");  // served in order: this one's SCREEN has been answered
  }
  EXPECT_TRUE(take_within(*links.back(), 2000).empty());
  EXPECT_FALSE(links.back()->is_open());  // "ERR too many screens"
  links.pop_back();
  EXPECT_EQ(request("ALARM 21:30 Tea"), "OK 21:30\n");
  ring_at_half_past();
  std::vector<HandedAlarm> got = take_within(*links.back(), 2000);
  ASSERT_EQ(got.size(), 1u);
  links.back()->shown(got[0].seq);
  for (std::size_t i = 0; i + 1 < links.size(); ++i) EXPECT_TRUE(links[i]->take().empty()) << i;
  usleep(500000);
  request("PING");
  EXPECT_TRUE(rung().empty());
  close(tty);
}

}  // namespace
}  // namespace mv::ringot
