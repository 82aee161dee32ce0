// Finding, stepping, reading the current entry and marks, and handles following their entries
// through changes made through other handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"

namespace {

using cbttest::TempDir;
using cbttest::TreeIsSound;

// Gives each test a new, empty index with h_ open on it. Tests open more handles on the same path
// to start from before the first entry or to watch changes made through h_.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cbtinit(5, 512), 1);
    h_ = cbtcreate(dir_.path("s.idx"), nullptr, 0);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override { cbtexit(); }
  // A failed ASSERT in here leaves only this helper; the test itself goes on.
  void put(const std::string& k, std::int32_t d) {
    ASSERT_EQ(cbtinsert(h_, k.data(), static_cast<int>(k.size()), d, 1), 1) << k;
  }
  int find(const std::string& k, std::int32_t* d) {
    return cbtfind(h_, k.data(), static_cast<int>(k.size()), d);
  }
  // *d goes in as the wanted data value and comes back as the value found.
  int exact(const std::string& k, std::int32_t* d) {
    return cbtfindexact(h_, k.data(), static_cast<int>(k.size()), d);
  }

  TempDir dir_;
  cbthandle* h_ = nullptr;
};

TEST_F(SearchTest, EmptyTree) {
  // 77 would be overwritten if a find without a result wrote data.
  std::int32_t d = 77;
  EXPECT_EQ(find("a", &d), CBT_AFTER_LAST);
  EXPECT_EQ(d, 77);
  cbthandle* fresh = cbtopen(dir_.path("s.idx"), nullptr);
  EXPECT_EQ(cbtnext(fresh, &d), CBT_AFTER_LAST);
  // A second new handle is needed: the cbtnext above has already moved the first one to after the
  // last entry.
  cbthandle* fresh2 = cbtopen(dir_.path("s.idx"), nullptr);
  EXPECT_EQ(cbtprev(fresh2, &d), CBT_BEFORE_FIRST);
  EXPECT_EQ(cbtlast(h_, &d), CBT_BEFORE_FIRST);
  // Cleared to show that standing before the first entry is a status and not an error.
  cbterrno = 0;
  EXPECT_EQ(cbtcurrent(h_, &d), CBT_BEFORE_FIRST);
  EXPECT_EQ(cbterrno, 0);
}

TEST_F(SearchTest, FindAndExactFind) {
  put("abc", 5);
  put("abd", 1);
  struct Case {
    const char* key;
    bool exact;
    std::int32_t data_in;
    int result;
    std::int32_t data_out;
  };
  // abc/6 lies above abc/5, so the exact find goes on to abd/1. "abe" is above everything and
  // leaves -99 in place, while the empty key sorts below everything and lands on abc/5.
  for (const Case c : {Case{"ABC", false, 0, CBT_EXACT, 5}, Case{"abb", false, 0, CBT_INEXACT, 5},
                       Case{"abe", false, 0, CBT_AFTER_LAST, -99},
                       Case{"abc", true, 4, CBT_INEXACT, 5}, Case{"abc", true, 5, CBT_EXACT, 5},
                       Case{"abc", true, 6, CBT_INEXACT, 1}, Case{"", false, 0, CBT_INEXACT, 5}}) {
    std::int32_t d = c.exact ? c.data_in : -99;
    EXPECT_EQ(c.exact ? exact(c.key, &d) : find(c.key, &d), c.result) << c.key;
    EXPECT_EQ(d, c.data_out) << c.key;
  }
}

TEST_F(SearchTest, EqualKeysOrderedByData) {
  put("k", 7);
  put("k", 3);
  // "K" and "k" compare as equal, so the data values alone set the order: -4, 3, 7.
  put("K", -4);
  std::int32_t d;
  EXPECT_EQ(find("k", &d), CBT_EXACT);
  EXPECT_EQ(d, 3) << "data 0 is the search entry: -4 lies below it";
  EXPECT_EQ(cbtprev(h_, &d), 1);
  EXPECT_EQ(d, -4);
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(d, 7);
}

TEST_F(SearchTest, SteppingOverTheEnds) {
  for (int i = 0; i < 200; ++i) put("entry" + std::to_string(1000 + i), i);
  // With more than one level the steps below must cross from leaf to leaf.
  ASSERT_GT(h_->file->header.height, 1);
  std::int32_t d;
  int n = 0;
  while (cbtnext(h_, &d) == 1) ASSERT_EQ(d, n++);
  EXPECT_EQ(n, 200);
  EXPECT_EQ(cbtnext(h_, &d), CBT_AFTER_LAST);
  EXPECT_EQ(cbtprev(h_, &d), 1);
  // The handle is on 199 now and n is 200, so the loop below expects 198 first: --n gives 199,
  // less 1.
  EXPECT_EQ(d, 199);
  while (cbtprev(h_, &d) == 1) ASSERT_EQ(d, --n - 1);
  // The loop ended by reaching the front, and one more step back stays there.
  EXPECT_EQ(cbtprev(h_, &d), CBT_BEFORE_FIRST);
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(cbtlast(h_, &d), 1);
  EXPECT_EQ(d, 199);
}

TEST_F(SearchTest, FindAboveALeafLandsOnTheNextLeaf) {
  // The gaps of 2 leave room between neighbours, so a stored key with "x" added falls between two
  // entries.
  for (int i = 0; i < 100; ++i) put("entry" + std::to_string(1000 + 2 * i), i);
  ASSERT_GT(h_->file->header.height, 1);
  // The last entry of the first leaf, and a key just above it.
  std::int32_t d;
  cbthandle* s = cbtopen(dir_.path("s.idx"), nullptr);
  ASSERT_EQ(cbtnext(s, &d), 1);
  const std::int32_t first_leaf = s->block;
  while (s->block == first_leaf) ASSERT_EQ(cbtnext(s, &d), 1);
  const std::int32_t second_leaf = s->block;
  // The walk went one entry too far to see the second leaf, so this step returns to the last entry
  // of the first.
  ASSERT_EQ(cbtprev(s, &d), 1);
  char key[64];
  // The buffer is longer than the key, so a zero byte ends it and it can be read as a string.
  ASSERT_EQ(cbtkey(s, key, sizeof key), 1);
  const std::string above = std::string(key) + "x";
  EXPECT_EQ(find(above, &d), CBT_INEXACT);
  EXPECT_EQ(h_->block, second_leaf);
  EXPECT_EQ(h_->slot, 0);
}

TEST_F(SearchTest, KeyCopyAndLength) {
  put("abcdef", 1);
  std::int32_t d;
  ASSERT_EQ(find("abcdef", &d), CBT_EXACT);
  char buf[10];
  // The fill shows which bytes cbtkey leaves alone.
  std::memset(buf, '#', sizeof buf);
  // The find just remembered this entry, so a maximum of 1 is served from its first byte.
  EXPECT_EQ(cbtkey(h_, buf, 1), 1);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], '#') << "no zero byte when the key is not shorter than the maximum";
  EXPECT_EQ(cbtkey(h_, buf, 6), 1);
  EXPECT_EQ(buf[6], '#');
  EXPECT_EQ(cbtkey(h_, buf, 7), 1);
  EXPECT_EQ(std::string(buf), "abcdef");
  int len = 0;
  EXPECT_EQ(cbtkeylen(h_, &len), 1);
  EXPECT_EQ(len, 6);
  cbthandle* fresh = cbtopen(dir_.path("s.idx"), nullptr);
  EXPECT_EQ(cbtkey(fresh, buf, 10), CBT_BEFORE_FIRST);
  EXPECT_EQ(cbtkeylen(fresh, &len), CBT_BEFORE_FIRST);
}

TEST_F(SearchTest, MarkAndRestore) {
  put("a", 1);
  put("b", 2);
  std::int32_t d;
  cbterrno = 0;
  EXPECT_EQ(cbtrestore(h_, &d), -1);
  EXPECT_EQ(cbterrno, CBT_ENOMARK);
  // The handle is still before the first entry, which is a valid mark.
  EXPECT_EQ(cbtmark(h_), 1);
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(cbtrestore(h_, &d), CBT_BEFORE_FIRST);
  EXPECT_EQ(h_->status, CBT_BEFORE_FIRST);
  // Two steps lead to b/2, which is marked; the step back to a/1 then gives the restore something
  // to undo.
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(cbtnext(h_, &d), 1);
  EXPECT_EQ(cbtmark(h_), 1);
  EXPECT_EQ(cbtprev(h_, &d), 1);
  // Cleared so that the 2 can come only from the restore.
  d = 0;
  EXPECT_EQ(cbtrestore(h_, &d), 1);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(cbtrestore(h_, &d), 1) << "the mark stays set";
}

TEST_F(SearchTest, SlotOutsideItsLeaf) {
  put("a", 1);
  std::int32_t d;
  ASSERT_EQ(find("a", &d), CBT_EXACT);
  // The leaf has one entry. The changed slot no longer matches the remembered one, so the leaf is
  // read again and the slot check fails.
  h_->slot = 5;
  cbterrno = 0;
  EXPECT_EQ(cbtcurrent(h_, &d), -1);
  EXPECT_EQ(cbterrno, CBT_ESLOT);
  char k[4];
  EXPECT_EQ(cbtkey(h_, k, 4), -1);
  EXPECT_EQ(cbterrno, CBT_ESLOT);
}

TEST_F(SearchTest, HandlesFollowTheirEntries) {
  for (int i = 0; i < 120; ++i) put("entry" + std::to_string(1000 + i), i);
  ASSERT_GT(h_->file->header.height, 1);
  cbthandle* other = cbtopen(dir_.path("s.idx"), nullptr);
  std::int32_t d;
  // On the last entry of the first leaf: an earlier entry of that leaf goes.
  ASSERT_EQ(cbtnext(other, &d), 1);
  const std::int32_t leaf = other->block;
  while (true) {
    ASSERT_EQ(cbtnext(other, &d), 1);
    if (other->block != leaf) break;
  }
  ASSERT_EQ(cbtprev(other, &d), 1);
  const std::int32_t on = d;
  // The slot of the other handle goes down by one with its entry, so the data value it reads stays
  // the same.
  ASSERT_EQ(cbtdelete(h_, "entry1001", 9, 1), 1);
  EXPECT_EQ(cbtcurrent(other, &d), 1);
  EXPECT_EQ(d, on);
  // The entry under the handle goes: it stands on the one that followed, in the next leaf.
  const std::string k = "entry" + std::to_string(1000 + on);
  ASSERT_EQ(cbtdelete(h_, k.data(), static_cast<int>(k.size()), on), 1);
  EXPECT_EQ(cbtcurrent(other, &d), 1);
  EXPECT_EQ(d, on + 1);
  // On the last entry of the tree: after the last one.
  ASSERT_EQ(cbtlast(other, &d), 1);
  // The last leaf has no right neighbour to move on to.
  ASSERT_EQ(cbtdelete(h_, "entry1119", 9, 119), 1);
  EXPECT_EQ(cbtcurrent(other, &d), CBT_AFTER_LAST);
  EXPECT_TRUE(TreeIsSound(h_));
}

TEST_F(SearchTest, DeletedFirstEntryOfALeafIsStillSearchedInThatLeaf) {
  for (int i = 0; i < 120; ++i) put("entry" + std::to_string(1000 + i), i);
  cbthandle* s = cbtopen(dir_.path("s.idx"), nullptr);
  std::int32_t d;
  ASSERT_EQ(cbtnext(s, &d), 1);
  const std::int32_t leaf = s->block;
  while (s->block == leaf) ASSERT_EQ(cbtnext(s, &d), 1);
  const std::int32_t second = s->block;
  // Data values follow key order here, so the entry after this one holds the value plus 1.
  const std::int32_t first_of_second = d;
  const std::string k = "entry" + std::to_string(1000 + d);
  ASSERT_EQ(cbtdelete(h_, k.data(), static_cast<int>(k.size()), d), 1);
  d = 0;
  EXPECT_EQ(exact(k, &d), CBT_INEXACT);
  EXPECT_EQ(h_->block, second) << "the separator above is unchanged";
  EXPECT_EQ(d, first_of_second + 1);
}

}  // namespace
