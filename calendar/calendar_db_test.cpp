// The calendar's database at start-up: creation, the configuration record, the search along
// PATH, and the repair of a missing, damaged or disagreeing index file.
#include "calendar/calendar_db.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <random>
#include <tuple>

#include "calendar/calendar_db_testutil.h"
#include "calendar/holiday_store.h"
#include "calendar/startup_db.h"
#include "db/isam/check.h"
#include "platform/dir_lock.h"
#include "platform/fault_file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

using testing::ShotDevice;
using testing::TempCwd;

constexpr int kKeyN = 0x314E;
constexpr int kKeyEnter = 0x1C0D;
constexpr int kKeyAny = 0x3920;  // space

class CalendarDbTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::close_database(st); }

  // A start-up's database steps; keys answer whatever is asked.
  OpenOutcome start(std::initializer_list<int> keys = {}) {
    for (int k : keys) hs.dev().push_key(k);
    OpenOutcome o = startup_open_database(st);
    load_configuration(st);
    return o;
  }
  void restart(std::initializer_list<int> keys = {}) {
    testing::close_database(st);
    st = ProgramState{};
    start(keys);
  }
  // Some notes, returned by date.
  std::map<std::string, std::string> add_notes(int n) {
    std::map<std::string, std::string> notes;
    for (int i = 0; i < n; ++i) {
      std::string d = date_text(Date{2026, 1 + i % 12, 1 + i % 28});
      if (notes.count(d)) continue;
      std::string text = testing::note_lines({"note of " + d, std::string(i % 5, 'x')});
      EXPECT_EQ(write_note(database(st), d, text), ISAM_OK);
      notes[d] = text;
    }
    return notes;
  }
  void expect_notes(const std::map<std::string, std::string>& notes) {
    for (const auto& [d, text] : notes) {
      std::string got;
      EXPECT_TRUE(read_note(database(st), d, got)) << d;
      EXPECT_EQ(got, text) << d;
    }
  }
  void expect_both_indexes() {
    EXPECT_NE(isamgetindex(database(st), kDateIndex), nullptr);
    EXPECT_NE(isamgetindex(database(st), kPhoneIndex), nullptr);
    EXPECT_TRUE(index_agrees(database(st)));
  }

  TempCwd cwd;
  HeadlessScope hs;
  ProgramState st;
};

TEST_F(CalendarDbTest, FirstStartCreatesTheDatabaseAndAsksOnce) {
  EXPECT_EQ(start({kKeyN}), OpenOutcome::created);
  ASSERT_NE(st.db, nullptr);
  EXPECT_EQ(hs.dev().pending(), 0u);  // the question took the N
  auto counts = testing::count_by_switch(database(st));
  EXPECT_EQ(counts, (std::map<std::string, int>{{"A", 1}, {"F", 3}, {"V", 3}}));
  EXPECT_TRUE(st.config.valid());
  EXPECT_TRUE(st.config.lcd_display());
  EXPECT_EQ(st.config.color(ColorField::calendar), (ColorPair{0, 7}));
  expect_both_indexes();

  // The next start asks nothing: with no key scripted a question would end the test.
  ConfigArea first = st.config;
  restart();
  EXPECT_EQ(st.config, first);
  EXPECT_EQ(testing::count_by_switch(database(st))["A"], 1);
}

TEST_F(CalendarDbTest, AnswerYesOrEnterGivesTheColourPalette) {
  start({kKeyEnter});
  EXPECT_FALSE(st.config.lcd_display());
  EXPECT_EQ(st.config.color(ColorField::calendar), (ColorPair{1, 7}));
  EXPECT_EQ(st.config.menu_hotkey_color(), 0x34);
}

TEST_F(CalendarDbTest, TheConfigurationRecordIsStoredWithFFForZero) {
  start({kKeyN});  // the monochrome palette has black backgrounds
  ISAMDB* db = database(st);
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  ASSERT_TRUE(find_by_date(db, idx, "A", kConfigDate));
  CalendarRecord rec;
  ASSERT_EQ(read_current(db, idx, rec), ISAM_OK);
  EXPECT_EQ(rec.note.size(), kConfigStoredSize);  // not cut at the first black colour
  EXPECT_EQ(static_cast<unsigned char>(rec.note[62]), 0xFF);
  EXPECT_EQ(rec.time, "hhmmss");
  EXPECT_EQ(rec.short_note, std::string(77, ' '));
}

TEST_F(CalendarDbTest, AColourZeroSurvivesASaveAndARestart) {
  start({kKeyEnter});
  st.config.set_color(ColorField::editor, ColorPair{0, 0});
  st.config.set_nag_string(">>");
  save_configuration(st);
  ConfigArea saved = st.config;
  restart();
  EXPECT_EQ(st.config, saved);
  EXPECT_EQ(st.config.color(ColorField::editor), (ColorPair{0, 0}));
  EXPECT_EQ(testing::count_by_switch(database(st))["A"], 1);
}

TEST_F(CalendarDbTest, AWrongValidityByteRebuildsWithTheQuestion) {
  start({kKeyEnter});
  ISAMDB* db = database(st);
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  ASSERT_TRUE(find_by_date(db, idx, "A", kConfigDate));
  ConfigArea bad = st.config;
  bad.set_byte(config_offset::validity, 'x');
  ASSERT_EQ(update_current(db, idx, CalendarRecord{kConfigDate, kTimeText, short_note_blanks(),
                                                   "A", bad.stored()}),
            ISAM_OK);
  isamflush(db);
  restart({kKeyN});
  EXPECT_EQ(hs.dev().pending(), 0u);
  EXPECT_TRUE(st.config.valid());
  EXPECT_TRUE(st.config.lcd_display());
  EXPECT_EQ(testing::count_by_switch(database(st))["A"], 1);
}

// Several cut records (as a program that stored the area up to its first zero byte left
// them): all are deleted at one start and the question is asked once.
TEST_F(CalendarDbTest, EveryInvalidConfigurationRecordGoesAtOnce) {
  create_database(st);
  ISAMDB* db = database(st);
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  std::string cut = ConfigArea::defaults(Palette::monochrome).stored();
  cut = cut.substr(0, cut.find('\xff'));
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(add_record(db, idx, CalendarRecord{kConfigDate, kTimeText, short_note_blanks(), "A",
                                                 cut}),
              ISAM_OK);
  isamflush(db);
  restart({kKeyEnter});
  EXPECT_EQ(hs.dev().pending(), 0u);
  EXPECT_EQ(testing::count_by_switch(database(st))["A"], 1);
  restart();  // no question
  EXPECT_EQ(testing::count_by_switch(database(st))["A"], 1);
}

TEST_F(CalendarDbTest, DeletingTheIndexFileRebuildsIt) {
  start({kKeyEnter});
  auto notes = add_notes(40);
  auto before = testing::count_by_switch(database(st));
  testing::close_database(st);
  ASSERT_TRUE(std::filesystem::remove(cwd.file("MORVANDA.IDX")) ||
              std::filesystem::remove(cwd.file("morvanda.IDX")));
  st = ProgramState{};
  EXPECT_EQ(start(), OpenOutcome::repaired);
  ASSERT_NE(st.db, nullptr);
  EXPECT_EQ(testing::count_by_switch(database(st)), before);
  expect_both_indexes();
  expect_notes(notes);
  EXPECT_EQ(holiday_tables().fixed().size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.DB")));
}

// The index file damaged in several ways: the start repairs it and every note is there.
TEST_F(CalendarDbTest, ADamagedIndexFileIsRepairedWithoutLosingANote) {
  start({kKeyEnter});
  auto notes = add_notes(60);
  testing::close_database(st);
  std::string idx_path;
  for (auto& e : std::filesystem::directory_iterator(cwd.path()))
    if (strcasecmp(e.path().filename().c_str(), "MORVANDA.IDX") == 0) idx_path = e.path();
  ASSERT_FALSE(idx_path.empty());
  const std::string good_idx = testing::read_file(idx_path);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB").c_str());
  ASSERT_GT(good_idx.size(), 1024u);

  struct Damage {
    const char* what;
    std::string (*make)(const std::string&);
  };
  const Damage damages[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut to half", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"cut inside the header", [](const std::string& s) { return s.substr(0, 7); }},
      {"header zeroed",
       [](const std::string& s) { return std::string(64, '\0') + s.substr(64); }},
      {"random bytes",
       [](const std::string& s) {
         std::mt19937 rng(7);
         std::string r(s.size(), '\0');
         for (char& c : r) c = static_cast<char>(rng());
         return r;
       }},
      {"second block garbled",
       [](const std::string& s) {
         std::string r = s;
         for (std::size_t i = 512; i < 1024 && i < r.size(); ++i) r[i] = static_cast<char>(i * 7);
         return r;
       }},
      {"last block zeroed",
       [](const std::string& s) {
         std::string r = s;
         for (std::size_t i = r.size() - 512; i < r.size(); ++i) r[i] = 0;
         return r;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    testing::write_file(cwd.file("MORVANDA.DB"), good_db);
    testing::write_file(idx_path, d.make(good_idx));
    st = ProgramState{};
    OpenOutcome o = start();
    ASSERT_NE(st.db, nullptr);
    EXPECT_NE(o, OpenOutcome::created);
    expect_both_indexes();
    expect_notes(notes);
    auto counts = testing::count_by_switch(database(st));
    EXPECT_EQ(counts["N"], static_cast<int>(notes.size()));
    EXPECT_EQ(counts["F"], 3);
    EXPECT_EQ(counts["A"], 1);
    testing::close_database(st);
  }
}

// A damaged data file: the start repairs what it can or ends with a message (status 1); it
// never crashes, and every record a scan of the damaged file could still read is kept.
TEST_F(CalendarDbTest, ADamagedDataFileLosesNoReadableRecord) {
  start({kKeyEnter});
  add_notes(50);
  testing::close_database(st);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string good_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  struct Damage {
    const char* what;
    std::string (*make)(const std::string&);
  };
  const Damage damages[] = {
      {"cut in the last record", [](const std::string& s) { return s.substr(0, s.size() - 30); }},
      {"cut in the middle", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"cut after the header", [](const std::string& s) { return s.substr(0, 40); }},
      {"cut inside the header", [](const std::string& s) { return s.substr(0, 3); }},
      {"empty", [](const std::string&) { return std::string(); }},
      {"random bytes",
       [](const std::string& s) {
         std::mt19937 rng(5);
         std::string r(s.size(), '\0');
         for (char& c : r) c = static_cast<char>(rng());
         return r;
       }},
      {"a length word garbled",
       [](const std::string& s) {
         std::string r = s;
         r[s.size() / 2] = '\x7f';
         r[s.size() / 2 + 1] = '\x7f';
         return r;
       }},
  };
  auto sorted = [](std::vector<CalendarRecord> v) {
    std::sort(v.begin(), v.end(), [](const CalendarRecord& a, const CalendarRecord& b) {
      return std::tie(a.sw, a.date, a.note) < std::tie(b.sw, b.date, b.note);
    });
    return v;
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    testing::write_file(cwd.file("MORVANDA.DB"), d.make(good_db));
    testing::write_file(cwd.file("MORVANDA.IDX"), good_idx);
    // What a scan of the damaged file can read.
    std::vector<CalendarRecord> readable;
    if (ISAMDB* db = isamopen(kDatabaseName)) {
      readable = testing::all_records(db);
      isamclose(db);
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 8; ++i) hs.dev().push_key(kKeyEnter);  // messages and questions
      ProgramState cs;
      open_database(cs);
      load_configuration(cs);
      if (cs.db) isamclose(database(cs));
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the start crashed, signal " << WTERMSIG(status);
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << WEXITSTATUS(status);
    if (WEXITSTATUS(status) != 0) continue;
    ISAMDB* db = isamopen(kDatabaseName);
    ASSERT_NE(db, nullptr);
    std::vector<CalendarRecord> now = sorted(testing::all_records(db));
    isamclose(db);
    for (const CalendarRecord& r : sorted(readable)) {
      if (r.sw == "A") continue;  // an invalid configuration record is rebuilt
      EXPECT_TRUE(std::binary_search(now.begin(), now.end(), r,
                                     [](const CalendarRecord& a, const CalendarRecord& b) {
                                       return std::tie(a.sw, a.date, a.note) <
                                              std::tie(b.sw, b.date, b.note);
                                     }))
          << "lost " << r.sw << " " << r.date;
    }
  }
}

// The chain of blocks of a data file image: the end of each block whose length word and contents
// lie inside the file, up to the first that does not.
std::vector<std::size_t> whole_blocks(const std::string& f) {
  std::vector<std::size_t> ends;
  std::size_t p = 37;
  while (p + 2 <= f.size()) {
    int l = static_cast<std::int16_t>(static_cast<unsigned char>(f[p]) | (static_cast<unsigned char>(f[p + 1]) << 8));
    std::size_t n = static_cast<std::size_t>(l < 0 ? -l : l);
    if (l == 0 || p + 2 + n > f.size()) break;
    p += n + 2;
    ends.push_back(p);
  }
  return ends;
}

// A data file cut short (at lengths from its full size down to its header) is repaired at the
// start: every record it still holds whole is kept, the old file is kept as MORVANDA.BAD, the
// message says so, and a note saved afterwards lands in a sound pair.
TEST_F(CalendarDbTest, ACutDataFileIsRepairedKeepingEveryWholeRecordAndTheOldFile) {
  start({kKeyEnter});
  const std::map<std::string, std::string> notes = add_notes(40);
  testing::close_database(st);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string good_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  const std::vector<std::size_t> blocks = whole_blocks(good_db);
  ShotDevice dev;
  set_device(&dev);
  int runs = 0;
  const long full = static_cast<long>(good_db.size());
  for (long step, n = full - 1; n >= 37; n -= step) {
    step = n > full - 300 ? 13 : 331;
    const std::size_t len = static_cast<std::size_t>(n);
    SCOPED_TRACE(len);
    const std::string cut = good_db.substr(0, len);
    testing::write_file(cwd.file("MORVANDA.DB"), cut);
    testing::write_file(cwd.file("MORVANDA.IDX"), good_idx);
    const std::size_t whole = std::count_if(blocks.begin(), blocks.end(), [&](std::size_t e) { return e <= len; });
    const bool broken = (whole == 0 ? 37u : blocks[whole - 1]) != len;
    for (int i = 0; i < 4; ++i) dev.push_key(kKeyEnter);  // the message, the colour question
    dev.seen.clear();
    st = ProgramState{};
    ASSERT_EQ(startup_open_database(st), OpenOutcome::repaired);
    load_configuration(st);
    ++runs;
    // Every record before the cut, nothing else (a configuration record may be rebuilt).
    std::vector<CalendarRecord> now = testing::all_records(database(st));
    std::size_t kept = 0;
    for (const CalendarRecord& r : now) kept += r.sw == "A" ? 0 : 1;
    std::size_t want = 0;
    {
      testing::write_file(cwd.file("PART.DB"), good_db.substr(0, whole == 0 ? 37 : blocks[whole - 1]));
      testing::write_file(cwd.file("PART.IDX"), good_idx);
      ISAMDB* p = isamopen("part");
      ASSERT_NE(p, nullptr);
      for (const CalendarRecord& r : testing::all_records(p)) want += r.sw == "A" ? 0 : 1;
      isamclose(p);
    }
    EXPECT_EQ(kept, want);
    for (const auto& [d, text] : notes) {
      std::string got;
      if (read_note(database(st), d, got)) {
        EXPECT_EQ(got, text) << d;
      }
    }
    if (broken) {
      EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.BAD")), cut);
      EXPECT_NE(dev.seen.find(" kept."), std::string::npos) << dev.seen;
      EXPECT_NE(dev.seen.find("MORVANDA.BAD."), std::string::npos);
      std::filesystem::remove(cwd.file("MORVANDA.BAD"));
    }
    // A note saved now is found again and the pair is sound.
    const std::string text = testing::note_lines({"after the repair"});
    EXPECT_EQ(write_note(database(st), "20301231", text), ISAM_OK);
    testing::close_database(st);
    isamcheckresult c = isamcheck(kDatabaseName);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
    if (HasFailure()) break;
  }
  set_device(nullptr);
  EXPECT_GT(runs, 20);
}

// A new database whose last record (the configuration record) is cut: the start repairs it,
// says so and builds the configuration again with the colour question, instead of ending.
TEST_F(CalendarDbTest, ANewDatabaseCutInItsConfigurationRecordStartsAgain) {
  start({kKeyEnter});
  testing::close_database(st);
  const std::string db = testing::read_file(cwd.file("MORVANDA.DB"));
  testing::write_file(cwd.file("MORVANDA.DB"), db.substr(0, db.size() - 13));
  ShotDevice dev;
  set_device(&dev);
  dev.push_keys({kKeyEnter, kKeyN});
  st = ProgramState{};
  EXPECT_EQ(startup_open_database(st), OpenOutcome::repaired);
  EXPECT_TRUE(load_configuration(st)) << "the colour question is asked again";
  set_device(nullptr);
  EXPECT_NE(dev.seen.find("6 records kept."), std::string::npos);
  EXPECT_TRUE(st.config.lcd_display());
  EXPECT_EQ(testing::count_by_switch(database(st)), (std::map<std::string, int>{{"A", 1}, {"F", 3}, {"V", 3}}));
}

// MORVANDA.BAD is never written over: a second repair keeps its old file as MORVANDA.B01.
TEST_F(CalendarDbTest, ASecondRepairKeepsTheFirstBadFile) {
  start({kKeyEnter});
  add_notes(5);
  testing::close_database(st);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB"));
  testing::write_file(cwd.file("MORVANDA.BAD"), "earlier");
  testing::write_file(cwd.file("MORVANDA.DB"), good_db.substr(0, good_db.size() - 5));
  st = ProgramState{};
  start({kKeyEnter, kKeyEnter, kKeyEnter});
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.BAD")), "earlier");
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.B01")), good_db.substr(0, good_db.size() - 5));
}

TEST(CalendarDbMessage, LongMessagesAreWrappedInsideTheWindow) {
  ShotDevice dev;
  set_device(&dev);
  dev.push_key(kKeyAny);
  show_database_message("Error Creating date index. Press any key...");
  set_device(nullptr);
  EXPECT_NE(dev.shot.find("Error Creating date index."), std::string::npos) << dev.shot;
  EXPECT_NE(dev.shot.find("Press any key..."), std::string::npos) << dev.shot;
}

TEST(CalendarDbMessage, AFailedCreationShowsItsMessageAndEnds) {
  TempCwd cwd;
  EXPECT_EXIT(
      {
        ShotDevice dev;
        set_device(&dev);
        dev.push_key(kKeyAny);
        FaultFileSystem faults(posix_file_system());
        faults.fail_at(1, true);
        FileSystemOverride o(faults);
        ProgramState s;
        open_database(s);
        std::fprintf(stderr, "went on\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(std::filesystem::exists(cwd.file("MORVANDA.DB")) &&
               std::filesystem::file_size(cwd.file("MORVANDA.DB")) > 0);
}

// Writes the last screen to standard error when the program leaves the screen at its end.
class EndShotDevice : public ShotDevice {
 public:
  void suspend() override {
    ShotDevice::suspend();
    std::fputs(shot.c_str(), stderr);
  }
};

TEST(CalendarDbMessage, ASecondCalendarOnTheSameDirectoryShowsItsMessageAndEnds) {
  TempCwd cwd;
  std::unique_ptr<DirectoryLock> other;
  ASSERT_EQ(DirectoryLock::take(std::filesystem::current_path().string(), &other),
            DirectoryLock::Result::taken);
  EXPECT_EXIT(
      {
        EndShotDevice dev;
        set_device(&dev);
        dev.push_key(kKeyAny);
        ProgramState s;
        open_database(s);
        std::fprintf(stderr, "went on\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "Another calendar is working on");
  EXPECT_FALSE(std::filesystem::exists(cwd.file("MORVANDA.DB"))) << "nothing was created";
  // Once the other one has ended, the database opens (and is created here).
  other.reset();
  HeadlessScope hs;
  hs.dev().push_key(kKeyEnter);
  ProgramState s;
  EXPECT_EQ(open_database(s), OpenOutcome::created);
  EXPECT_NE(s.database_lock, nullptr);
  testing::close_database(s);
}

TEST_F(CalendarDbTest, TheDatabaseIsFoundAlongPath) {
  std::filesystem::create_directories(cwd.file("cal/deeper"));
  std::filesystem::current_path(cwd.file("cal/deeper"));
  start({kKeyEnter});
  auto notes = add_notes(5);
  testing::close_database(st);

  std::filesystem::create_directory(cwd.file("elsewhere"));
  std::filesystem::current_path(cwd.file("elsewhere"));
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", ("/nonexistent:" + cwd.file("cal/deeper")).c_str(), 1);
  st = ProgramState{};
  OpenOutcome o = start();
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(o, OpenOutcome::found_on_path);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(cwd.file("cal/deeper")));
  expect_notes(notes);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("elsewhere/MORVANDA.DB")));
  EXPECT_FALSE(st.startup_directory.empty());
  testing::close_database(st);

  // A DOS path list names the directory the DOS way, matched without regard to case.
  std::filesystem::current_path(cwd.file("elsewhere"));
  const char* old_drive = std::getenv("MORVANDA_DRIVE_C");
  std::string saved_drive = old_drive ? old_drive : "";
  setenv("MORVANDA_DRIVE_C", cwd.path().c_str(), 1);
  setenv("PATH", "C:\\NOWHERE;C:\\CAL\\DEEPER", 1);
  st = ProgramState{};
  o = start();
  setenv("PATH", saved.c_str(), 1);
  if (old_drive) {
    setenv("MORVANDA_DRIVE_C", saved_drive.c_str(), 1);
  } else {
    unsetenv("MORVANDA_DRIVE_C");
  }
  EXPECT_EQ(o, OpenOutcome::found_on_path);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(cwd.file("cal/deeper")));
  EXPECT_EQ(st.startup_directory, "C:\\elsewhere");
  expect_notes(notes);
}

// Started in a directory that lies outside drive C: (mounted elsewhere), the calendar keeps its
// database in that directory: a sound one is opened there, a missing one is created there.
TEST_F(CalendarDbTest, ADirectoryOutsideEveryDriveHoldsItsOwnDatabase) {
  std::filesystem::create_directory(cwd.file("c"));
  std::filesystem::create_directory(cwd.file("outside"));
  std::filesystem::current_path(cwd.file("outside"));
  const char* old_drive = std::getenv("MORVANDA_DRIVE_C");
  const std::string saved_drive = old_drive ? old_drive : "";
  unsetenv("MORVANDA_DRIVE_C");
  EXPECT_EQ(start({kKeyEnter}), OpenOutcome::created);
  auto notes = add_notes(4);
  testing::close_database(st);

  setenv("MORVANDA_DRIVE_C", cwd.file("c").c_str(), 1);
  st = ProgramState{};
  ShotDevice dev;
  set_device(&dev);
  const OpenOutcome sound = start();
  set_device(&hs.dev());
  const std::string dir = st.startup_directory;
  expect_notes(notes);
  testing::close_database(st);
  std::filesystem::remove(cwd.file("outside/MORVANDA.DB"));
  std::filesystem::remove(cwd.file("outside/MORVANDA.IDX"));
  st = ProgramState{};
  const OpenOutcome missing = start({kKeyEnter});
  testing::close_database(st);
  if (old_drive) {
    setenv("MORVANDA_DRIVE_C", saved_drive.c_str(), 1);
  } else {
    unsetenv("MORVANDA_DRIVE_C");
  }
  EXPECT_EQ(sound, OpenOutcome::opened);
  EXPECT_EQ(dev.seen.find("damaged"), std::string::npos) << dev.seen;
  EXPECT_EQ(dir.rfind("Z:\\", 0), 0u) << dir;
  EXPECT_EQ(missing, OpenOutcome::created);
  EXPECT_TRUE(std::filesystem::exists(cwd.file("outside/MORVANDA.DB")));
  EXPECT_TRUE(std::filesystem::exists(cwd.file("outside/MORVANDA.IDX")));
  EXPECT_TRUE(std::filesystem::is_empty(cwd.file("c")));
}

// A program killed while it saves notes: the next start finds every note whose save had
// finished before the kill.
TEST_F(CalendarDbTest, KilledWhileSavingNotesLosesNoSavedNote) {
  start({kKeyEnter});
  testing::close_database(st);
  const int rounds = std::getenv("MORVANDA_DEEP") ? 60 : 12;
  std::mt19937 rng(11);
  std::map<std::string, std::string> saved;
  int serial = 0;
  for (int round = 0; round < rounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never returns into the test, whatever happens.
      try {
        close(fds[0]);
        ProgramState cs;
        if (open_database(cs) == OpenOutcome::none) _exit(3);
        for (int i = 0;; ++i) {
          int n = serial + i;
          std::string d = date_text(Date{2020 + n / 336, 1 + (n / 28) % 12, 1 + n % 28});
          std::string text =
              testing::note_lines({"saved " + std::to_string(n), std::string(n % 70, 'z')});
          if (write_note(database(cs), d, text) != ISAM_OK) _exit(4);
          std::string msg = std::to_string(n) + "\n";
          if (write(fds[1], msg.data(), msg.size()) < 0) _exit(5);
        }
      } catch (...) {
        _exit(6);
      }
    }
    close(fds[1]);
    usleep(2000 + rng() % 30000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string got;
    char buf[4096];
    for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, k);
    close(fds[0]);
    // Every note the child reported as saved.
    std::size_t pos = 0;
    int last = serial - 1;
    while ((pos = got.find('\n')) != std::string::npos) {
      last = std::stoi(got.substr(0, pos));
      got.erase(0, pos + 1);
      std::string d = date_text(Date{2020 + last / 336, 1 + (last / 28) % 12, 1 + last % 28});
      saved[d] = testing::note_lines({"saved " + std::to_string(last), std::string(last % 70, 'z')});
    }
    serial = last + 2;  // the note being written at the kill may or may not be there
    // A kill can cut the last append short (the kernel ends a write at a page boundary when the
    // writer is killed): the start then repairs the data file and says so, waiting for a key.
    const bool cut_short = isamcheck(kDatabaseName).chain_break >= 0;
    if (cut_short) hs.dev().push_key(kKeyAny);
    st = ProgramState{};
    const OpenOutcome o = open_database(st);
    ASSERT_NE(o, OpenOutcome::none);
    if (cut_short) {
      EXPECT_EQ(o, OpenOutcome::repaired);
      EXPECT_EQ(hs.dev().pending(), 0u);  // the repair message took the key
    }
    ASSERT_NE(st.db, nullptr);
    expect_both_indexes();
    expect_notes(saved);
    testing::close_database(st);
    if (HasFailure()) break;
  }
  EXPECT_GT(saved.size(), 0u);
}

}  // namespace
}  // namespace mv::cal

namespace mv::cal {
namespace {

// Every failure to start says why: the file and the cause, in the start-up message window.
TEST(CalendarDbMessage, FailedStartsNameTheFileAndTheCause) {
  struct Case {
    const char* what;
    void (*make)(const std::string& dir);
    const char* said;  // a part of the message that fits on one line of the window
  };
  const Case cases[] = {
      {"MORVANDA.DB is a directory",
       [](const std::string& d) { std::filesystem::create_directory(d + "/MORVANDA.DB"); },
       "Cannot open MORVANDA.DB: it is"},
      {"MORVANDA.IDX is a directory",
       [](const std::string& d) {
         ProgramState s;
         create_database(s);
         testing::close_database(s);
         std::filesystem::remove(d + "/MORVANDA.IDX");
         std::filesystem::create_directory(d + "/MORVANDA.IDX");
       },
       "Cannot repair MORVANDA.IDX: it"},
      {"MORVANDA.IDX is a link and MORVANDA.DB is missing",
       [](const std::string& d) {
         testing::write_file(d + ".outside", "keep me");
         std::filesystem::create_symlink(d + ".outside", d + "/MORVANDA.IDX");
       },
       "MORVANDA.IDX: it is a symbolic"},
      {"MORVANDA.DB is a dangling link",
       [](const std::string& d) {
         std::filesystem::create_symlink(d + ".outside", d + "/MORVANDA.DB");
       },
       "Cannot open MORVANDA.DB: it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempCwd cwd;
    c.make(cwd.path());
    EXPECT_EXIT(
        {
          EndShotDevice dev;
          set_device(&dev);
          for (int i = 0; i < 4; ++i) dev.push_key(kKeyAny);
          ProgramState s;
          open_database(s);
          std::fprintf(stderr, "went on\n");
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), c.said);
    // Nothing outside the directory was written or made.
    const std::string outside = cwd.path() + ".outside";
    if (std::string(c.what).find("dangling") != std::string::npos) {
      EXPECT_FALSE(std::filesystem::exists(outside));
    } else if (std::filesystem::exists(outside)) {
      EXPECT_EQ(testing::read_file(outside), "keep me");
      std::filesystem::remove(outside);
    }
  }
}

}  // namespace
}  // namespace mv::cal
