/*
 * Checks that condensing keeps the records while shrinking the data file, and that a failed copy
 * does no harm. The fixture fills a database, makes holes in it and keeps a sorted list of its
 * records as the reference. Each test condenses, reopens the database, since condense_files leaves
 * it closed, and compares the records with that list. The failure test first counts the file
 * transfers of a successful run, then repeats the work with faults spread over that count.
 */
#include "calendar/condense.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "db/isam/check.h"
#include "platform/fault_file.h"
#include "platform/headless.h"

namespace mv::cal {
namespace {

// Gives records a fixed order by content, so that two lists can be compared whatever order the
// data file holds them in.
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
      // Days stay within 1 to 28, so each date is valid, and the 120 dates are all different: i =
      // 99 gives 20250416 and i = 100 gives 20260417.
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
      // More than a check: it places the index on the note, and isamdelete then removes that
      // current record.
      ASSERT_TRUE(note_exists(database(st), idx, d));
      ASSERT_EQ(isamdelete(database(st), idx), ISAM_OK);
    }
    // Brings the file on disk up to date, which the size comparison in the first test relies on.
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
  // condense works on the program-wide state, so the fixture lends it the open database and takes
  // the new handle back. Clearing g.db leaves a single holder for TearDown to close.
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
  // A run without faults that only counts transfers. The count includes opening the database,
  // which the loop below doesn't repeat, so a late n may never be reached and condense_files may
  // succeed.
  FaultFileSystem probe(posix_file_system());
  {
    FileSystemOverride o(probe);
    st.db = isamopen(kDatabaseName);
    ASSERT_TRUE(condense_files(st));
  }
  const std::uint64_t transfers = probe.transfers();
  ASSERT_GT(transfers, 10u);
  // Put the old files back and fail the copy at a spread of transfers.
  for (std::uint64_t n = 1; n < transfers; n += std::max<std::uint64_t>(1, transfers / 25)) {
    SCOPED_TRACE(n);
    testing::write_file(cwd.file("MORVANDA.DB"), old_db);
    testing::write_file(cwd.file("MORVANDA.IDX"), old_idx);
    FaultFileSystem faults(posix_file_system());
    faults.fail_at(n, true);
    bool ok;
    {
      // The override ends with this block, so the checks and the reopening below use the real file
      // system.
      FileSystemOverride o(faults);
      ok = condense_files(st);
    }
    if (!ok) {
      auto chk = isamcheck(kDatabaseName);
      for (auto& f : chk.faults) ADD_FAILURE() << "after failed copy: " << f;
      EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.DB")), old_db);
      EXPECT_EQ(testing::read_file(cwd.file("MORVANDA.IDX")), old_idx);
    }
    EXPECT_FALSE(std::filesystem::exists(cwd.file("NEWDB.DB")));
    // Holds for both outcomes: whether the old files stayed or the new ones replaced them, the
    // same records must come back.
    ASSERT_NE(reopen_database(st), OpenOutcome::none);
    EXPECT_EQ(records_now(), before);
    testing::close_database(st);
  }
}

}  // namespace
}  // namespace mv::cal
