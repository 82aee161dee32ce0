/*
 * Exercises the condense operation on real files in a temporary directory. The fixture fills a
 * calendar database with notes, rewrites and deletes some, and keeps a sorted snapshot of the
 * records; tests condense it and compare what is read back with that snapshot. Failing runs go
 * through a fault-injecting file system put in place for one scope, and the old files are then
 * compared byte for byte. Because condensing closes the database it is given, tests reopen it
 * before reading records.
 */
#include "calendar/condense.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "db/isam/check.h"
#include "kit/key_reader.h"
#include "platform/fault_file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

// Sorts records by their fields, so two lists can be compared whatever order the database returned
// them in.
bool by_content(const CalendarRecord& a, const CalendarRecord& b) {
  return std::tie(a.sw, a.date, a.short_note, a.note) < std::tie(b.sw, b.date, b.short_note, b.note);
}

class CondenseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_database(st);
    ASSERT_NE(st.db, nullptr);
    // Notes written, rewritten longer and deleted leave free space behind.
    for (int i = 0; i < 120; ++i) {
      // Days stop at 28, so each date is valid in its month, and no two values of i share one: i =
      // 99 gives 16 April 2025, i = 100 gives 17 April 2026.
      std::string d = date_text(Date{2025 + i / 100, 1 + (i / 28) % 12, 1 + i % 28});
      ASSERT_EQ(write_note(database(st), d, testing::note_lines({"first " + d})), ISAM_OK);
      if (i % 3 == 0) {
        ASSERT_EQ(write_note(database(st), d, testing::note_lines({"longer " + d, "more", "and more"})),
                  ISAM_OK);
      }
    }
    ISAMIDX* idx = isamgetindex(database(st), kDateIndex);
    for (int i = 0; i < 120; i += 4) {
      std::string d = date_text(Date{2025 + i / 100, 1 + (i / 28) % 12, 1 + i % 28});
      // The lookup leaves idx on the note it found, and isamdelete then removes the record at that
      // position.
      ASSERT_TRUE(note_exists(database(st), idx, d));
      ASSERT_EQ(isamdelete(database(st), idx), ISAM_OK);
    }
    // The size test measures MORVANDA.DB while this database is still open, so pending writes have
    // to reach the file first.
    isamflush(database(st));
    before = testing::all_records(database(st));
    std::sort(before.begin(), before.end(), by_content);
  }
  void TearDown() override { testing::close_database(st); }
  std::vector<CalendarRecord> records_now() {
    auto r = testing::all_records(database(st));
    std::sort(r.begin(), r.end(), by_content);
    return r;
  }

  // Declared first, so the directory is entered before SetUp creates files in it and is destroyed
  // after the other members.
  testing::TempCwd cwd;
  HeadlessScope hs;
  ProgramState st;
  std::vector<CalendarRecord> before;
};

TEST_F(CondenseTest, KeepsEveryRecordAndDropsTheFreeSpace) {
  auto size_before = std::filesystem::file_size(cwd.file("MORVANDA.DB"));
  ASSERT_TRUE(condense_files(st));
  EXPECT_EQ(st.db, nullptr);
  EXPECT_LT(std::filesystem::file_size(cwd.file("MORVANDA.DB")), size_before);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.DB")));
  EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.IDX")));
  ASSERT_EQ(reopen_database(st), OpenOutcome::opened);
  EXPECT_EQ(records_now(), before);
  EXPECT_TRUE(index_agrees(database(st)));
}

TEST_F(CondenseTest, TheCommandReopensTheDatabase) {
  ProgramState& g = state();
  // condense() works on the global state, so the open database is lent to it and taken back
  // afterwards for TearDown to close.
  g.db = st.db;
  st.db = nullptr;
  condense();
  st.db = g.db;
  g.db = nullptr;
  ASSERT_NE(st.db, nullptr);
  EXPECT_EQ(records_now(), before);
  EXPECT_NE(isamgetindex(database(st), kPhoneIndex), nullptr);
}

// A copy that fails at any point leaves the old files byte for byte.
TEST_F(CondenseTest, AFailedCopyLeavesTheOldFiles) {
  isamclose(database(st));
  st.db = nullptr;
  const std::string old_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string old_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  // A run without faults counts the transfers, which gives the range of failure points to try.
  FaultFileSystem probe(posix_file_system());
  {
    FileSystemOverride o(probe);
    st.db = isamopen(kDatabaseName);
    ASSERT_TRUE(condense_files(st));
  }
  const std::uint64_t transfers = probe.transfers();
  // With 200 transfers the step is 8, giving 25 runs from n = 1 to 193. Below 25 the division
  // yields 0, and the max keeps the loop advancing.
  ASSERT_GT(transfers, 10u);
  // Put the old files back and fail the copy at a spread of transfers.
  for (std::uint64_t n = 1; n < transfers; n += std::max<std::uint64_t>(1, transfers / 25)) {
    SCOPED_TRACE(n);
    // An earlier pass may have condensed or repaired these files, so each pass starts from the
    // same bytes.
    testing::write_file(cwd.file("MORVANDA.DB"), old_db);
    testing::write_file(cwd.file("MORVANDA.IDX"), old_idx);
    FaultFileSystem faults(posix_file_system());
    faults.fail_at(n, true);
    bool ok;
    {
      FileSystemOverride o(faults);
      ok = condense_files(st);
    }
    // The counted run also opened and closed the old database, which these passes do not, so a
    // late n may hit nothing and the copy succeeds.
    if (!ok) {
      auto chk = isamcheck(kDatabaseName);
      for (auto& f : chk.faults) ADD_FAILURE() << "after failed copy: " << f;
      EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.DB")), old_db);
      EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.IDX")), old_idx);
    }
    EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.DB")));
    // A repair during reopening is acceptable here; what counts is that the same records come
    // back.
    ASSERT_NE(reopen_database(st), OpenOutcome::none);
    EXPECT_EQ(records_now(), before);
    testing::close_database(st);
  }
}

TEST(CondenseFailureCause, TheHostsErrorElseTheRecordManagersMessage) {
  testing::TempCwd cwd;  // a directory with room and rights: the files show nothing
  struct Case {
    int host_err;
    std::string cause;
  };
  const Case cases[] = {
      {ENOSPC, "there is no room left on the disk"},
      {EDQUOT, "there is no room left on the disk"},
      {EACCES, "there is no permission to write in this directory"},
      {EROFS, "there is no permission to write in this directory"},
      {EIO, "the disk could not be read or written"},
      {0, isamerrmsg(ISAM_ECBT)},
  };
  // The same record manager error is passed each time, so the first five cases show that the
  // host's error takes precedence.
  for (const Case& c : cases) EXPECT_EQ(condense_failure_cause(c.host_err, ISAM_ECBT), c.cause);
}

// The command tells why the copy failed and that nothing changed; the old files stay.
TEST_F(CondenseTest, TheCommandSaysWhyACopyFailedAndThatNothingChanged) {
  isamclose(database(st));
  st.db = nullptr;
  const std::string old_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string old_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  ProgramState& g = state();
  g.db = isamopen(kDatabaseName);
  ASSERT_NE(g.db, nullptr);
  std::string said;
  // The message waits for a key inside condense(), so the window is read from a hot key while it
  // is still displayed.
  kit::set_hot_key(key::F12, [&said] {
    // The database message window's inside: rows 11-14, columns 25-54, lines joined.
    for (int r = 11; r <= 14; ++r) said += screen().text(r, 25, 30) + " ";
  });
  // Queued beforehand: F12 captures the window, then the blank dismisses it.
  hs.dev().push_keys({key::F12, ' '});
  {
    // A disk that is full from the copy's first write on.
    FaultFileSystem faults(posix_file_system());
    faults.full_at(1, true);
    FileSystemOverride o(faults);
    // The fault stays in force until the command returns, so its reopen also has to manage on the
    // full disk.
    condense();
  }
  // The handler refers to the local string said, so it must be gone before the test ends.
  kit::set_hot_key(key::F12, {});
  std::string flat;
  // Drops leading blanks and reduces each run to one, so the padding and wrapping of window rows
  // do not affect the search.
  for (char ch : said)
    if (ch != ' ' || (!flat.empty() && flat.back() != ' ')) flat += ch;
  EXPECT_NE(flat.find("The database could not be condensed: there is no room left on the "
                      "disk. Nothing was changed. Press any key..."),
            std::string::npos)
      << flat;
  EXPECT_EQ(hs.dev().pending(), 0u);
  ASSERT_NE(g.db, nullptr) << "opened again";
  testing::close_database(g);
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.DB")), old_db);
  EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.IDX")), old_idx);
  EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.DB")));
  st.db = isamopen(kDatabaseName);
}

}  // namespace
}  // namespace mv::cal
