// One key order for every handle on an index file: letter case folds for directory entries and
// record keys, never for the big-endian numbers of the free-space entries.
#include <random>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;

int cmp(std::vector<unsigned char> a, std::vector<unsigned char> b) {
  return isam::keycmp(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

TEST(IsamKeyOrder, FoldsLettersExceptInFreeSpaceEntries) {
  struct Case {
    std::vector<unsigned char> a, b;
    int want;
  } cases[] = {
      {{1, 'T', 'a', 'y', 0}, {1, 'T', 'A', 'Y', 0}, 0},
      {{1, 'a', 0}, {1, 'B', 0}, -1},
      {{1, 'a', 0}, {1, 'a', 0, 'x'}, -1},
      {{1, 'a', 0}, {1, 'a'}, 1},
      {{}, {}, 0},
      {{}, {0}, -1},
      {{0xFE, 0, 0, 1, 0x41}, {0xFE, 0, 0, 1, 0x61}, -1},
      {{0xFF, 0, 0x61}, {0xFF, 0, 0x41}, 1},
      {{0xFF, 0x01, 0x00}, {0xFF, 0x00, 0xFF}, 1},
      {{0xFE, 0, 0, 0, 0}, {0xFF, 0}, -1},
      {{'z', 'z'}, {0xFE}, -1},
      {{0xFE}, {0x5F, 0x61}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.want);
    EXPECT_EQ(cmp(c.b, c.a), -c.want);
  }
  // The plain default order folds the position bytes: the fault this order mends.
  const unsigned char p1[] = {0xFE, 0, 0, 1, 0x41}, p2[] = {0xFE, 0, 0, 1, 0x61};
  EXPECT_EQ(cbtdefaultcmp(p1, 5, p2, 5), 0);
}

// The order byte by byte, as the rule states it.
int reference_cmp(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const bool plain = (!a.empty() && a[0] >= 0xFE) || (!b.empty() && b[0] >= 0xFE);
  auto fold = [&](unsigned char c) { return !plain && c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Long keys that share prefixes and differ in case or in one byte anywhere (at and across the
// boundaries of the words the comparison skips at once) order exactly as byte by byte.
TEST(IsamKeyOrder, LongKeysOrderAsByteByByte) {
  const unsigned char alphabet[] = {0,   1,   '@', 'A',  'Z',  '[',  '_',  '`', 'a',
                                    'm', 'z', '{', 0x7F, 0x80, 0xE1, 0xFE, 0xFF};
  std::mt19937 rng(17);
  auto pick = [&] { return alphabet[rng() % sizeof alphabet]; };
  for (int round = 0; round < 20000; ++round) {
    std::vector<unsigned char> a(rng() % 40);
    for (unsigned char& c : a) c = pick();
    if (!a.empty() && rng() % 4 != 0) a[0] = static_cast<unsigned char>(1 + rng() % 3);
    std::vector<unsigned char> b = a;
    const int changes = static_cast<int>(rng() % 3);
    for (int k = 0; k < changes && !b.empty(); ++k) {
      unsigned char& c = b[rng() % b.size()];
      if (c >= 'a' && c <= 'z' && rng() % 2 == 0)
        c = static_cast<unsigned char>(c - 32);
      else
        c = pick();
    }
    if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
    if (rng() % 8 == 0) b.push_back(pick());
    ASSERT_EQ(cmp(a, b), reference_cmp(a, b)) << "round " << round;
    ASSERT_EQ(cmp(b, a), reference_cmp(b, a)) << "round " << round;
  }
}

class KeyOrderTest : public isamtest::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    const char* const f[] = {"F", "G", nullptr};
    const char* const k[] = {"F", nullptr};
    db_ = isamcreate("order", 0, f);
    ASSERT_NE(db_, nullptr);
    ASSERT_EQ(isamaddindex(db_, "by f", k), 1);
    idx_ = isamgetindex(db_, "by f");
  }
  std::int32_t add(const std::string& tag, int content) {
    std::vector<std::string> v = {tag, std::string(static_cast<std::size_t>(content) - tag.size() - 2, '.')};
    EXPECT_EQ(isamadd(db_, idx_, image(v).data()), 1) << isamerrmsg(isamerrno);
    return isamtest::current_position(idx_);
  }
  void remove(const std::string& tag) {
    std::vector<std::string> k = {tag};
    ASSERT_EQ(isamfind(db_, idx_, image(k).data()), ISAM_EXACT) << tag;
    ASSERT_EQ(isamdelete(db_, idx_), 1) << isamerrmsg(isamerrno);
  }
  void close_and_check() {
    ASSERT_EQ(isamclose(db_), 1);
    db_ = nullptr;
    isamcheckresult r = isamcheck("order");
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
  }
  ISAMDB* db_ = nullptr;
  ISAMIDX* idx_ = nullptr;
};

TEST_F(KeyOrderTest, FreeBlocksWhosePositionsAndSizesDifferOnlyInALetterByte) {
  // Blocks: 8..321 filler, free at 321 (0141h), a record, free at 353 (0161h); then free
  // blocks of 0161h and 0141h bytes, the larger first.
  add("fill", 311);
  EXPECT_EQ(add("p1", 10), 0x141);
  add("s1", 18);
  EXPECT_EQ(add("p2", 10), 0x161);
  add("s2", 5);
  std::int32_t big = add("big", 0x161);
  add("s3", 5);
  add("small", 0x141);
  add("s4", 5);
  remove("p1");
  remove("p2");  // with folded position keys this one would be refused as a duplicate
  remove("big");
  remove("small");  // with folded size keys this would sort above the larger block
  // The largest free block is the 0161h one: a record of 0150h bytes is carved out of it.
  EXPECT_EQ(add("new", 0x150), big);
  close_and_check();
}

TEST_F(KeyOrderTest, PhoneEntriesThatDifferOnlyInCaseAmongFreeSpaceChurn) {
  std::mt19937 rng(7);
  const char* names[] = {"Taylor", "TAYLOR", "taylor", "TayLor", "Smith", "SMITH"};
  int live = 0;
  const int rounds = isamtest::iterations(400, 20);
  for (int i = 0; i < rounds; ++i) {
    std::string tag = std::string(names[rng() % 6]) + std::to_string(rng() % 3);
    if (rng() % 3 != 0 || live == 0) {
      add(tag, 20 + static_cast<int>(rng() % 200));
      ++live;
    } else {
      std::vector<std::string> k = {tag};
      int r = isamfind(db_, idx_, image(k).data());
      if (r == ISAM_EXACT) {
        ASSERT_EQ(isamdelete(db_, idx_), 1);
        --live;
      }
    }
  }
  // Every entry equal to "taylor0" regardless of case is found by stepping.
  std::vector<std::string> k = {"TAYLOR0"};
  int n = 0;
  for (int r = isamfind(db_, idx_, image(k).data()); r != -1 && r != ISAM_AFTER_LAST; r = isamnext(db_, idx_)) {
    int rc = 0;
    std::vector<std::string> rec = isamtest::read_record(db_, idx_, &rc);
    if (rc != 1 || !isam::same_name(rec[0].c_str(), "taylor0")) break;
    ++n;
  }
  EXPECT_GT(n, 0);
  close_and_check();
}

}  // namespace
