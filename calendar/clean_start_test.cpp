// The start-up after a clean close and after an end that was not clean: a pair its last close
// left as it is opens without being read whole; a pair killed at any write, or changed while no
// calendar ran, is checked whole at the next start and comes out as a full check finds it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/condense.h"
#include "calendar/startup_db.h"
#include "db/isam/check.h"
#include "platform/device.h"
#include "platform/file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

using testing::ShotDevice;
using testing::TempCwd;

constexpr int kKeyEnter = 0x1C0D;
constexpr int kKeyAny = 0x3920;  // space

std::string note_date(int n) {
  return date_text(Date{2020 + n / 336, 1 + (n / 28) % 12, 1 + n % 28});
}
std::string note_text(int n) {
  return testing::note_lines(
      {"saved " + std::to_string(n), std::string(static_cast<std::size_t>(n % 70), 'z')});
}

// Counts the writes made through it (bytes written, cuts, files made, removed or renamed) and
// ends the process, as a kill would, just before the n-th (0: never).
class KillingFileSystem : public FileSystem {
 public:
  explicit KillingFileSystem(std::uint64_t kill_at)
      : base_(posix_file_system()), kill_at_(kill_at) {}
  std::uint64_t writes() const { return writes_; }
  void write_event() {
    if (++writes_ == kill_at_) _exit(0);
  }
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    if (mode != OpenMode::read_only && mode != OpenMode::read_write) write_event();
    std::unique_ptr<File> f = base_.open(path, mode);
    return f == nullptr ? nullptr : std::make_unique<Counted>(std::move(f), this);
  }
  int remove(const std::string& path) override {
    write_event();
    return base_.remove(path);
  }
  int rename(const std::string& from, const std::string& to) override {
    write_event();
    return base_.rename(from, to);
  }
  bool exists(const std::string& path) override { return base_.exists(path); }

 private:
  class Counted : public ForwardingFile {
   public:
    Counted(std::unique_ptr<File> f, KillingFileSystem* fs)
        : ForwardingFile(std::move(f)), fs_(fs) {}
    long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
      fs_->write_event();
      return inner().write_at(off, buf, n);
    }
    int truncate(std::uint64_t n) override {
      fs_->write_event();
      return inner().truncate(n);
    }
    int set_modified(std::int64_t s, std::int64_t ns) override {
      fs_->write_event();
      return inner().set_modified(s, ns);
    }

   private:
    KillingFileSystem* fs_;
  };
  FileSystem& base_;
  std::uint64_t kill_at_;
  std::uint64_t writes_ = 0;
};

class CleanStartTest : public ::testing::Test {
 protected:
  CleanStartTest() { fresh_device(); }
  ~CleanStartTest() override { set_device(nullptr); }
  void TearDown() override { testing::close_database(st); }
  // A new device: no keys waiting, no screens seen.
  ShotDevice& fresh_device() {
    dev_ = std::make_unique<ShotDevice>();
    set_device(dev_.get());
    return *dev_;
  }

  // The start-up's database steps, with the bytes they read from the disk.
  OpenOutcome start(std::uint64_t* read = nullptr) {
    st = ProgramState{};
    file_counters().reset();
    OpenOutcome o = startup_open_database(st);
    load_configuration(st);
    if (read != nullptr) *read = file_counters().bytes_read;
    return o;
  }
  std::uint64_t pair_bytes() {
    return std::filesystem::file_size(cwd.file("MORVANDA.DB")) +
           std::filesystem::file_size(cwd.file("MORVANDA.IDX"));
  }
  // A calendar of n notes, closed cleanly.
  void make(int n) {
    fresh_device().push_key(kKeyEnter);  // the colour question
    start();
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(write_note(database(st), note_date(i), note_text(i)), ISAM_OK);
    testing::close_database(st);
    // The first start made the pair: the next one checks it, and its close leaves it clean.
    start();
    testing::close_database(st);
    ASSERT_EQ(isamclean(kDatabaseName), 1);
  }
  // Lays a pair down again (its two files' bytes), then starts and closes on it once, so that
  // it is as a clean close leaves it.
  void lay_down(const std::string& db, const std::string& idx) {
    testing::write_file(cwd.file("MORVANDA.DB"), db);
    testing::write_file(cwd.file("MORVANDA.IDX"), idx);
    std::filesystem::remove(cwd.file("MORVANDA.CLN"));
    start();
    testing::close_database(st);
    ASSERT_EQ(isamclean(kDatabaseName), 1);
  }
  void expect_notes(int from, int to) {
    for (int i = from; i < to; ++i) {
      std::string got;
      EXPECT_TRUE(read_note(database(st), note_date(i), got)) << i;
      EXPECT_EQ(got, note_text(i)) << i;
    }
  }

  TempCwd cwd;
  std::unique_ptr<ShotDevice> dev_;
  ProgramState st;
};

TEST_F(CleanStartTest, ACleanCloseStartsWithoutReadingThePairAndCondenseReopensWithoutACheck) {
  make(900);
  const std::uint64_t size = pair_bytes();
  ASSERT_GT(size, 200000u);
  std::uint64_t read = 0;
  EXPECT_EQ(start(&read), OpenOutcome::opened);
  EXPECT_LT(read, 64000u);  // the record, both files' ends, the nodes of a few finds
  expect_notes(0, 900);
  // Condense reopens the files it has just written: they carry the copy's record.
  file_counters().reset();
  ASSERT_TRUE(condense_files(st));
  const std::uint64_t condensed = file_counters().bytes_read;
  file_counters().reset();
  EXPECT_EQ(reopen_database(st), OpenOutcome::opened);
  EXPECT_LT(file_counters().bytes_read, 64000u);
  EXPECT_LT(condensed, size * 3 / 2);  // the copy reads the pair once, not a check besides
  expect_notes(0, 900);
  testing::close_database(st);
  EXPECT_EQ(isamclean(kDatabaseName), 1);
  EXPECT_TRUE(isamcheck(kDatabaseName).ok());
  EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.CLN")));
}

// A run of saves killed at each of its writes in turn (the record's removal, the data file's
// and the index file's writes, the new record at the close): the next start reads the whole
// pair whenever the kill came after the first write, and finds every note saved before it.
TEST_F(CleanStartTest, AKillAtAnyWriteOfARunOfSavesIsCheckedAtTheNextStartAndLosesNoSavedNote) {
  make(200);
  const std::string base_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string base_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  constexpr int kSaves = 8;
  auto restore = [&] { lay_down(base_db, base_idx); };
  // The child: a clean start, then saves (new days, and days it changes), then the close; it
  // reports the writes made by the end of each save.
  auto child = [&](std::uint64_t kill_at, int fd) {
    KillingFileSystem fs(kill_at);
    FileSystemOverride over(fs);
    ProgramState cs;
    if (open_database(cs) == OpenOutcome::none) _exit(3);
    for (int i = 0; i < kSaves; ++i) {
      const int n = i % 2 == 0 ? 1000 + i : i * 20;  // a new day, or a day of the base changed
      if (write_note(database(cs), note_date(n), note_text(n + 7)) != ISAM_OK) _exit(4);
      const std::string msg = std::to_string(fs.writes()) + "\n";
      if (write(fd, msg.data(), msg.size()) < 0) _exit(5);
    }
    isamclose(database(cs));
    cs.db = nullptr;
    const std::string msg = std::to_string(fs.writes()) + "\n";
    if (write(fd, msg.data(), msg.size()) < 0) _exit(5);
    _exit(0);
  };
  auto run = [&](std::uint64_t kill_at) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      try {
        child(kill_at, fds[1]);
      } catch (...) {
      }
      _exit(6);
    }
    close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<std::size_t>(k));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "kill at " << kill_at << ": " << status;
    std::vector<std::uint64_t> ends;
    for (std::size_t p; (p = got.find('\n')) != std::string::npos; got.erase(0, p + 1))
      ends.push_back(std::stoull(got.substr(0, p)));
    return ends;
  };
  restore();
  const std::vector<std::uint64_t> ends = run(0);  // not killed: the writes of each save
  ASSERT_EQ(ends.size(), static_cast<std::size_t>(kSaves + 1));
  const std::uint64_t total = ends.back();
  ASSERT_GT(total, static_cast<std::uint64_t>(kSaves));
  int checked = 0;
  for (std::uint64_t kill_at = 1; kill_at <= total; ++kill_at) {
    SCOPED_TRACE("killed at write " + std::to_string(kill_at) + " of " + std::to_string(total));
    restore();
    if (HasFatalFailure()) return;
    run(kill_at);
    // Killed before its first write, the pair is as the clean close left it; after it, the
    // record is gone (its removal is the first write) or not yet whole.
    const bool untouched = kill_at == 1;
    EXPECT_EQ(isamclean(kDatabaseName), untouched ? 1 : 0);
    const bool cut_short = isamcheck(kDatabaseName).chain_break >= 0;
    if (cut_short) fresh_device().push_key(kKeyAny);
    std::uint64_t read = 0;
    const OpenOutcome o = start(&read);
    ASSERT_NE(o, OpenOutcome::none);
    if (!untouched) {
      EXPECT_GE(read, pair_bytes() * 9 / 10);
      ++checked;
    }
    // The saves that ended before the kill are there; the base's other notes too.
    for (int i = 0; i < kSaves; ++i) {
      const int n = i % 2 == 0 ? 1000 + i : i * 20;
      std::string got;
      const bool found = read_note(database(st), note_date(n), got);
      if (ends[static_cast<std::size_t>(i)] < kill_at) {
        EXPECT_TRUE(found) << "save " << i;
        EXPECT_EQ(got, note_text(n + 7)) << "save " << i;
      } else if (found) {
        // Not saved (or half way): the day holds its old note or the new one, whole.
        EXPECT_TRUE(got == note_text(n + 7) || (n < 200 && got == note_text(n))) << "save " << i;
      }
    }
    for (int n = 1; n < 200; n += 3)
      if (n % 20 != 0 || n / 20 >= kSaves) {
        std::string got;
        EXPECT_TRUE(read_note(database(st), note_date(n), got) && got == note_text(n))
            << "note " << n;
      }
    EXPECT_TRUE(index_agrees(database(st)));
    testing::close_database(st);
    EXPECT_TRUE(isamcheck(kDatabaseName).ok());
    if (HasFailure()) break;
  }
  EXPECT_GT(checked, static_cast<int>(total / 2));
}

// An end without a close while the free-space entries of the blocks the saves freed wait in
// memory: the next start knows every free block (the tree names some of them only), and a later
// save reuses them as it would after a clean close: the data file ends byte for byte the same.
TEST_F(CleanStartTest, AfterAnEndWithWaitingFreeSpaceEntriesTheNextStartReusesEveryFreeBlock) {
  make(200);
  const std::string base_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string base_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  // Saves that free blocks (notes that grow move, notes that shrink leave a free tail), then a
  // close, or an end without one.
  auto session = [&](bool close) {
    lay_down(base_db, base_idx);
    if (HasFatalFailure()) return;
    pid_t pid = fork();
    if (pid == 0) {
      ProgramState cs;
      if (open_database(cs) == OpenOutcome::none) _exit(3);
      for (int n = 3; n < 200; n += 9) {
        const std::string text = n % 2 ? note_text(n + 50) + note_text(n) : "short";
        if (write_note(database(cs), note_date(n), text) != ISAM_OK) _exit(4);
      }
      if (close) isamclose(database(cs));
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  };
  // The next start, and a save of notes the freed blocks can hold.
  auto next_start = [&] {
    start();
    for (int n = 500; n < 520; ++n)
      EXPECT_EQ(write_note(database(st), note_date(n), note_text(n)), ISAM_OK);
    testing::close_database(st);
    EXPECT_TRUE(isamcheck(kDatabaseName).ok());
    return testing::read_file(cwd.file("MORVANDA.DB"));
  };
  session(true);
  if (HasFatalFailure()) return;
  const std::size_t before = testing::read_file(cwd.file("MORVANDA.DB")).size();
  const std::string after_close = next_start();
  // Appended, the new notes would make it this much longer: some went into freed blocks.
  std::size_t appended = 0;
  for (int n = 500; n < 520; ++n) appended += 2 + 9 + 7 + 78 + 2 + note_text(n).size() + 1;
  EXPECT_LT(after_close.size(), before + appended * 3 / 4);
  session(false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(isamclean(kDatabaseName), 0);
  const isamcheckresult c = isamcheck(kDatabaseName);
  EXPECT_TRUE(c.ok());
  EXPECT_GT(c.unlisted, 0);  // entries were waiting when the session ended
  const std::string after_end = next_start();
  EXPECT_TRUE(after_end == after_close) << "the data files differ";
}

// A pair changed while no calendar ran: the next start checks it whole, and comes out exactly
// as a start that checks every pair (the clean-close record taken away) does.
TEST_F(CleanStartTest, APairChangedWhileNoCalendarRanIsCheckedAndFoundAsAFullCheckFindsIt) {
  make(300);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string good_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  // Another calendar's pair, closed cleanly, in a directory beside this one.
  std::string other_cln;
  {
    TempCwd other;
    make(20);
    other_cln = testing::read_file(other.file("MORVANDA.CLN"));
  }
  // The database tool of this build: MORVANDA_BINARY_DIR, else the build folder above this
  // test's own.
  auto mvdb = [](const std::string& args) {
    const char* b = std::getenv("MORVANDA_BINARY_DIR");
    const std::filesystem::path build =
        b != nullptr ? std::filesystem::path(b)
                     : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    return std::system(((build / "bin" / "mvdb").string() + " " + args).c_str());
  };
  auto patch = [&](const char* file, std::size_t at) {
    std::string s = testing::read_file(cwd.file(file));
    s[at] = static_cast<char>(s[at] ^ 0x41);
    std::unique_ptr<File> f = file_system().open(cwd.file(file), OpenMode::read_write);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->write_at(at, s.data() + at, 1), 1);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"the data file cut inside its last record",
       [&] { std::filesystem::resize_file(cwd.file("MORVANDA.DB"), good_db.size() - 100); }},
      {"one byte of a node changed", [&] { patch("MORVANDA.IDX", good_idx.size() / 2 + 300); }},
      {"one byte of a key changed", [&] { patch("MORVANDA.IDX", 512 + 500); }},
      {"a block appended to the index file",
       [&] {
         std::unique_ptr<File> f =
             file_system().open(cwd.file("MORVANDA.IDX"), OpenMode::read_write);
         ASSERT_NE(f, nullptr);
         const std::string block = good_idx.substr(512, 512);
         ASSERT_EQ(f->write_at(good_idx.size(), block.data(), block.size()), 512);
       }},
      {"mvdb load over it",
       [&] {
         ASSERT_EQ(mvdb("dump morvanda > dump.txt"), 0);
         std::filesystem::remove(cwd.file("MORVANDA.DB"));
         std::filesystem::remove(cwd.file("MORVANDA.IDX"));
         ASSERT_EQ(mvdb("load morvanda < dump.txt"), 0);
       }},
      {"the clean-close record of another pair copied beside it",
       [&] { testing::write_file(cwd.file("MORVANDA.CLN"), other_cln); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good pair as its clean close left it, then the change.
    lay_down(good_db, good_idx);
    if (HasFatalFailure()) return;
    c.change();
    if (HasFatalFailure()) return;
    const std::string changed_db = testing::read_file(cwd.file("MORVANDA.DB"));
    const std::string changed_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
    EXPECT_EQ(isamclean(kDatabaseName), 0);
    // The start after the change, then the same start with every pair checked.
    struct Seen {
      OpenOutcome outcome;
      std::string screens;
      std::vector<CalendarRecord> records;
      bool agrees;
    };
    auto observe = [&](std::uint64_t* read) {
      ShotDevice& d = fresh_device();
      for (int i = 0; i < 4; ++i) d.push_key(kKeyAny);  // any message waits for a key
      Seen s;
      s.outcome = start(read);
      s.screens = d.seen;
      s.records = testing::all_records(database(st));
      s.agrees = st.db != nullptr && index_agrees(database(st));
      testing::close_database(st);
      return s;
    };
    std::uint64_t read = 0;
    const std::uint64_t size = pair_bytes();
    const Seen after = observe(&read);
    EXPECT_GE(read, size * 9 / 10);  // the whole pair was read
    for (const auto& e : std::filesystem::directory_iterator(cwd.path()))
      if (e.path().extension() == ".BAD" || e.path().extension() == ".B01")
        std::filesystem::remove(e.path());
    testing::write_file(cwd.file("MORVANDA.DB"), changed_db);
    testing::write_file(cwd.file("MORVANDA.IDX"), changed_idx);
    std::filesystem::remove(cwd.file("MORVANDA.CLN"));
    const Seen full = observe(nullptr);
    EXPECT_EQ(after.outcome, full.outcome);
    EXPECT_EQ(after.screens, full.screens);
    EXPECT_EQ(after.records, full.records);
    EXPECT_TRUE(after.agrees);
    EXPECT_TRUE(full.agrees);
    for (const auto& e : std::filesystem::directory_iterator(cwd.path()))
      if (e.path().extension() == ".BAD" || e.path().extension() == ".B01")
        std::filesystem::remove(e.path());
  }
}

}  // namespace
}  // namespace mv::cal
