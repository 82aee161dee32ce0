// The verifier finds damage: each case breaks one promise of the file and expects the fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/index_file.h"

namespace {

using cbttest::file_bytes;
using cbttest::le16;
using cbttest::le32;
using cbttest::TempDir;
using cbttest::write_file;
using Bytes = std::vector<unsigned char>;

// Builds one sound index file of 64-byte blocks and keeps its bytes in memory; each damage case
// patches a copy, writes it over the file, reopens it and looks for a given text among the
// verifier's faults. The same handle is then used to step, find, insert and delete, so that damage
// is met by the ordinary operations too. A second test checks the counts of the unpatched file and
// that verifying leaves its bytes alone. The patches use fixed offsets, so they must follow the
// on-disk layout.
constexpr int kBs = 64;

void put32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<unsigned char>(v);
  b[off + 1] = static_cast<unsigned char>(v >> 8);
}
// Stores at offset 24 the XOR of the twelve 16-bit words at 0 to 22. Cases that edit the header
// call it last, so that the check word agrees again and the edited field itself has to be noticed.
void fix_check(Bytes& b) {
  std::uint16_t w = 0;
  for (int off = 0; off < 24; off += 2) w ^= le16(b, static_cast<std::size_t>(off));
  put16(b, 24, w);
}
std::size_t at(std::uint32_t block, int off = 0) {
  return block * kBs + static_cast<std::size_t>(off);
}

struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  const char* fault;  // a part of the expected message
};

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cbtinit(5, 512), 1);
    path_ = dir_.path("v.idx");
    cbthandle* h = cbtcreate(path_, nullptr, kBs);
    for (int i = 0; i < 60; ++i) {
      const std::string k = "k" + std::to_string(100 + i);
      ASSERT_EQ(cbtinsert(h, k.data(), static_cast<int>(k.size()), i, 1), 1);
    }
    // Removes k110 to k130, 21 neighbours in a row, so that whole leaves run empty and the free
    // list has a block for the cases below to patch.
    for (int i = 10; i < 31; ++i) {
      const std::string k = "k" + std::to_string(100 + i);
      ASSERT_EQ(cbtdelete(h, k.data(), static_cast<int>(k.size()), i), 1);
    }
    const cbtverifyresult v = cbtverify(h);
    ASSERT_TRUE(v.ok());
    // With two levels or more the root holds separators and there is more than one leaf, which
    // several patches rely on.
    ASSERT_GE(v.height, 2);
    ASSERT_GT(v.freeblocks, 0);
    ASSERT_EQ(cbtclose(h), 1);
    good_ = file_bytes(path_);
  }
  void TearDown() override { cbtexit(); }

  // These read the sound image, not the patched copy, so a case still finds its target block after
  // it has changed the header.
  std::uint32_t root() const { return le32(good_, 2); }
  std::uint32_t first() const { return le32(good_, 10); }
  std::uint32_t freehead() const { return le32(good_, 18); }

  TempDir dir_;
  std::string path_;
  Bytes good_;
};

TEST_F(VerifyTest, FindsEachKindOfDamage) {
  const Damage cases[] = {
      {"keys swapped in a leaf",
       [&](Bytes& b) {
         // The first two slots start at 16 and 24 and take 8 bytes each. The two loops together
         // exchange them whole, so every key keeps its value and only the order is wrong.
         const std::size_t s0 = at(first(), 16), s1 = at(first(), 24);
         for (int i = 4; i < 8; ++i) std::swap(b[s0 + i], b[s1 + i]);
         // same key bytes, data values out of order only if keys equal: swap offsets instead
         for (int i = 0; i < 4; ++i) std::swap(b[s0 + i], b[s1 + i]);
       },
       "out of order"},
      {"broken right link", [&](Bytes& b) { put32(b, at(first(), 8), first()); }, "right link"},
      {"slot count too large", [&](Bytes& b) { put16(b, at(first(), 12), 40); }, "overrun"},
      {"key outside the block", [&](Bytes& b) { put16(b, at(first(), 18), 60); }, "outside"},
      {"first leaf in the header",
       [&](Bytes& b) {
         put32(b, 10, le32(b, 14));
         fix_check(b);
       },
       "first leaf"},
      {"height in the header",
       [&](Bytes& b) {
         put16(b, 22, static_cast<std::uint16_t>(le16(b, 22) + 1));
         fix_check(b);
       },
       "height"},
      {"a block nobody knows",
       [&](Bytes& b) {
         // The file grows by one zeroed block and the count at offset 6 grows with it, so size and
         // count still agree and only the block's lack of an owner is left to find.
         b.resize(b.size() + kBs, 0);
         put32(b, 6, le32(b, 6) + 1);
         fix_check(b);
       },
       "neither in the tree nor on the free list"},
      {"free list into the tree",
       [&](Bytes& b) {
         put32(b, 18, first());
         fix_check(b);
       },
       "on the free list and in the tree"},
      {"freed block not marked", [&](Bytes& b) { put32(b, at(freehead()), 0xFFFFFFFFu); },
       "not marked free"},
      {"separator above its subtree",
       [&](Bytes& b) {
         const std::size_t slot = at(root(), 16);
         // The slot's first word is the key's offset within the block, so it is added to the start
         // of the root block.
         const std::size_t off = at(root(), le16(b, slot));
         b[off + 1] = '9';  // k1xx -> k9xx: above every entry of its child
       },
       "separator"},
      {"root outside the file",
       [&](Bytes& b) {
         put32(b, 2, 999);
         fix_check(b);
       },
       "outside the file"},
  };
  for (const Damage& c : cases) {
    Bytes b = good_;
    c.apply(b);
    write_file(path_, b);
    cbthandle* h = cbtopen(path_, nullptr);
    ASSERT_NE(h, nullptr) << c.name;
    const cbtverifyresult v = cbtverify(h);
    bool seen = false;
    std::string all;
    // One patch may cause several faults; the case passes when any of them contains the expected
    // text, and the full list is kept for the failure message.
    for (const std::string& f : v.faults) {
      all += f + "\n";
      if (f.find(c.fault) != std::string::npos) seen = true;
    }
    EXPECT_TRUE(seen) << c.name << ": expected \"" << c.fault << "\", got:\n" << all;
    // The operations meet the damage with a failure or a wrong answer, never a crash or a
    // walk outside a block.
    std::int32_t d;
    // The limit ends the walk where links form a ring, as in the case whose first leaf names
    // itself as its right neighbour. The sound file has 39 entries, so 200 steps are ample.
    for (int steps = 0; steps < 200 && cbtnext(h, &d) == 1; ++steps) {
    }
    for (int steps = 0; steps < 200 && cbtprev(h, &d) == 1; ++steps) {
    }
    cbtfind(h, "k130", 4, &d);
    cbtlast(h, &d);
    for (int i = 0; i < 20; ++i) {
      const std::string k = "k" + std::to_string(200 + i);
      cbtinsert(h, k.data(), static_cast<int>(k.size()), i, 1);
      cbtdelete(h, "k150", 4, 50);
    }
    cbtpool::flush_block_file(h->file->blockfile);
    cbtexit();
    ASSERT_EQ(cbtinit(5, 512), 1);
  }
}

TEST_F(VerifyTest, SoundFileHasNoFaultsAndCountsItsBlocks) {
  cbthandle* h = cbtopen(path_, nullptr);
  const cbtverifyresult v = cbtverify(h);
  EXPECT_TRUE(v.ok());
  EXPECT_EQ(v.entries, 60 - 21);
  EXPECT_EQ(v.blocks, static_cast<std::int64_t>(good_.size() / kBs));
  EXPECT_EQ(v.leaves + v.innernodes + v.freeblocks + 1, v.blocks);
  cbtclose(h);
  EXPECT_EQ(file_bytes(path_), good_) << "the verifier changes nothing";
  // The handle is already closed here, and must be answered with exactly one fault.
  const cbtverifyresult unknown = cbtverify(h);
  ASSERT_EQ(unknown.faults.size(), 1u);
  EXPECT_EQ(unknown.faults[0], "unknown handle");
}

}  // namespace
