// The start-up repair never locks the user out: a record the copy cannot key is left out and
// counted, the old file kept aside once (the same damaged file found again is not kept twice),
// and every message shows whole in its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/startup_db.h"
#include "db/isam/check.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

using testing::Ended;
using testing::ShotDevice;
using testing::TempCwd;
using testing::throw_end;

constexpr int kKeyEnter = 0x1C0D;

// The text of a message window on a screen shot: the characters between its side frames, rows
// joined with blanks, runs of blanks made one.
std::string window_text(const std::string& shot) {
  std::string out;
  std::size_t at = 0;
  while (at < shot.size()) {
    std::size_t nl = shot.find('\n', at);
    std::string row = shot.substr(at, nl - at);
    at = nl + 1;
    // The double side frame: code page 437 BAh.
    const std::string side = "\xBA";
    std::size_t l = row.find(side), r = row.rfind(side);
    if (l == std::string::npos || r == l) continue;
    out += ' ' + row.substr(l + side.size(), r - l - side.size());
  }
  std::string squeezed;
  for (char c : out)
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

class StartupRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_device(&dev);
    set_program_end_hook(&throw_end);
    // The first start: the pair, the colour question answered.
    dev.push_key(kKeyEnter);
    startup_open_database(st);
    load_configuration(st);
    testing::close_database(st);
  }
  void TearDown() override {
    testing::close_database(st);
    set_program_end_hook(nullptr);
    set_device(nullptr);
  }
  // Appends raw bytes to MORVANDA.DB.
  void append_data(const std::string& bytes) {
    testing::write_file(cwd.file("MORVANDA.DB"),
                        testing::read_file(cwd.file("MORVANDA.DB")) + bytes);
  }
  static std::string block(const std::string& contents) {
    return std::string{static_cast<char>(contents.size() & 0xFF),
                       static_cast<char>(contents.size() >> 8)} +
           contents;
  }
  // One start-up's database steps; keys answer the messages. The outcome, or none when the
  // program ended (status in *ended).
  OpenOutcome start(int* ended = nullptr) {
    for (int i = 0; i < 4; ++i) dev.push_key(kKeyEnter);
    dev.seen.clear();
    dev.shots.clear();
    st = ProgramState{};
    try {
      OpenOutcome o = startup_open_database(st);
      load_configuration(st);
      return o;
    } catch (const Ended& e) {
      if (ended) *ended = e.status;
      st.db = nullptr;
      return OpenOutcome::none;
    }
  }
  void expect_usable_and_clean() {
    ASSERT_NE(st.db, nullptr);
    EXPECT_NE(isamgetindex(database(st), kDateIndex), nullptr);
    EXPECT_NE(isamgetindex(database(st), kPhoneIndex), nullptr);
    EXPECT_EQ(write_note(database(st), "20270101", testing::note_lines({"after the repair"})),
              ISAM_OK);
    testing::close_database(st);
    isamcheckresult c = isamcheck(kDatabaseName);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
  }

  TempCwd cwd;
  ShotDevice dev;
  ProgramState st;
};

const std::string kLongSwitch =
    std::string("20270102\0hhmmss\0\0", 17) + std::string(600, 'S') + '\0' + "note" + '\0';

// A record whose Switch is longer than the key buffer, behind a sound chain (only the index
// disagrees) and before a block running past the end of the file: the start repairs, leaves
// the record out, counts it, keeps the old file, and the calendar opens on a clean pair.
TEST_F(StartupRepairTest, ARecordWithAnOverlongKeyIsLeftOutAndCounted) {
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"chain whole", block(kLongSwitch)},
      {"chain broken behind it", block(kLongSwitch) + "\xF4\x01zz"},
  };
  const std::string first_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string first_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(cwd.file("MORVANDA.DB"), first_db + c.tail);
    testing::write_file(cwd.file("MORVANDA.IDX"), first_idx);
    std::filesystem::remove(cwd.file("MORVANDA.BAD"));
    int ended = -1;
    EXPECT_EQ(start(&ended), OpenOutcome::repaired);
    EXPECT_EQ(ended, -1);
    EXPECT_NE(dev.seen.find("Damaged MORVANDA.DB repaired"), std::string::npos) << dev.seen;
    // The screen that showed the message holds all of it, in its window.
    bool shown = false;
    for (const std::string& shot : dev.shots) {
      std::string text = window_text(shot);
      if (text.find("Damaged MORVANDA.DB repaired") == std::string::npos) continue;
      EXPECT_EQ(text,
                "Damaged MORVANDA.DB repaired: 7 records kept, 1 damaged record left out. Old file "
                "kept as "
                "MORVANDA.BAD. Press any key...");
      shown = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.BAD")), first_db + c.tail);
    expect_usable_and_clean();
    // The next start opens the repaired pair as it is.
    EXPECT_EQ(start(), OpenOutcome::opened);
    expect_usable_and_clean();
  }
}

// A repair that cannot end (no room for the copy: NEWDB.IDX is a directory) ends the program
// with its message each time, and the same damaged file is kept aside once.
TEST_F(StartupRepairTest, TheSameDamagedFileIsKeptAsideOnce) {
  append_data(block(std::string("20270103\0hhmmss\0\0N\0x\0", 22)) + "\xF4\x01zz");
  const std::string damaged = testing::read_file(cwd.file("MORVANDA.DB"));
  std::filesystem::create_directory(cwd.file("NEWDB.IDX"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    int ended = -1;
    EXPECT_EQ(start(&ended), OpenOutcome::none);
    EXPECT_EQ(ended, 1);
    EXPECT_NE(window_text(dev.shot).find("Cannot repair the damaged MORVANDA.DB:"),
              std::string::npos)
        << dev.shot;
    EXPECT_NE(window_text(dev.shot).find("It is kept as MORVANDA.BAD. Press any key..."),
              std::string::npos)
        << dev.shot;
  }
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.BAD")), damaged);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("MORVANDA.B01")));
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.DB")), damaged) << "the old file stays";
  // Once there is room, the repair ends with a usable calendar and still one copy aside.
  std::filesystem::remove(cwd.file("NEWDB.IDX"));
  EXPECT_EQ(start(), OpenOutcome::repaired);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("MORVANDA.B01")));
  expect_usable_and_clean();
}

// A data file whose header cannot be read (garbage, a header cut or overwritten) gets the
// calendar's header again: the old file is kept aside, the records behind the header are kept
// and the calendar opens.
TEST_F(StartupRepairTest, ADamagedHeaderIsWrittenAgainAndTheRecordsBehindItKept) {
  const std::string first_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string first_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  struct Case {
    const char* what;
    std::string db;
    bool with_index;
    const char* said;
  } cases[] = {
      {"garbage", "\x01\x02xyz", false,
       "Damaged MORVANDA.DB repaired: 0 records kept. Old file kept as MORVANDA.BAD."},
      {"header zeroed", std::string(37, '\0') + first_db.substr(37), true,
       "Damaged MORVANDA.DB repaired: 7 records kept. Old file kept as MORVANDA.BAD."},
      {"field count wrong", first_db.substr(0, 2) + "\x09" + first_db.substr(3), false,
       "Damaged MORVANDA.DB repaired: 7 records kept. Old file kept as MORVANDA.BAD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::write_file(cwd.file("MORVANDA.DB"), c.db);
    std::filesystem::remove(cwd.file("MORVANDA.IDX"));
    if (c.with_index) testing::write_file(cwd.file("MORVANDA.IDX"), first_idx);
    std::filesystem::remove(cwd.file("MORVANDA.BAD"));
    int ended = -1;
    EXPECT_EQ(start(&ended), OpenOutcome::repaired);
    EXPECT_EQ(ended, -1);
    bool shown = false;
    for (const std::string& shot : dev.shots)
      shown = shown || window_text(shot).find(c.said) != std::string::npos;
    EXPECT_TRUE(shown) << dev.seen;
    EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.BAD")), c.db);
    expect_usable_and_clean();
  }
}

// Every message of the start-up shows whole: a long one makes its window taller or wider.
TEST_F(StartupRepairTest, EveryMessageShowsWholeInItsWindow) {
  const std::string messages[] = {
      "Cannot repair the damaged MORVANDA.DB: Key too long for current buffer size. It is kept as "
      "MORVANDA.BAD. "
      "Press any key...",
      "Damaged MORVANDA.DB repaired: 123456 records kept, 65432 damaged records left out. Old file "
      "kept as "
      "MORVANDA.B99. Press any key...",
      std::string(400, 'w') + " Press any key...",
      "Short. Press any key...",
  };
  for (const std::string& m : messages) {
    SCOPED_TRACE(m);
    dev.push_key(kKeyEnter);
    show_database_message(m);
    std::string text = window_text(dev.shot);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    std::string want = m;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    EXPECT_EQ(text, want) << dev.shot;
  }
}

}  // namespace
}  // namespace mv::cal
