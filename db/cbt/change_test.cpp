// Insertion, deletion and replacement: duplicate rules, key sharing, the key length limit, the
// balanced split, the merge threshold, the root growing and shrinking, handles carried by moved
// entries, and a pool size that never changes the file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"
#include "db/cbt/node.h"
#include "platform/fault_file.h"

namespace {

using cbtfilelayer::Pin;
using cbtnode::Entry;
using cbtnode::Node;
using cbttest::file_bytes;
using cbttest::TempDir;
using cbttest::TreeIsSound;

// Each test starts with an empty tree in c.idx and a pool of five buffers. Some tests restart the
// layer and point h_ at another file; TearDown then shuts down whichever layer is running, before
// dir_ is destroyed and its files go.
class ChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cbtinit(5, 512), 1);
    h_ = cbtcreate(dir_.path("c.idx"), nullptr, 0);
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override { cbtexit(); }

  int put(const std::string& k, std::int32_t d, int dups = 1) {
    return cbtinsert(h_, k.data(), static_cast<int>(k.size()), d, dups);
  }
  int del(const std::string& k, std::int32_t d) {
    return cbtdelete(h_, k.data(), static_cast<int>(k.size()), d);
  }

  // A copy of block b.
  std::vector<unsigned char> block(std::int32_t b) {
    // The bytes are copied out, so the result is a snapshot that later changes to the tree don't
    // touch.
    Pin pin;
    EXPECT_TRUE(pin.get(h_->file, b));
    return std::vector<unsigned char>(pin.data(), pin.data() + h_->file->header.blocksize);
  }
  // The Node only points into bytes, so the vector must outlive it and must not be resized
  // meanwhile.
  Node node(std::vector<unsigned char>& bytes) {
    return Node{bytes.data(), h_->file->header.blocksize};
  }

  // Writes a tree by hand: a root at block 1 with the leaves given, each a list of entries.
  void build_two_level(const std::vector<std::vector<Entry>>& leaves) {
    cbtfile* f = h_->file;
    std::vector<std::int32_t> blocks;
    Pin root;
    ASSERT_TRUE(cbtfilelayer::allocate_block(f, &root));
    // All leaves get their block numbers before any is written, because each leaf stores the
    // number of its right neighbour as well as its left. Only the root and one leaf are pinned at
    // a time, so the number of leaves is not bound by the pool.
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      Pin p;
      ASSERT_TRUE(cbtfilelayer::allocate_block(f, &p));
      blocks.push_back(p.block());
    }
    std::vector<Entry> seps;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      Pin p;
      ASSERT_TRUE(p.get(f, blocks[i]));
      Node n = cbtnode::view(p, f);
      cbtnode::init_node(n, cbtformat::kLeafMark, i == 0 ? 0 : blocks[i - 1],
                         i + 1 < blocks.size() ? blocks[i + 1] : 0, 0);
      cbtnode::write_entries(n, leaves[i]);
      p.modified();
      // A separator is a copy of the first entry of the leaf it leads to. The first leaf has none:
      // the root reaches it through its leftmost child, so n leaves give n - 1 separators.
      if (i > 0) {
        Entry s = leaves[i][0];
        s.child = blocks[i];
        seps.push_back(s);
      }
    }
    Node r = cbtnode::view(root, f);
    cbtnode::init_node(r, blocks[0], 0, 0, 0);
    cbtnode::write_entries(r, seps);
    root.modified();
    // The blocks were filled without an insertion, so the header has to be told about the root,
    // both ends of the leaf chain and the height.
    f->header.root = root.block();
    f->header.firstleaf = blocks.front();
    f->header.lastleaf = blocks.back();
    f->header.height = 2;
  }

  static Entry entry(const std::string& k, std::int32_t d) {
    Entry e;
    e.key.assign(k.begin(), k.end());
    e.data = d;
    return e;
  }

  TempDir dir_;
  cbthandle* h_ = nullptr;
};

TEST_F(ChangeTest, ExistingEntryAndDuplicateKeys) {
  ASSERT_EQ(put("k", 1, 0), 1);
  // An entry is its key together with its data. The same pair is refused whatever dups says; dups
  // only decides whether an equal key may come with other data, as K with 2 does below. The
  // comparator takes K and k as equal.
  for (int dups : {0, 1}) {
    EXPECT_EQ(put("k", 1, dups), -1);
    EXPECT_EQ(cbterrno, CBT_EEXISTS);
  }
  EXPECT_EQ(put("K", 2, 0), -1);
  EXPECT_EQ(cbterrno, CBT_EDUPKEY);
  EXPECT_EQ(put("K", 2, 1), 1);
  EXPECT_TRUE(TreeIsSound(h_));
}

TEST_F(ChangeTest, EqualKeysShareTheirBytes) {
  ASSERT_EQ(put("abc", 1), 1);
  auto before = block(h_->file->header.root);
  // Key bytes fill the block from its end downwards, so keystart drops when a key is stored and
  // stays put when a new entry shares existing bytes.
  const int ks = node(before).keystart();
  ASSERT_EQ(put("ABC", 2), 1);
  auto after = block(h_->file->header.root);
  EXPECT_EQ(node(after).keystart(), ks) << "no new key bytes";
  // cbtfindexact takes the wanted data through d, so this finds the entry put in as ABC. It reads
  // back as abc because it uses the bytes of the first entry.
  std::int32_t d = 2;
  ASSERT_EQ(cbtfindexact(h_, "abc", 3, &d), CBT_EXACT);
  char k[8];
  ASSERT_EQ(cbtkey(h_, k, 8), 1);
  EXPECT_STREQ(k, "abc");
  // There is no new search after this deletion: the handle stays on the entry with data 2 while
  // the slot before it goes away.
  ASSERT_EQ(del("abc", 1), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  ASSERT_EQ(cbtkey(h_, k, 8), 1);
  EXPECT_STREQ(k, "abc") << "the bytes stay for the entry that shared them";
}

TEST_F(ChangeTest, EmptyKeyNextToOthersSharesNothing) {
  ASSERT_EQ(put("", 1), 1);
  ASSERT_EQ(put("abc", 2), 1);
  ASSERT_EQ(put("", 3), 1);
  ASSERT_EQ(put("abd", 4), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  ASSERT_EQ(del("abc", 2), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  ASSERT_EQ(del("abd", 4), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  auto b = block(h_->file->header.root);
  EXPECT_EQ(node(b).keystart(), 512) << "only empty keys are left";
  // Many empty and short keys in small blocks split and merge without looping.
  cbthandle* s = cbtcreate(dir_.path("small.idx"), nullptr, 37);
  for (int i = 0; i < 300; ++i) {
    // Every third key is empty and the others are 1, 2, 4, 5, 7 or 8 bytes long, all within the
    // limit of 9 for blocks of 37 bytes. The data i keeps entries with equal keys apart, so the
    // deletions below can rebuild each pair from i alone.
    const std::string k = i % 3 == 0 ? "" : std::string(static_cast<std::size_t>(i % 9), 'a');
    ASSERT_EQ(cbtinsert(s, k.data(), static_cast<int>(k.size()), i, 1), 1) << i;
    ASSERT_TRUE(TreeIsSound(s)) << i;
  }
  for (int i = 0; i < 300; i += 2) {
    const std::string k = i % 3 == 0 ? "" : std::string(static_cast<std::size_t>(i % 9), 'a');
    ASSERT_EQ(cbtdelete(s, k.data(), static_cast<int>(k.size()), i), 1) << i;
    ASSERT_TRUE(TreeIsSound(s)) << i;
  }
}

TEST_F(ChangeTest, KeyLengthLimit) {
  struct Case {
    int blocksize, limit;
  };
  // The limit is the block size less 28: 16 bytes of node header and 12 for a slot in an inner
  // node. A separator with the longest key then just fills a block, as in 16 + 12 + 484 = 512.
  for (const Case c : {Case{512, 484}, Case{100, 72}, Case{37, 9}}) {
    cbthandle* h = cbtcreate(dir_.path("k" + std::to_string(c.blocksize)), nullptr, c.blocksize);
    const std::string ok(static_cast<std::size_t>(c.limit), 'x');
    const std::string big(static_cast<std::size_t>(c.limit + 1), 'x');
    // 99 is a marker that must survive both refusals, and the successful insertions between them
    // as well.
    cbterrno = 99;
    EXPECT_EQ(cbtinsert(h, big.data(), c.limit + 1, 1, 1), -1);
    EXPECT_EQ(cbterrno, 99) << "refused without a code";
    // A key this long leaves no room for a second slot, even one that shares its bytes. In a block
    // of 512 the first entry takes 16 + 8 + 484 = 508, so each entry needs a leaf of its own.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(cbtinsert(h, ok.data(), c.limit, i, 1), 1);
    std::string other(ok);
    other[0] = 'y';
    ASSERT_EQ(cbtinsert(h, other.data(), c.limit, 0, 1), 1);
    EXPECT_EQ(cbtreplace(h, ok.data(), c.limit, 0, big.data(), c.limit + 1, 1, 1), -1);
    EXPECT_EQ(cbterrno, 99);
    EXPECT_TRUE(TreeIsSound(h));
  }
}

TEST_F(ChangeTest, FullLeafSplitsByBytes) {
  // A leaf root (no neighbours to relieve it) of 17 entries of 28 bytes is full.
  for (int i = 0; i < 17; ++i) ASSERT_EQ(put("key-" + std::to_string(10000000000000000 + i), i), 1);
  ASSERT_EQ(h_->file->header.height, 1);
  // The new key sorts after the other seventeen and no longer fits into the 496 usable bytes, so
  // the root leaf must split and a new root goes above the two halves.
  ASSERT_EQ(put("key-" + std::to_string(10000000000000099), 99), 1);
  ASSERT_EQ(h_->file->header.height, 2);
  ASSERT_TRUE(TreeIsSound(h_));
  auto l = block(h_->file->header.firstleaf);
  auto r = block(h_->file->header.lastleaf);
  const Node ln = node(l), rn = node(r);
  const int lu = cbtnode::used(ln, 0, ln.count() - 1), ru = cbtnode::used(rn, 0, rn.count() - 1);
  // The split goes by bytes, and it can only cut between entries, so the halves may differ by up
  // to one entry.
  EXPECT_LE(std::abs(lu - ru), 28) << lu << " vs " << ru;
  EXPECT_EQ(rn.data(rn.count() - 1), 99) << "the new entry is in the new right leaf";
  EXPECT_EQ(h_->file->header.lastleaf, ln.right()) << "the header's last leaf follows the split";
}

// A leaf is low when its use is below 3 * (512 - 16) / 4 = 372 bytes, and a merge must also end
// below 372. An entry costs 8 bytes plus its key, so the first case has 3 * 57 = 171 on the left
// and 4 * 46 = 184 on the right. In the last case the right leaf keeps 8 * 40 + 36 + 16 = 372,
// which is not low, so no merge is tried.
TEST_F(ChangeTest, MergeThreshold) {
  struct Case {
    std::vector<int> a_keys;  // key lengths of the left leaf
    std::vector<int> b_keys;  // key lengths of the right leaf after the deletion
    bool merged;
  };
  const Case cases[] = {
      {{49, 49, 49}, {38, 38, 38, 38}, true},              // 171 + 184 + 16 = 371
      {{49, 49, 50}, {38, 38, 38, 38}, false},             // 372
      {{1}, {32, 32, 32, 32, 32, 32, 32, 32, 28}, false},  // the right leaf keeps 372 bytes
  };
  int run = 0;
  for (const Case& c : cases) {
    cbtexit();
    ASSERT_EQ(cbtinit(5, 512), 1);
    h_ = cbtcreate(dir_.path("m" + std::to_string(run++)), nullptr, 0);
    std::vector<Entry> a, b;
    // A key of exactly len bytes: a letter, its number, then padding.
    auto key = [](char letter, std::size_t i, int len) {
      std::string k = letter + std::to_string(i);
      // resize also cuts: with len 1 the key a0 becomes a.
      k.resize(static_cast<std::size_t>(len), 'x');
      return k;
    };
    for (std::size_t i = 0; i < c.a_keys.size(); ++i)
      a.push_back(entry(key('a', i, c.a_keys[i]), 0));
    for (std::size_t i = 0; i < c.b_keys.size(); ++i)
      b.push_back(entry(key('b', i, c.b_keys[i]), 0));
    // This key sorts behind the other b keys, and deleting it leaves exactly the lengths listed in
    // the case.
    b.push_back(entry("bz-deleted", 0));
    build_two_level({a, b});
    ASSERT_TRUE(TreeIsSound(h_));
    ASSERT_EQ(del("bz-deleted", 0), 1);
    ASSERT_TRUE(TreeIsSound(h_));
    const cbtverifyresult v = cbtverify(h_);
    EXPECT_EQ(v.leaves, c.merged ? 1 : 2) << "case " << run;
    if (c.merged) {
      EXPECT_EQ(h_->file->header.height, 1) << "the root with one child gives way to it";
      EXPECT_EQ(v.freeblocks, 2) << "the merged leaf and the old root";
    }
  }
}

TEST_F(ChangeTest, MergeCarriesHandles) {
  build_two_level(
      {{entry("a1", 1), entry("a2", 2)}, {entry("b1", 3), entry("b2", 4), entry("b3", 5)}});
  cbthandle* o = cbtopen(dir_.path("c.idx"), nullptr);
  std::int32_t d = 5;
  ASSERT_EQ(cbtfindexact(o, "b3", 2, &d), CBT_EXACT);
  ASSERT_EQ(cbtmark(o), 1);
  // With b1 gone, b3 moves from slot 2 to slot 1 of the right leaf. The merge then appends that
  // leaf to the two entries of the left one, so b3 ends at 2 + 1 = 3.
  ASSERT_EQ(del("b1", 3), 1);
  EXPECT_EQ(cbtverify(h_).leaves, 1);
  EXPECT_EQ(o->block, h_->file->header.firstleaf);
  EXPECT_EQ(o->slot, 3) << "entry j of the right leaf becomes m + j";
  EXPECT_EQ(cbtcurrent(o, &d), 1);
  EXPECT_EQ(d, 5);
  // Stepping off the last entry makes cbtrestore depend on the mark, which was set before the
  // merge and so must have been carried along too.
  ASSERT_EQ(cbtnext(o, &d), CBT_AFTER_LAST);
  EXPECT_EQ(cbtrestore(o, &d), 1);
  EXPECT_EQ(d, 5);
  EXPECT_TRUE(TreeIsSound(h_));
}

TEST_F(ChangeTest, MoveToTheLeftCarriesHandles) {
  // The right leaf is full and is the last child: a new entry in it moves its first entries
  // to the left leaf, and handles on them go with them.
  std::vector<Entry> b;
  for (int i = 0; i < 17; ++i)
    b.push_back(entry("b" + std::to_string(10000000000000000 + i) + "xxx", i));
  build_two_level({{entry("a", 100)}, b});
  ASSERT_TRUE(TreeIsSound(h_));
  cbthandle* first = cbtopen(dir_.path("c.idx"), nullptr);
  cbthandle* second = cbtopen(dir_.path("c.idx"), nullptr);
  std::int32_t d = 0;
  ASSERT_EQ(cbtfindexact(first, b[0].key.data(), static_cast<int>(b[0].key.size()), &d), CBT_EXACT);
  d = 1;
  ASSERT_EQ(cbtfindexact(second, b[1].key.data(), static_cast<int>(b[1].key.size()), &d),
            CBT_EXACT);
  const std::int32_t right = h_->file->header.lastleaf;
  // This key sorts right after entry 5 and so belongs in the full right leaf. As the last child,
  // that leaf has only its left neighbour to give entries to.
  ASSERT_EQ(put("b" + std::to_string(10000000000000005) + "xxy", 50), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  EXPECT_EQ(h_->file->header.height, 2) << "relieved by the neighbour, not split";
  EXPECT_EQ(first->block, h_->file->header.firstleaf) << "moved with its entry";
  EXPECT_EQ(cbtcurrent(first, &d), 1);
  EXPECT_EQ(d, 0);
  // Entry 1 may end up in either leaf, so only the entry under the handle is checked, not its
  // block.
  EXPECT_EQ(cbtcurrent(second, &d), 1);
  EXPECT_EQ(d, 1);
  (void)right;
}

TEST_F(ChangeTest, RootGrowsAndShrinks) {
  std::vector<std::string> keys;
  // 7919 and 400 have no common factor, so the 400 keys are all different but come in scattered
  // order: 100000, 100319, 100238 and so on.
  for (int i = 0; i < 400; ++i) keys.push_back("entry-" + std::to_string(100000 + i * 7919 % 400));
  int height = 1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(put(keys[i], static_cast<std::int32_t>(i)), 1);
    ASSERT_GE(h_->file->header.height, height);
    height = h_->file->header.height;
  }
  EXPECT_GE(height, 2);
  ASSERT_TRUE(TreeIsSound(h_));
  // Deletion follows insertion order, which is scattered in key order, so leaves all over the tree
  // run low, merge and empty. The height may only fall on the way.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(del(keys[i], static_cast<std::int32_t>(i)), 1);
    ASSERT_LE(h_->file->header.height, height);
    height = h_->file->header.height;
    ASSERT_TRUE(TreeIsSound(h_)) << i;
  }
  EXPECT_EQ(h_->file->header.root, 0);
  const cbtverifyresult v = cbtverify(h_);
  EXPECT_EQ(v.freeblocks, v.blocks - 1) << "every block went back to the free list";
}

TEST_F(ChangeTest, InnerRootWithoutChildrenEmptiesTheTree) {
  // Root (inner, only its leftmost child) -> inner (only its leftmost child) -> one leaf.
  cbtfile* f = h_->file;
  Pin a, b, c;
  ASSERT_TRUE(cbtfilelayer::allocate_block(f, &a));
  ASSERT_TRUE(cbtfilelayer::allocate_block(f, &b));
  ASSERT_TRUE(cbtfilelayer::allocate_block(f, &c));
  cbtnode::init_node(cbtnode::view(a, f), b.block(), 0, 0, 0);
  cbtnode::init_node(cbtnode::view(b, f), c.block(), 0, 0, 0);
  Node leaf = cbtnode::view(c, f);
  cbtnode::init_node(leaf, cbtformat::kLeafMark, 0, 0, 0);
  cbtnode::write_entries(leaf, {entry("only", 1)});
  a.modified();
  b.modified();
  c.modified();
  f->header.root = a.block();
  f->header.firstleaf = f->header.lastleaf = c.block();
  f->header.height = 3;
  // The pins would otherwise hold three of the five buffers while the tree is verified and
  // changed.
  a.release();
  b.release();
  c.release();
  ASSERT_TRUE(TreeIsSound(h_));
  // Freeing the only leaf takes the leftmost child from the node above, which is then freed
  // itself. The root loses its only child in the same way, and shrink_root frees it and clears the
  // header, which makes three free blocks.
  ASSERT_EQ(del("only", 1), 1);
  ASSERT_TRUE(TreeIsSound(h_));
  EXPECT_EQ(f->header.root, 0);
  EXPECT_EQ(f->header.height, 0);
  EXPECT_EQ(cbtverify(h_).freeblocks, 3);
  // An emptied tree must accept entries again, starting with a new root.
  ASSERT_EQ(put("again", 2), 1);
  ASSERT_TRUE(TreeIsSound(h_));
}

TEST_F(ChangeTest, DeleteErrors) {
  EXPECT_EQ(del("k", 3), -1);
  EXPECT_EQ(cbterrno, CBT_EEMPTY);
  ASSERT_EQ(put("k", 3), 1);
  // The key exists but with other data, which counts as no entry.
  EXPECT_EQ(del("k", 5), -1);
  EXPECT_EQ(cbterrno, CBT_ENOENTRY);
  EXPECT_EQ(del("j", 3), -1);
  EXPECT_EQ(cbterrno, CBT_ENOENTRY);
  EXPECT_EQ(del("K", 3), 1) << "found by the comparator";
}

TEST_F(ChangeTest, ReplaceCases) {
  ASSERT_EQ(put("k", 1), 1);
  ASSERT_EQ(put("m", 1), 1);
  // Equal entries: nothing is read.
  {
    mv::FaultFileSystem fs(mv::posix_file_system());
    // Flushing first leaves no changed block waiting to be written, so a transfer counted below
    // could only come from the replacement itself.
    ASSERT_EQ(cbtflush(h_), 1);
    const auto pool_before = cbtstate::state().pool->transfers;
    EXPECT_EQ(cbtreplace(h_, "K", 1, 1, "k", 1, 1, 0), 1);
    EXPECT_EQ(cbtstate::state().pool->transfers, pool_before);
  }
  // The new entry k with 2 falls between k with 1 and m with 1, so the leaf of the old entry
  // decides. Its place is slot 1, and the equal key in slot 0 is refused although that very entry
  // is to be replaced.
  EXPECT_EQ(cbtreplace(h_, "k", 1, 1, "k", 1, 2, 0), -1);
  EXPECT_EQ(cbterrno, CBT_EDUPKEY) << "the old entry is still in place";
  EXPECT_EQ(cbtreplace(h_, "k", 1, 1, "m", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_EEXISTS);
  auto before = file_bytes(dir_.path("c.idx"));
  // The new entry is tested first and passes, as y is not in the tree; only then does the missing
  // old entry cause the failure.
  EXPECT_EQ(cbtreplace(h_, "x", 1, 1, "y", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_ENOENTRY);
  EXPECT_EQ(cbtstate::state().pool->pinned, 0);
  // This flush would write out any block the refused calls had changed, so equal bytes show that
  // they changed none.
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(file_bytes(dir_.path("c.idx")), before);
  EXPECT_EQ(cbtreplace(h_, "k", 1, 1, "k", 1, 2, 1), 1);
  std::int32_t d = 0;
  EXPECT_EQ(cbtfind(h_, "k", 1, &d), CBT_EXACT);
  EXPECT_EQ(d, 2);
  cbthandle* e = cbtcreate(dir_.path("empty.idx"), nullptr, 0);
  // Locating the new entry fails with CBT_EEMPTY here, and cbtreplace turns that code into
  // CBT_EEXISTS.
  EXPECT_EQ(cbtreplace(e, "a", 1, 1, "b", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_EEXISTS) << "also on an empty tree";
}

TEST_F(ChangeTest, ReplaceAcrossLeavesWithTheSmallestPool) {
  cbtexit();
  ASSERT_EQ(cbtinit(4, 512), 1);
  h_ = cbtcreate(dir_.path("r.idx"), nullptr, 64);
  std::mt19937 rng(5);
  std::vector<int> in;
  for (int i = 0; i < 300; ++i) {
    const std::string k = "r" + std::to_string(i);
    ASSERT_EQ(put(k, i), 1);
    in.push_back(i);
  }
  for (int round = 0; round < 600; ++round) {
    const std::size_t j = rng() % in.size();
    // Targets start at 1000 and are used once, so they never meet an existing key and every
    // replacement must succeed with duplicates forbidden. in holds the number of each entry, which
    // is both its key and its data.
    const int to = 1000 + round;
    const std::string from = "r" + std::to_string(in[j]);
    const std::string dest = "r" + std::to_string(to);
    ASSERT_EQ(cbtreplace(h_, from.data(), static_cast<int>(from.size()), in[j], dest.data(),
                         static_cast<int>(dest.size()), to, 0),
              1)
        << round << " errno " << cbterrno;
    in[j] = to;
    // With four buffers, a pin left behind by one round would soon starve the later ones.
    ASSERT_EQ(cbtstate::state().pool->pinned, 0);
    ASSERT_TRUE(TreeIsSound(h_)) << round;
  }
  EXPECT_LE(cbtstate::state().pool->most_pinned, kCbtMostPinned);
}

TEST(PoolSize, NeverChangesTheFile) {
  std::vector<std::vector<unsigned char>> files;
  for (int buffers : {4, 5, 64}) {
    TempDir dir;
    ASSERT_EQ(cbtinit(buffers, 512), 1);
    cbthandle* h = cbtcreate(dir.path("p.idx"), nullptr, 48);
    // The same seed gives every pool size the same sequence of operations, so only the pool can
    // make the files differ.
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
      // Twelve lengths of three letters with 50 data values make 1800 possible entries. Over 3000
      // steps some insertions hit an existing entry and some deletions find none; the results are
      // ignored because each run meets the same refusals.
      const std::string k(1 + rng() % 12, static_cast<char>('a' + rng() % 3));
      const auto d = static_cast<std::int32_t>(rng() % 50);
      if (rng() % 3 == 0)
        cbtdelete(h, k.data(), static_cast<int>(k.size()), d);
      else
        cbtinsert(h, k.data(), static_cast<int>(k.size()), d, 1);
    }
    ASSERT_TRUE(TreeIsSound(h));
    ASSERT_EQ(cbtclose(h), 1);
    // The bytes are read after the handle is closed and before dir goes out of scope and removes
    // the file.
    files.push_back(file_bytes(dir.path("p.idx")));
    ASSERT_EQ(cbtexit(), 1);
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
}

}  // namespace
