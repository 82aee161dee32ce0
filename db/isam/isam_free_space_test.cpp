// The free-space entries between flushes: allocation and release change the in-memory view and
// its log alone; a flush brings the tree in step with the view, and a flush that fails keeps
// what it could not do for the next one.
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Id", "Text", nullptr};

// The free-space entries of the tree, read through the free-space handle.
std::set<FreeEntry> tree_entries(ISAMDB* db) {
  std::set<FreeEntry> out;
  const unsigned char first[1] = {isamformat::kFreePositionByte};
  std::int32_t d = 0;
  for (int r = cbtfind(db->freesp, first, 1, &d); r == 1 || r == 2 || r == 3; r = cbtnext(db->freesp, &d)) {
    unsigned char k[8] = {0};
    int len = 0;
    EXPECT_EQ(cbtkeylen(db->freesp, &len), 1);
    EXPECT_EQ(cbtkey(db->freesp, k, 8), 1);
    EXPECT_EQ(cbtcurrent(db->freesp, &d), 1);
    FreeEntry e{k[0], 0, d};
    if (k[0] == isamformat::kFreePositionByte && len == 5)
      e.number = static_cast<std::int32_t>((std::uint32_t(k[1]) << 24) | (k[2] << 16) | (k[3] << 8) | k[4]);
    else if (k[0] == isamformat::kFreeSizeByte && len == 3)
      e.number = (k[1] << 8) | k[2];
    else
      ADD_FAILURE() << "a free-space entry of " << len << " bytes";
    out.insert(e);
  }
  return out;
}

std::set<FreeEntry> view_entries(ISAMDB* db) {
  std::set<FreeEntry> out;
  for (const auto& [pos, size] : db->freeview.positions) out.insert({isamformat::kFreePositionByte, pos, size});
  for (const auto& [size, pos] : db->freeview.sizes) out.insert({isamformat::kFreeSizeByte, size, pos});
  return out;
}

bool log_empty(ISAMDB* db) { return db->freeview.log.empty(); }

// The entries the log puts in (in = true) or takes out of the tree.
std::set<FreeEntry> logged(ISAMDB* db, bool in) {
  const auto& from = in ? db->freeview.log.adds : db->freeview.log.drops;
  return std::set<FreeEntry>(from.begin(), from.end());
}

class FreeSpaceTest : public isamtest::DriveTest {
 protected:
  // 400 records of 1 to 300 bytes, every third deleted: free blocks of many sizes, and enough
  // entries that the default pool of 5 buffers cannot hold the tree.
  void SetUp() override {
    DriveTest::SetUp();
    ISAMDB* db = create("base");
    ASSERT_NE(db, nullptr);
    std::mt19937 rng(17);
    for (int id = 1000; id < 1400; ++id) ASSERT_EQ(add(db, id, 1 + static_cast<int>(rng() % 300)), 1);
    for (int id = 1000; id < 1400; id += 3) ASSERT_EQ(remove(db, id), 1);
    ASSERT_EQ(isamclose(db), 1);
    base_db_ = read_file("BASE.DB");
    base_idx_ = read_file("BASE.IDX");
  }

  // A new database of the two fields with the index "by id" over Id; null on failure.
  static ISAMDB* create(const char* name) {
    ISAMDB* db = isamcreate(name, 0, kFields);
    const char* const by[] = {"Id", nullptr};
    if (db != nullptr && isamaddindex(db, "by id", by) != 1) return nullptr;
    return db;
  }
  // Adds the record id with a text of textlen bytes (content length: digits + textlen + 2).
  static int add(ISAMDB* db, int id, int textlen) {
    std::vector<std::string> r = {std::to_string(id), std::string(static_cast<std::size_t>(textlen), 'x')};
    return isamadd(db, nullptr, image(r).data());
  }
  // Checks the closed database and reports each fault.
  static isamcheckresult check_clean(const char* name) {
    isamcheckresult c = isamcheck(name);
    for (const std::string& f : c.faults) ADD_FAILURE() << name << ": " << f;
    return c;
  }
  static ISAMIDX* on(ISAMDB* db, int id) {
    ISAMIDX* idx = isamgetindex(db, "by id");
    std::string k = std::to_string(id);
    const char* const key[] = {k.c_str(), nullptr};
    if (idx == nullptr || isamfind(db, idx, key) != ISAM_EXACT) return nullptr;
    return idx;
  }
  static int remove(ISAMDB* db, int id) {
    ISAMIDX* idx = on(db, id);
    return idx != nullptr ? isamdelete(db, idx) : 0;
  }

  // The same mix of deletes, adds and growing and shrinking updates on every call.
  static void churn(ISAMDB* db, int ops) {
    std::mt19937 rng(23);
    int next = 2000;
    for (int i = 0; i < ops; ++i) {
      const int id = 1000 + static_cast<int>(rng() % 400);
      const std::string text(1 + rng() % 400, 'b');
      switch (rng() % 3) {
        case 0:
          remove(db, id);
          break;
        case 1: {
          std::vector<std::string> r = {std::to_string(next++), text};
          ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1) << isamerrmsg(isamerrno);
          break;
        }
        default:
          if (ISAMIDX* idx = on(db, id)) {
            std::vector<std::string> r = {std::to_string(id), text};
            ASSERT_EQ(isamupdate(db, idx, image(r).data()), 1) << isamerrmsg(isamerrno);
          }
      }
    }
  }

  void fresh_copy() {
    write_file("WORK.DB", base_db_);
    write_file("WORK.IDX", base_idx_);
  }

  std::vector<unsigned char> base_db_, base_idx_;
};

TEST_F(FreeSpaceTest, BetweenFlushesTheViewAloneChangesAndAFlushBringsTheTreeInStep) {
  fresh_copy();
  ISAMDB* db = isamopen("work");
  ASSERT_NE(db, nullptr);
  const std::set<FreeEntry> before = tree_entries(db);
  churn(db, 300);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(db->freeview.state, 1);
  EXPECT_EQ(tree_entries(db), before);
  EXPECT_NE(view_entries(db), before);
  EXPECT_FALSE(log_empty(db));
  ASSERT_EQ(isamflush(db), 1);
  EXPECT_TRUE(log_empty(db));
  EXPECT_EQ(tree_entries(db), view_entries(db));
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_GT(check_clean("work").freeblocks, 0);
}

TEST_F(FreeSpaceTest, OnlyTheNetChangeReachesTheTree) {
  ISAMDB* db = create("small");
  ASSERT_NE(db, nullptr);
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(add(db, id, 30), 1);  // 33 content bytes each
  ASSERT_EQ(remove(db, 2), 1);  // the only free block, between two records
  EXPECT_EQ(logged(db, true).size(), 2u);
  ASSERT_EQ(isamflush(db), 1);
  const std::set<FreeEntry> one = tree_entries(db);
  ASSERT_EQ(one.size(), 2u);
  // Merged with 3, split by 4, merged again, split by 5, merged again: the block ends where it
  // began with the size of two records, one change of each of its two entries.
  ASSERT_EQ(remove(db, 3), 1);
  for (int id = 4; id <= 5; ++id) {
    ASSERT_EQ(add(db, id, 30), 1);
    ASSERT_EQ(remove(db, id), 1);
  }
  EXPECT_EQ(tree_entries(db), one);
  EXPECT_EQ(logged(db, true).size(), 2u);
  EXPECT_EQ(logged(db, false), one);
  ASSERT_EQ(isamflush(db), 1);
  const std::set<FreeEntry> two = tree_entries(db);
  EXPECT_EQ(two, view_entries(db));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two.begin()->number, one.begin()->number);  // the same position
  // Taken whole (67 bytes for 68, the spare byte stays in the record) and released again:
  // nothing for the tree.
  ASSERT_EQ(add(db, 6, 64), 1);
  EXPECT_TRUE(db->freeview.positions.empty());
  ASSERT_EQ(remove(db, 6), 1);
  EXPECT_TRUE(log_empty(db));
  ASSERT_EQ(isamflush(db), 1);
  EXPECT_EQ(tree_entries(db), two);
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_EQ(check_clean("small").freeblocks, 1);
}

// After a crash the index file holds the free-space entries of the last flush. A block that has
// since been merged into the free block before it keeps its old length word, so the data file
// alone cannot tell that its entries are stale: a record placed there would lie inside the
// merged block, out of the chain, and be lost to a scan in file order and to a repair.
TEST_F(FreeSpaceTest, AfterACrashTheEntriesOfABlockMergedAwayAreNotTrusted) {
  ISAMDB* db = create("crash");
  ASSERT_NE(db, nullptr);
  for (int id = 1; id <= 4; ++id) ASSERT_EQ(add(db, id, 30), 1);
  ASSERT_EQ(remove(db, 3), 1);
  ASSERT_EQ(isamflush(db), 1);
  ASSERT_EQ(remove(db, 2), 1);  // 3 merges into it; 3's length word stays as it was
  // The files as a crash now leaves them, once the data file's writes went down (as they do
  // when the cache needs the room) and the index file's did not.
  ASSERT_EQ(db->data->write_back(), 0);
  write_file("CUT.DB", read_file("CRASH.DB"));
  write_file("CUT.IDX", read_file("CRASH.IDX"));
  ASSERT_EQ(isamclose(db), 1);
  db = isamopen("cut");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(add(db, 5, 30), 1);
  std::set<std::string> ids;
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  for (int rc = isamfirst(db, phys); rc == 1; rc = isamnext(db, phys)) ids.insert(isamtest::read_record(db, phys)[0]);
  EXPECT_EQ(ids, (std::set<std::string>{"1", "4", "5"}));
  ASSERT_EQ(isamclose(db), 1);
  // What the crash left is repaired by a copy, record 5 with the others.
  ASSERT_EQ(isamcopy("cut", "fixed", nullptr, 0), 1);
  check_clean("fixed");
}

// The n-th transfer of a flush fails, once or for good, for n = 1, 2, ... until none does.
// A failure is -1 with error 9; what the flush could not do stays in the log, and the next
// flush, with the fault lifted, leaves the tree with the entries of an unbroken run.
TEST_F(FreeSpaceTest, AFlushThatFailsKeepsTheChangesForTheNextFlush) {
  fresh_copy();
  std::set<FreeEntry> want;
  {
    ISAMDB* db = isamopen("work");
    ASSERT_NE(db, nullptr);
    churn(db, 300);
    ASSERT_FALSE(HasFatalFailure());
    want = view_entries(db);
    ASSERT_EQ(isamclose(db), 1);
  }
  mv::FaultFileSystem fs(mv::posix_file_system());
  for (bool for_good : {false, true}) {
    int kept = 0, runs = 0, failed = 0;
    for (std::uint64_t n = 1; n < 10000; ++n) {
      SCOPED_TRACE((for_good ? "for good, n=" : "once, n=") + std::to_string(n));
      fresh_copy();
      mv::FileSystemOverride over(fs);
      ISAMDB* db = isamopen("work");
      ASSERT_NE(db, nullptr);
      churn(db, 300);
      ASSERT_FALSE(HasFatalFailure());
      fs.reset_count();
      fs.fail_at(n, for_good);
      const int r = isamflush(db);
      const int err = isamerrno;
      const bool faulted = fs.failed();
      fs.clear_faults();
      ++runs;
      if (!faulted) {
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(log_empty(db));
        isamclose(db);
        break;
      }
      // A transfer that fails once may be made again by the pool, and the flush succeed.
      if (r == -1) {
        ++failed;
        // 7: the data file's pending writes failed (they go first); 9: the index file's.
        EXPECT_TRUE(err == ISAM_ECBT || err == ISAM_EIO) << err;
      } else {
        EXPECT_TRUE(log_empty(db));
      }
      if (!log_empty(db)) ++kept;
      ASSERT_EQ(isamflush(db), 1) << isamerrmsg(isamerrno) << " cbterrno " << cbterrno;
      EXPECT_TRUE(log_empty(db));
      EXPECT_EQ(tree_entries(db), want);
      ASSERT_EQ(isamclose(db), 1);
      check_clean("work");
      if (HasFailure()) break;
    }
    std::printf("failing flush (%s): %d runs, %d reported -1, %d kept changes for the next flush\n",
                for_good ? "for good" : "once", runs, failed, kept);
    // Some of the failures came while the tree was being brought in step.
    EXPECT_GT(kept, 0);
  }
}

}  // namespace
