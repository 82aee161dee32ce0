// The index file byte for byte: header, first leaf, root split, freeing and reuse; opening,
// sharing and closing; the error codes of the file operations.
#include <gtest/gtest.h>

#include <string>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"

namespace {

using cbttest::file_bytes;
using cbttest::le16;
using cbttest::le32;
using cbttest::TempDir;
using cbttest::TreeIsSound;
using cbttest::write_file;

// The header block as the tests read it from raw bytes, without decode_header, so the expected
// layout is stated here a second time and a change of the format must be made in both places.
struct Header {
  int blocksize;
  std::int32_t root, highest, first, last, freehead;
  int height, check;
};

// Fields are packed without padding: the 16-bit block size at 0, five 32-bit block numbers at 2 to
// 21, the height at 22 and the check word at 24, 26 bytes in all. The casts restore the sign of
// the stored values.
Header header_of(const std::vector<unsigned char>& f) {
  return Header{static_cast<std::int16_t>(le16(f, 0)),  static_cast<std::int32_t>(le32(f, 2)),
                static_cast<std::int32_t>(le32(f, 6)),  static_cast<std::int32_t>(le32(f, 10)),
                static_cast<std::int32_t>(le32(f, 14)), static_cast<std::int32_t>(le32(f, 18)),
                static_cast<std::int16_t>(le16(f, 22)), le16(f, 24)};
}

class IndexFileTest : public ::testing::Test {
 protected:
  // 512 is both the largest block size a test may ask for and the size that cbtcreate takes when
  // asked for 0.
  void SetUp() override { ASSERT_EQ(cbtinit(5, 512), 1); }
  // Runs before dir_ is destroyed, so a handle that a test leaves open is closed while its
  // directory still exists.
  void TearDown() override { cbtexit(); }
  TempDir dir_;
};

TEST_F(IndexFileTest, NewFileHeader) {
  const std::string path = dir_.path("a.idx");
  cbthandle* h = cbtcreate(path, nullptr, 0);
  ASSERT_NE(h, nullptr);
  const auto f = file_bytes(path);
  ASSERT_EQ(f.size(), 512u);
  const Header hd = header_of(f);
  EXPECT_EQ(hd.blocksize, 512);
  // The OR is 0 only when each of the six fields is 0: an empty tree has no root, no leaves and no
  // free list.
  EXPECT_EQ(hd.root | hd.highest | hd.first | hd.last | hd.freehead | hd.height, 0);
  // With every other field 0, the check word has the same value as the block size: 0x0200 is 512.
  EXPECT_EQ(hd.check, 0x0200);
  for (std::size_t i = 26; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ(cbtblocksize(path), 512);
  EXPECT_EQ(cbtclose(h), 1);
}

TEST_F(IndexFileTest, BlockSizeRule) {
  struct Case {
    int asked, got;
  };
  // Sizes below 37 are raised to 37, and from there up to the pool's 512 the size is kept. A new
  // file is exactly one block long, so its length shows the size chosen.
  for (const Case c :
       {Case{20, 37}, Case{1, 37}, Case{37, 37}, Case{38, 38}, Case{100, 100}, Case{512, 512}}) {
    const std::string path = dir_.path("b" + std::to_string(c.asked) + ".idx");
    cbthandle* h = cbtcreate(path, nullptr, c.asked);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(file_bytes(path).size(), static_cast<std::size_t>(c.got));
    EXPECT_EQ(cbtblocksize(path), c.got);
    EXPECT_EQ(cbtclose(h), 1);
  }
}

TEST_F(IndexFileTest, BlockSizeAboveThePoolFailsWithoutTouchingTheDisk) {
  const std::string path = dir_.path("big.idx");
  // One byte more than the pool's buffers hold. The size is refused before the file is created.
  EXPECT_EQ(cbtcreate(path, nullptr, 513), nullptr);
  EXPECT_EQ(cbterrno, CBT_EBLOCKSIZE);
  EXPECT_FALSE(mv::file_system().exists(path));
}

TEST_F(IndexFileTest, FirstInsertionMakesBlockOneTheLeafRoot) {
  const std::string path = dir_.path("a.idx");
  cbthandle* h = cbtcreate(path, nullptr, 0);
  ASSERT_EQ(cbtinsert(h, "hello", 5, 42, 0), 1);
  ASSERT_EQ(cbtclose(h), 1);
  const auto f = file_bytes(path);
  // Block 0 is the header and block 1 the leaf, 512 bytes each. The bytes are read after cbtclose
  // because the header image need not reach block 0 earlier.
  ASSERT_EQ(f.size(), 1024u);
  const Header hd = header_of(f);
  EXPECT_EQ(hd.root, 1);
  EXPECT_EQ(hd.first, 1);
  EXPECT_EQ(hd.last, 1);
  EXPECT_EQ(hd.height, 1);
  EXPECT_EQ(hd.highest, 1);
  EXPECT_EQ(hd.freehead, 0);
  // Leaf node: -1, no links, one slot, key at the end of the block.
  EXPECT_EQ(le32(f, 512 + 0), 0xFFFFFFFFu);
  EXPECT_EQ(le32(f, 512 + 4), 0u);
  EXPECT_EQ(le32(f, 512 + 8), 0u);
  EXPECT_EQ(le16(f, 512 + 12), 1);
  // Key offsets count from the start of the block, not of the file: 512 - 5 = 507, which is byte
  // 1019 of the file. The slot follows at 16 with key offset, key length and data value.
  EXPECT_EQ(le16(f, 512 + 14), 512 - 5);
  EXPECT_EQ(le16(f, 512 + 16), 512 - 5);
  EXPECT_EQ(le16(f, 512 + 18), 5);
  EXPECT_EQ(le32(f, 512 + 20), 42u);
  EXPECT_EQ(std::string(f.begin() + 1024 - 5, f.end()), "hello");
}

TEST_F(IndexFileTest, RootSplitHeader) {
  const std::string path = dir_.path("a.idx");
  cbthandle* h = cbtcreate(path, nullptr, 128);
  ASSERT_NE(h, nullptr);
  int n = 0;
  // The height is read from the record's header image, since block 0 on disk may lag behind it.
  // The keys all have seven characters, so they arrive in ascending order and each goes to the end
  // of the leaf.
  while (h->file->header.height < 2) {
    const std::string k = "key" + std::to_string(1000 + n);
    ASSERT_EQ(cbtinsert(h, k.data(), static_cast<int>(k.size()), n, 0), 1);
    ++n;
  }
  ASSERT_TRUE(TreeIsSound(h));
  ASSERT_EQ(cbtclose(h), 1);
  const auto f = file_bytes(path);
  const Header hd = header_of(f);
  EXPECT_EQ(hd.height, 2);
  EXPECT_EQ(hd.first, 1) << "the old root stays the first leaf";
  // Blocks are numbered from 0, so the count is highest + 1: the header, two leaves and the root
  // make 4 * 128 = 512 bytes.
  EXPECT_EQ(f.size(), static_cast<std::size_t>(hd.highest + 1) * 128);
  const std::size_t root = static_cast<std::size_t>(hd.root) * 128;
  EXPECT_EQ(le32(f, root), 1u) << "the new root's leftmost child is the old root";
  EXPECT_EQ(le16(f, root + 12), 1) << "one slot for the new leaf";
  // An inner slot has the leaf slot's 8 bytes and then its child's block number, hence 8 past the
  // 16-byte node header.
  EXPECT_EQ(le32(f, root + 16 + 8), static_cast<std::uint32_t>(hd.last));
  EXPECT_EQ(le32(f, 128 + 8), static_cast<std::uint32_t>(hd.last)) << "leaf chain";
}

TEST_F(IndexFileTest, DeletingTheOnlyEntryEmptiesTheTreeAndFreesTheLeaf) {
  const std::string path = dir_.path("a.idx");
  cbthandle* h = cbtcreate(path, nullptr, 0);
  ASSERT_EQ(cbtinsert(h, "x", 1, 1, 0), 1);
  ASSERT_EQ(cbtdelete(h, "x", 1, 1), 1);
  ASSERT_TRUE(TreeIsSound(h));
  // The flush brings the header and the freed block to disk while the handle stays open for the
  // insertion below.
  ASSERT_EQ(cbtflush(h), 1);
  auto f = file_bytes(path);
  ASSERT_EQ(f.size(), 1024u) << "the file keeps its length";
  Header hd = header_of(f);
  EXPECT_EQ(hd.root, 0);
  EXPECT_EQ(hd.first, 0);
  EXPECT_EQ(hd.last, 0);
  EXPECT_EQ(hd.height, 0);
  EXPECT_EQ(hd.freehead, 1);
  // The first word tells the kinds of block apart: -1 in a leaf, the leftmost child in an inner
  // node, 0 in a freed block.
  EXPECT_EQ(le32(f, 512), 0u) << "freed mark";
  EXPECT_EQ(le32(f, 512 + 4), 0u) << "end of the free list";
  // The freed block is taken again by the next allocation.
  ASSERT_EQ(cbtinsert(h, "y", 1, 2, 0), 1);
  ASSERT_EQ(cbtclose(h), 1);
  f = file_bytes(path);
  hd = header_of(f);
  EXPECT_EQ(f.size(), 1024u);
  EXPECT_EQ(hd.root, 1);
  EXPECT_EQ(hd.freehead, 0);
  EXPECT_EQ(hd.highest, 1);
}

TEST_F(IndexFileTest, FlippedHeaderBitIsRefused) {
  const std::string path = dir_.path("a.idx");
  cbthandle* h = cbtcreate(path, nullptr, 64);
  ASSERT_EQ(cbtinsert(h, "x", 1, 1, 0), 1);
  ASSERT_EQ(cbtclose(h), 1);
  const auto good = file_bytes(path);
  // Covers bytes 2 to 25, the check word itself included: 24 * 8 = 192 damaged files, each one bit
  // away from the good copy.
  for (int byte = 2; byte < 26; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      auto bad = good;
      bad[static_cast<std::size_t>(byte)] ^= static_cast<unsigned char>(1 << bit);
      write_file(path, bad);
      EXPECT_EQ(cbtopen(path, nullptr), nullptr) << byte << "." << bit;
      EXPECT_EQ(cbterrno, CBT_ECHECK);
      // Cleared so that the next check cannot pass on the code cbtopen left behind.
      cbterrno = 0;
      EXPECT_EQ(cbtblocksize(path), -1);
      EXPECT_EQ(cbterrno, CBT_ECHECK);
    }
  }
  EXPECT_EQ(cbtstate::state().files, nullptr) << "a failed open leaves no record";
  EXPECT_EQ(cbtstate::state().blockfiles, nullptr);
  write_file(path, good);
  h = cbtopen(path, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cbtclose(h), 1);
}

TEST_F(IndexFileTest, BlockSizeOfMissingAndShortFiles) {
  EXPECT_EQ(cbtblocksize(dir_.path("none.idx")), -1);
  EXPECT_EQ(cbterrno, CBT_EOPEN);
  // One byte short of the 26 header bytes, so the read fails before any check word can be
  // compared.
  write_file(dir_.path("short.idx"), std::vector<unsigned char>(25, 0));
  EXPECT_EQ(cbtblocksize(dir_.path("short.idx")), -1);
  EXPECT_EQ(cbterrno, CBT_EREAD);
  EXPECT_EQ(cbtopen(dir_.path("none.idx"), nullptr), nullptr);
  EXPECT_EQ(cbterrno, CBT_EOPEN);
}

TEST_F(IndexFileTest, HandlesOnOnePathShareOneRecord) {
  const std::string path = dir_.path("a.idx");
  cbthandle* a = cbtcreate(path, nullptr, 0);
  cbthandle* b = cbtopen(path, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->file, b->file);
  EXPECT_EQ(a->file->usecount, 2);
  ASSERT_EQ(cbtinsert(a, "k", 1, 9, 0), 1);
  std::int32_t d = 0;
  // The entry inserted through a is found through b without a flush, because both handles work on
  // the same record and pool blocks.
  EXPECT_EQ(cbtfind(b, "k", 1, &d), CBT_EXACT);
  EXPECT_EQ(d, 9);
  ASSERT_EQ(cbtclose(a), 1);
  EXPECT_EQ(b->file->usecount, 1);
  EXPECT_EQ(cbtnext(b, &d), CBT_AFTER_LAST) << "the file stays open for the other handle";
  ASSERT_EQ(cbtclose(b), 1);
  EXPECT_EQ(cbtstate::state().files, nullptr);
  EXPECT_EQ(cbtstate::state().blockfiles, nullptr);
  // Another spelling of the path is another record.
  cbthandle* c = cbtopen(path, nullptr);
  // Records are matched by the path as spelled, so this second name for the same file gets a
  // header image of its own.
  cbthandle* e = cbtopen(dir_.path("./a.idx"), nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(c->file, e->file);
  cbtclose(c);
  cbtclose(e);
}

TEST_F(IndexFileTest, CreatingAnOpenPathIsRefused) {
  const std::string path = dir_.path("a.idx");
  cbthandle* a = cbtcreate(path, nullptr, 0);
  ASSERT_EQ(cbtinsert(a, "k", 1, 9, 0), 1);
  EXPECT_EQ(cbtcreate(path, nullptr, 0), nullptr);
  EXPECT_EQ(cbterrno, CBT_ECREATE);
  std::int32_t d;
  EXPECT_EQ(cbtfind(a, "k", 1, &d), CBT_EXACT) << "the open file is untouched";
  EXPECT_EQ(cbtclose(a), 1);
}

TEST_F(IndexFileTest, UnknownHandleAndFile) {
  const std::string path = dir_.path("a.idx");
  cbthandle* a = cbtcreate(path, nullptr, 0);
  cbthandle* b = cbtopen(path, nullptr);
  ASSERT_EQ(cbtclose(b), 1);
  std::int32_t d;
  cbterrno = 0;
  EXPECT_EQ(cbtfind(b, "k", 1, &d), -1);
  EXPECT_EQ(cbterrno, CBT_ENOHANDLE);
  EXPECT_EQ(cbtinsert(nullptr, "k", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_ENOHANDLE);
  cbtfile* f = a->file;
  // The handle stays known but its file does not, which separates ENOFILE from ENOHANDLE. The
  // pointer is kept in f because cbtclose needs the record back.
  a->file = nullptr;
  for (int r : {cbtnext(a, &d), cbtprev(a, &d), cbtinsert(a, "k", 1, 1, 1), cbtdelete(a, "k", 1, 1),
                cbtmark(a), cbtflush(a)}) {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(cbterrno, CBT_ENOFILE);
  }
  a->file = f;
  EXPECT_EQ(cbtclose(a), 1);
}

TEST_F(IndexFileTest, NotInitialised) {
  cbtexit();
  EXPECT_EQ(cbtcreate(dir_.path("a.idx"), nullptr, 0), nullptr);
  EXPECT_EQ(cbterrno, CBT_EBLOCKSIZE) << "the buffer size 0 test comes first";
  EXPECT_EQ(cbtopen(dir_.path("a.idx"), nullptr), nullptr);
  EXPECT_EQ(cbterrno, CBT_ENOINIT);
  // Initialised again so that TearDown has a layer to shut down.
  ASSERT_EQ(cbtinit(5, 512), 1);
}

TEST_F(IndexFileTest, ExitClosesEveryHandleAndWritesTheFile) {
  const std::string path = dir_.path("a.idx");
  cbthandle* a = cbtcreate(path, nullptr, 0);
  // The result is dropped on purpose: cbtexit has to find and close this second handle by itself.
  cbtopen(path, nullptr);
  ASSERT_EQ(cbtinsert(a, "k", 1, 3, 0), 1);
  ASSERT_EQ(cbtexit(), 1);
  EXPECT_EQ(cbtstate::state().handles, nullptr);
  // Root 1 in block 0 shows that cbtexit wrote the header image, as no cbtclose or cbtflush was
  // called.
  EXPECT_EQ(header_of(file_bytes(path)).root, 1);
  ASSERT_EQ(cbtinit(5, 512), 1);
  a = cbtopen(path, nullptr);
  std::int32_t d;
  // The key was stored as "k"; with no comparison function given, the default one treats "K" as
  // equal.
  EXPECT_EQ(cbtfind(a, "K", 1, &d), CBT_EXACT);
  EXPECT_EQ(d, 3);
}

}  // namespace
