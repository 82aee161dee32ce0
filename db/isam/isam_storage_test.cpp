// The data file byte for byte: allocation from the largest free block, splitting, appending,
// merging on release, rewriting in place or anew, the file-order scan.
#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;
using isamtest::length_word;

// Two fields "F" and "G" (name block 4 bytes, first block at 8) and an index over F, so that
// records can be found by their one-letter tag in F; G fills the record to its size.
class StorageTest : public isamtest::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    const char* const f[] = {"F", "G", nullptr};
    const char* const k[] = {"F", nullptr};
    db_ = isamcreate("store", 0, f);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(isamaddindex(db_, "by f", k), 1);
    idx_ = isamgetindex(db_, "by f");
  }
  // Adds a record of `content` content bytes whose value starts with tag; returns its position.
  std::int32_t add(char tag, int content) {
    std::vector<std::string> v = {std::string(1, tag), std::string(static_cast<std::size_t>(content - 3), '.')};
    EXPECT_EQ(isamadd(db_, idx_, image(v).data()), 1) << isamerrmsg(isamerrno);
    return isamtest::current_position(idx_);
  }
  bool find(char tag) {
    std::vector<std::string> k = {std::string(1, tag)};
    return isamfind(db_, idx_, image(k).data()) == ISAM_EXACT && isamtest::read_record(db_, idx_).size() == 2 &&
           isamtest::read_record(db_, idx_)[0][0] == tag;
  }
  void remove(char tag) {
    ASSERT_TRUE(find(tag)) << tag;
    ASSERT_EQ(isamdelete(db_, idx_), 1) << isamerrmsg(isamerrno);
  }
  // The data file as a flush leaves it (writes are held back until then).
  std::vector<unsigned char> bytes() {
    if (db_ != nullptr) {
      EXPECT_EQ(isamflush(db_), 1);
    }
    return read_file("STORE.DB");
  }
  isamcheckresult close_and_check() {
    EXPECT_EQ(isamclose(db_), 1);
    db_ = nullptr;
    isamcheckresult r = isamcheck("store");
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
    return r;
  }
  ISAMDB* db_ = nullptr;
  ISAMIDX* idx_ = nullptr;
};

TEST_F(StorageTest, NewDataFileHoldsTheHeaderOnly) {
  EXPECT_EQ(file_size("STORE.DB"), 8);
  EXPECT_EQ(add('a', 5), 8);
  std::vector<unsigned char> b = bytes();
  std::vector<unsigned char> want = {4, 0, 2, 0, 'F', 0, 'G', 0, 5, 0, 'a', 0, '.', '.', 0};
  EXPECT_EQ(b, want);
}

TEST_F(StorageTest, CalendarFieldsStartTheFirstBlockAt37) {
  const char* const f[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};
  ISAMDB* cal = isamcreate("cal", 0, f);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->firstblock, 37);
  EXPECT_EQ(file_size("CAL.DB"), 37);
}

TEST_F(StorageTest, TakesAWholeFreeBlockOfUpToTwoBytesMore) {
  std::int32_t a = add('a', 12);
  add('b', 5);
  remove('a');
  EXPECT_EQ(length_word(bytes(), a), -12);
  EXPECT_EQ(add('c', 10), a);
  EXPECT_EQ(length_word(bytes(), a), 12);  // the length word of the block, two spare bytes
  ASSERT_TRUE(find('c'));
  EXPECT_EQ(isamtest::read_record(db_, idx_)[1], ".......");
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 0);
  EXPECT_EQ(r.sparebytes, 2);
}

TEST_F(StorageTest, SplitsALargerFreeBlock) {
  std::int32_t a = add('a', 13);
  add('b', 5);
  remove('a');
  EXPECT_EQ(add('c', 10), a);
  std::vector<unsigned char> b = bytes();
  EXPECT_EQ(length_word(b, a), 10);
  EXPECT_EQ(length_word(b, a + 12), -1);  // one free content byte behind it
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 1);
  EXPECT_EQ(r.freebytes, 1);
}

TEST_F(StorageTest, AppendsWhenTheLargestFreeBlockIsTooSmall) {
  add('a', 9);
  add('s', 5);
  add('b', 7);
  add('t', 5);
  remove('a');
  remove('b');
  std::int64_t end = static_cast<std::int64_t>(bytes().size());
  EXPECT_EQ(add('c', 10), end);
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 2);
}

TEST_F(StorageTest, TakesFromTheLargestFreeBlockNotTheBestFit) {
  add('a', 30);
  add('s', 5);
  std::int32_t b = add('b', 12);
  add('t', 5);
  remove('a');
  remove('b');
  std::int32_t a = 8;
  EXPECT_EQ(add('c', 10), a);  // worst fit: carved out of the 30-byte block
  (void)b;
}

TEST_F(StorageTest, ThreeNeighboursMergeIntoOneFreeBlock) {
  add('s', 5);
  std::int32_t a = add('a', 10);
  add('b', 20);
  add('c', 30);
  add('t', 5);
  remove('a');
  remove('c');
  remove('b');
  EXPECT_EQ(length_word(bytes(), a), -(10 + 20 + 30 + 4));
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 1);  // and, the check being clean, one size and one position entry
  EXPECT_EQ(r.freebytes, 64);
}

TEST_F(StorageTest, MergesWithOnlyTheNextOrOnlyThePreviousBlock) {
  add('s', 5);
  std::int32_t a = add('a', 10);
  add('b', 20);
  add('t', 5);
  add('c', 8);
  add('d', 9);
  add('u', 5);
  remove('b');
  remove('a');  // next adjacent
  EXPECT_EQ(length_word(bytes(), a), -32);
  remove('c');
  remove('d');  // previous adjacent
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 2);
  EXPECT_EQ(r.freebytes, 32 + 19);
}

TEST_F(StorageTest, AMergeOverTheLengthWordLimitKeepsTheBlocksApart) {
  add('s', 5);
  std::int32_t a = add('a', 20000);
  std::int32_t b = add('b', 20000);
  add('t', 5);
  remove('a');
  remove('b');
  std::vector<unsigned char> f = bytes();
  EXPECT_EQ(length_word(f, a), -20000);
  EXPECT_EQ(length_word(f, b), -20000);
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.freeblocks, 2);
}

TEST_F(StorageTest, RewriteShrinkingByOneOrTwoKeepsTheLengthWordByThreeFreesTheTail) {
  struct Case {
    int shrink;
    int length_word;
    int free_behind;
  } cases[] = {{0, 20, 0}, {1, 20, 0}, {2, 20, 0}, {3, 17, 1}, {8, 12, 6}};
  char tag = 'a';
  for (const Case& c : cases) {
    std::int32_t p = add(tag, 20);
    add(static_cast<char>(tag + 1), 5);
    ASSERT_TRUE(find(tag));
    std::vector<std::string> v = {std::string(1, tag), std::string(static_cast<std::size_t>(17 - c.shrink), '=')};
    ASSERT_EQ(isamupdate(db_, idx_, image(v).data()), 1);
    std::vector<unsigned char> f = bytes();
    EXPECT_EQ(length_word(f, p), c.length_word) << c.shrink;
    if (c.free_behind > 0) {
      EXPECT_EQ(length_word(f, p + c.length_word + 2), -c.free_behind) << c.shrink;
    }
    ASSERT_TRUE(find(tag));
    EXPECT_EQ(isamtest::read_record(db_, idx_)[1], v[1]);
    tag = static_cast<char>(tag + 2);
  }
  close_and_check();
}

TEST_F(StorageTest, RewriteGrowingStoresAnewAndFreesTheOldBlock) {
  std::int32_t p = add('a', 10);
  add('b', 5);
  ASSERT_TRUE(find('a'));
  std::vector<std::string> v = {"a", std::string(40, '+')};
  ASSERT_EQ(isamupdate(db_, idx_, image(v).data()), 1);
  ISAMIDX* phys = isamgetindex(db_, "Physical Index");
  EXPECT_NE(phys->position, p);
  EXPECT_EQ(length_word(bytes(), p), -10);
  ASSERT_TRUE(find('a'));
  EXPECT_EQ(isamtest::read_record(db_, idx_)[1], v[1]);
  close_and_check();
}

TEST_F(StorageTest, FileOrderScanSkipsFreeBlocksAndEndsAtTheEnd) {
  add('a', 5);
  add('b', 6);
  add('c', 7);
  add('d', 8);
  remove('b');
  remove('d');
  ISAMIDX* phys = isamgetindex(db_, "Physical Index");
  std::string seen;
  for (int r = isamfirst(db_, phys); r == 1; r = isamnext(db_, phys)) seen += isamtest::read_record(db_, phys)[0][0];
  EXPECT_EQ(seen, "ac");
  EXPECT_EQ(phys->position, 0);
  EXPECT_EQ(isamnext(db_, phys), ISAM_AFTER_LAST);
}

TEST_F(StorageTest, DeleteThroughThePhysicalIndexMovesItOneRecordOn) {
  add('a', 5);
  add('b', 6);
  add('c', 7);
  ISAMIDX* phys = isamgetindex(db_, "Physical Index");
  ASSERT_EQ(isamfirst(db_, phys), 1);
  ASSERT_EQ(isamdelete(db_, phys), 1);
  EXPECT_EQ(isamtest::read_record(db_, phys)[0][0], 'b');
  ASSERT_EQ(isamdelete(db_, phys), 1);
  EXPECT_EQ(isamtest::read_record(db_, phys)[0][0], 'c');
  ASSERT_EQ(isamdelete(db_, phys), 1);
  EXPECT_EQ(isamnext(db_, phys), ISAM_AFTER_LAST);
  isamcheckresult r = close_and_check();
  EXPECT_EQ(r.records, 0);
  EXPECT_EQ(r.freeblocks, 1);
}

}  // namespace

namespace {

// A free-space entry of the wrong length (only a damaged index file has one) is reported when
// an allocation meets it, whether or not the record manager had read the free space before.
TEST_F(StorageTest, AFreeSpaceEntryOfTheWrongLengthIsReportedAsDamage) {
  for (bool read_before : {false, true}) {
    add('a', 20);
    add('b', 20);
    add('c', 20);
    remove('b');
    ASSERT_EQ(isamclose(db_), 1);
    db_ = isamopen("store");
    ASSERT_NE(db_, nullptr);
    idx_ = isamgetindex(db_, "by f");
    if (read_before) {
      add('d', 20);  // takes b's block: the free space has been read
      remove('d');
    }
    const unsigned char bad[] = {0xFF, 0xFF, 0xFF, 0x00};  // a size entry one byte too long, the last entry
    ASSERT_EQ(cbtinsert(db_->freesp, bad, 4, 1, 1), 1);
    // The tree changed behind the record manager's back: opened again, it reads it afresh.
    ASSERT_EQ(isamclose(db_), 1);
    db_ = isamopen("store");
    ASSERT_NE(db_, nullptr);
    idx_ = isamgetindex(db_, "by f");
    std::vector<std::string> v = {"e", std::string(17, '.')};
    EXPECT_EQ(isamadd(db_, idx_, image(v).data()), -1) << read_before;
    EXPECT_EQ(isamerrno, ISAM_ECORRUPT) << read_before;
    ASSERT_EQ(cbtdelete(db_->freesp, bad, 4, 1), 1);
    remove('a');
    remove('c');
  }
}

}  // namespace
