// cbtbuild: a tree laid out in one pass holds exactly the entries it was given and those it
// held, in order, passes the verifier, and stays a working tree for insertions and deletions.
#include <algorithm>
#include <cstdint>
#include <random>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/index_file.h"
#include "db/cbt/pool.h"

namespace {

using cbttest::TreeIsSound;

// The expected content of a tree, kept beside it by the tests. Entries may be appended in any
// order, since SameEntries sorts them before it compares.
struct Model {
  // (key as the comparator orders it, data) -> the entries, compared by the handle's comparator.
  std::vector<cbtentry> entries;
  // Uses the order of cbtbuild: the handle's comparator first, the data value between equal keys.
  // Under the default comparator ("A", 5) comes before ("a", 7). Two entries tie only when both
  // parts are equal, and the tests keep such pairs out of the model.
  void sort(cbthandle* h) {
    std::stable_sort(entries.begin(), entries.end(), [h](const cbtentry& a, const cbtentry& b) {
      const int c = h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size()));
      return c != 0 ? c < 0 : a.data < b.data;
    });
  }
};

// Every entry of the tree in order, as the handle reads them.
std::vector<cbtentry> read_tree(cbthandle* h) {
  // An empty tree answers the find with CBT_AFTER_LAST, so the loop never runs and the list stays
  // empty. A failed step ends the loop as well and leaves a short list, which SameEntries reports
  // as a wrong count.
  std::vector<cbtentry> out;
  std::int32_t d = INT32_MIN;  // the first entry: not below the empty key with the lowest data value
  int r = cbtfindexact(h, "", 0, &d);
  // Room for the longest key of any test here: the largest block is 4096 bytes and a key is at
  // most the block size less 28.
  std::vector<unsigned char> key(4096);
  while (r == CBT_EXACT || r == CBT_INEXACT || r == CBT_OK) {
    int len = 0;
    EXPECT_EQ(cbtkeylen(h, &len), 1);
    EXPECT_EQ(cbtkey(h, key.data(), len), 1);
    EXPECT_EQ(cbtcurrent(h, &d), 1);
    out.push_back(cbtentry{std::vector<unsigned char>(key.begin(), key.begin() + len), d});
    r = cbtnext(h, &d);
  }
  return out;
}

::testing::AssertionResult SameEntries(cbthandle* h, Model& m) {
  // Sorts the caller's model in place. The counts are compared before the loop, so that index i is
  // valid in both lists.
  m.sort(h);
  std::vector<cbtentry> got = read_tree(h);
  if (got.size() != m.entries.size())
    return ::testing::AssertionFailure() << got.size() << " entries, expected " << m.entries.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Keys are compared by the comparator and not byte by byte, because a key equal to its
    // predecessor and as long may be stored with the predecessor's bytes: "aB" given after "Ab"
    // can read back as "Ab".
    const cbtentry &a = got[i], &b = m.entries[i];
    if (a.data != b.data ||
        h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size())) != 0)
      return ::testing::AssertionFailure() << "entry " << i << " differs";
  }
  return ::testing::AssertionSuccess();
}

cbtentry random_entry(std::mt19937& rng, int maxkey) {
  cbtentry e;
  // The length runs from 0 to maxkey inclusive, so empty keys and keys of the greatest length both
  // occur. The data value lies in -50000..49999.
  const int len = static_cast<int>(rng() % static_cast<unsigned>(maxkey + 1));
  // Few letters in either case: many equal keys, some equal only by the default comparator.
  for (int i = 0; i < len; ++i) e.key.push_back(static_cast<unsigned char>((rng() % 2 ? 'a' : 'A') + rng() % 3));
  e.data = static_cast<std::int32_t>(rng() % 100000) - 50000;
  return e;
}

TEST(Build, HoldsEveryEntryInOrderAndStaysAWorkingTree) {
  const std::uint32_t seed = cbttest::clock_seed();
  std::mt19937 rng(seed);
  for (int bs : {64, 512, 4096}) {
    cbttest::TempDir dir;
    cbttest::Layer layer(6, 4096);
    cbthandle* h = cbtcreate(dir.path("b.idx"), nullptr, bs);
    ASSERT_NE(h, nullptr);
    // The same path text makes this handle share h's open-file record, so the build done through h
    // has to reposition this one too.
    cbthandle* other = cbtopen(dir.path("b.idx"), nullptr);
    ASSERT_NE(other, nullptr);
    // Keeps keys within the insertion limit: 64 - 28 = 36 for the smallest block, 40 for the other
    // two.
    const int maxkey = std::min(bs - 28, 40);
    Model m;
    // Some entries in the tree already, the rest given to the build.
    std::vector<cbtentry> given;
    const int n = cbttest::iterations(3000, 10);
    for (int i = 0; i < n; ++i) {
      cbtentry e = random_entry(rng, maxkey);
      // An entry with an equal key and the same data value would be refused with CBT_EEXISTS, so
      // it is dropped before it reaches the model, the tree or the build. The default comparator
      // serves here because the handles were opened with a null one.
      bool dup = false;
      for (const cbtentry& x : m.entries)
        if (x.data == e.data && cbtdefaultcmp(x.key.data(), static_cast<int>(x.key.size()), e.key.data(),
                                              static_cast<int>(e.key.size())) == 0)
          dup = true;
      if (dup) continue;
      m.entries.push_back(e);
      if (i % 10 == 0) {
        ASSERT_EQ(cbtinsert(h, e.key.data(), static_cast<int>(e.key.size()), e.data, 1), 1);
      } else {
        given.push_back(e);
      }
    }
    // Either match result will do: CBT_EXACT is 2 and CBT_INEXACT 3, while the failure and end
    // codes are negative.
    ASSERT_GE(cbtfind(other, "", 0, nullptr), CBT_EXACT);  // stands on the first entry
    ASSERT_EQ(cbtbuild(h, given), 1) << "seed " << seed << " block size " << bs;
    EXPECT_EQ(other->status, CBT_BEFORE_FIRST) << "every handle stands before the first entry";
    ASSERT_TRUE(TreeIsSound(h)) << "seed " << seed << " block size " << bs;
    ASSERT_TRUE(SameEntries(h, m)) << "seed " << seed << " block size " << bs;
    // Insertions and deletions go on working on the built tree, and it survives a reopen.
    for (int i = 0; i < n / 3; ++i) {
      // The key deleted comes from the model and may differ in letter case from the bytes in the
      // tree; the comparator still finds it.
      if (rng() % 2 && !m.entries.empty()) {
        const std::size_t k = rng() % m.entries.size();
        const cbtentry e = m.entries[k];
        ASSERT_EQ(cbtdelete(h, e.key.data(), static_cast<int>(e.key.size()), e.data), 1);
        m.entries.erase(m.entries.begin() + static_cast<long>(k));
      } else {
        cbtentry e = random_entry(rng, maxkey);
        // Random data values end at 49999, so values from 100000 up cannot collide and need no
        // search for duplicates.
        e.data = 100000 + i;  // never given before
        ASSERT_EQ(cbtinsert(h, e.key.data(), static_cast<int>(e.key.size()), e.data, 1), 1);
        m.entries.push_back(e);
      }
    }
    // Both handles must go before the reopen: only the last close on the file closes it, and the
    // new handle then reads what reached the disk.
    ASSERT_EQ(cbtclose(other), 1);
    ASSERT_EQ(cbtclose(h), 1);
    h = cbtopen(dir.path("b.idx"), nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(TreeIsSound(h)) << "seed " << seed << " block size " << bs;
    EXPECT_TRUE(SameEntries(h, m)) << "seed " << seed << " block size " << bs;
    ASSERT_EQ(cbtclose(h), 1);
  }
}

TEST(Build, FewerEntriesThanBeforeFreeTheOldBlocks) {
  cbttest::TempDir dir;
  cbttest::Layer layer(5, 512);
  cbthandle* h = cbtcreate(dir.path("b.idx"), nullptr, 64);
  ASSERT_NE(h, nullptr);
  Model m;
  // The key bytes alone come to 10 * 4 + 90 * 5 + 200 * 6 = 1690, which needs at least 27 blocks
  // of 64 bytes. Only the six entries 0, 50, ..., 250 go into the model and survive the deletions
  // below.
  for (int i = 0; i < 300; ++i) {
    const std::string k = "key" + std::to_string(i);
    ASSERT_EQ(cbtinsert(h, k.data(), static_cast<int>(k.size()), i, 0), 1);
    if (i % 50 == 0) m.entries.push_back(cbtentry{std::vector<unsigned char>(k.begin(), k.end()), i});
  }
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) continue;
    const std::string k = "key" + std::to_string(i);
    ASSERT_EQ(cbtdelete(h, k.data(), static_cast<int>(k.size()), i), 1);
  }
  const std::int32_t highest = h->file->header.highest;
  // With nothing given, the build lays out again just the entries the tree holds. Blocks past the
  // new tree are chained into the free list, and the highest block number stays the larger of old
  // and new.
  ASSERT_EQ(cbtbuild(h, {}), 1);
  EXPECT_EQ(h->file->header.highest, highest) << "the file never shrinks";
  EXPECT_TRUE(TreeIsSound(h));
  EXPECT_TRUE(SameEntries(h, m));
  cbtverifyresult v = cbtverify(h);
  // The 1 is the header block; every other block must be either a node or free.
  EXPECT_EQ(v.freeblocks + v.leaves + v.innernodes + 1, v.blocks);
  // With nothing at all the tree is empty and every block is free.
  for (const cbtentry& e : m.entries) ASSERT_EQ(cbtdelete(h, e.key.data(), static_cast<int>(e.key.size()), e.data), 1);
  // No entries means no leaf is made, so the root is 0 and the free list starts at block 1.
  ASSERT_EQ(cbtbuild(h, {}), 1);
  EXPECT_TRUE(TreeIsSound(h));
  EXPECT_EQ(h->file->header.root, 0);
  EXPECT_EQ(cbtfind(h, "", 0, nullptr), CBT_AFTER_LAST);
  ASSERT_EQ(cbtclose(h), 1);
}

TEST(Build, RefusesTwiceGivenEntriesAndPinnedBlocks) {
  cbttest::TempDir dir;
  cbttest::Layer layer(5, 512);
  cbthandle* h = cbtcreate(dir.path("b.idx"), nullptr, 512);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(cbtinsert(h, "a", 1, 1, 1), 1);
  // The default comparator ignores letter case, so these are one entry given twice. Sorting puts
  // them side by side, where the check finds them before the old blocks are given up.
  std::vector<cbtentry> twice = {{{'b'}, 2}, {{'B'}, 2}};
  EXPECT_EQ(cbtbuild(h, twice), -1);
  EXPECT_EQ(cbterrno, CBT_EEXISTS);
  EXPECT_EQ(cbtbuild(h, {{{'a'}, 1}}), -1) << "already in the tree";
  EXPECT_EQ(cbterrno, CBT_EEXISTS);
  // The pin makes the pool refuse to forget the file's blocks, which cbtbuild asks for before it
  // writes anything. It has to be released before the close, which a pinned block would make fail.
  unsigned char* pinned = cbtpool::get_block(h->file->blockfile, 1);
  EXPECT_EQ(cbtbuild(h, {{{'c'}, 3}}), -1);
  EXPECT_EQ(cbterrno, CBT_ERELEASE);
  cbtpool::release_unchanged(h->file->blockfile, pinned);
  EXPECT_TRUE(TreeIsSound(h));
  EXPECT_EQ(cbtfind(h, "a", 1, nullptr), CBT_EXACT) << "a refused build changes nothing";
  ASSERT_EQ(cbtclose(h), 1);
}

// Entries from a list, failing at the n-th when asked.
class ListSource : public cbtentrysource {
 public:
  // fail_at counts from 1, and 0 means never. With 2, the first call delivers an entry and the
  // second returns -1, leaving cbterrno alone.
  explicit ListSource(std::vector<cbtentry> v, std::size_t fail_at = 0) : v_(std::move(v)), fail_at_(fail_at) {}
  int next(const unsigned char** key, int* len, std::int32_t* data) override {
    if (fail_at_ != 0 && i_ + 1 == fail_at_) return -1;
    if (i_ == v_.size()) return 0;
    *key = v_[i_].key.data();
    *len = static_cast<int>(v_[i_].key.size());
    *data = v_[i_++].data;
    return 1;
  }

 private:
  std::vector<cbtentry> v_;
  std::size_t i_ = 0, fail_at_;
};

// Gives an empty vector when the file cannot be opened or read in full. Called after cbtclose,
// when the blocks and the header have been written.
std::vector<unsigned char> file_bytes(const std::string& path) {
  std::vector<unsigned char> out;
  std::unique_ptr<mv::File> f = mv::file_system().open(path, mv::OpenMode::read_only);
  if (f == nullptr) return out;
  out.resize(static_cast<std::size_t>(f->size()));
  if (f->read_at(0, out.data(), out.size()) != static_cast<long>(out.size())) out.clear();
  return out;
}

// Entries read in order from a source lay out the very file that cbtbuild lays out from them,
// merged with the entries the tree held.
TEST(Build, SortedEntriesFromASourceGiveTheSameFile) {
  const std::uint32_t seed = cbttest::clock_seed();
  std::mt19937 rng(seed);
  for (int bs : {64, 512}) {
    cbttest::TempDir dir;
    cbttest::Layer layer(6, 4096);
    std::vector<cbtentry> held, given;
    Model m;
    for (int i = 0; i < 2000; ++i) {
      cbtentry e = random_entry(rng, std::min(bs - 28, 12));
      // Unique data values make the order strict, so both ways see one and the same sequence. Of
      // the 2000 entries 250 are held and 1750 given.
      e.data = i;  // never twice
      (i % 8 == 0 ? held : given).push_back(e);
    }
    std::vector<unsigned char> files[2];
    for (int way = 0; way < 2; ++way) {
      const std::string path = dir.path(way == 0 ? "a.idx" : "b.idx");
      cbthandle* h = cbtcreate(path, nullptr, bs);
      ASSERT_NE(h, nullptr);
      for (const cbtentry& e : held) ASSERT_EQ(cbtinsert(h, e.key.data(), static_cast<int>(e.key.size()), e.data, 1), 1);
      if (way == 0) {
        ASSERT_EQ(cbtbuild(h, given), 1);
      } else {
        // Only the given entries go to the source, in the handle's order; cbtbuildsorted merges
        // the held ones in itself. The other way passes them unsorted, as cbtbuild sorts for
        // itself.
        m.entries = given;
        m.sort(h);
        ListSource src(m.entries);
        ASSERT_EQ(cbtbuildsorted(h, src), 1);
      }
      EXPECT_TRUE(TreeIsSound(h)) << "seed " << seed;
      ASSERT_EQ(cbtclose(h), 1);
      files[way] = file_bytes(path);
    }
    EXPECT_EQ(files[0], files[1]) << "seed " << seed << " block size " << bs;
  }
}

TEST(Build, ASourceOutOfOrderOrFailingFailsTheBuild) {
  cbttest::TempDir dir;
  cbttest::Layer layer(5, 512);
  cbthandle* h = cbtcreate(dir.path("b.idx"), nullptr, 512);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(cbtinsert(h, "b", 1, 1, 1), 1);
  const std::vector<cbtentry> cases[] = {
      {{{'c'}, 1}, {{'a'}, 1}},  // out of order
      {{{'c'}, 2}, {{'C'}, 2}},  // twice, by the comparator
      {{{'a'}, 1}, {{'B'}, 1}},  // already in the tree
  };
  // Each case starts from the same one-entry tree. The old tree is flushed before the build, and
  // new blocks wait in memory until 1 MiB has gathered or the layout finishes, so these early
  // failures leave the file as it was.
  for (const std::vector<cbtentry>& c : cases) {
    ListSource src(c);
    EXPECT_EQ(cbtbuildsorted(h, src), -1);
    EXPECT_EQ(cbterrno, CBT_EEXISTS);
  }
  // cbtbuildsorted does not clear cbterrno, so the code of the last case would otherwise still
  // stand here.
  cbterrno = CBT_ENONE;
  ListSource failing({{{'a'}, 1}, {{'c'}, 1}}, 2);
  EXPECT_EQ(cbtbuildsorted(h, failing), -1);
  EXPECT_EQ(cbterrno, CBT_ENONE) << "as the source left it";
  ListSource good({{{'a'}, 1}, {{'c'}, 1}});
  ASSERT_EQ(cbtbuildsorted(h, good), 1);
  EXPECT_TRUE(TreeIsSound(h));
  // The held "b" went between the given "a" and "c", and "B" finds it because letter case does not
  // count.
  EXPECT_EQ(cbtfind(h, "B", 1, nullptr), CBT_EXACT);
  ASSERT_EQ(cbtclose(h), 1);
}

}  // namespace
