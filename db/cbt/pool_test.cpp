// The layer's entry points and the buffer pool: sizes, pins, reuse order, write-back.
#include "db/cbt/pool.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"
#include "db/cbt/node.h"
#include "platform/fault_file.h"

namespace {

using cbttest::file_bytes;
using cbttest::TempDir;
using cbttest::write_file;

// The five cases pin the limits: a count of 0 gives 5 buffers and a count of 2 gives 4, while 4, 7
// and 64 are kept. Sizes 0, 10 and 25 become 512, while 37 and 1024 are kept.
TEST(Layer, InitSizesAndSecondInit) {
  struct Case {
    int count, size, want_count, want_size;
  };
  for (const Case c : {Case{0, 0, 5, 512}, Case{2, 10, 4, 512}, Case{4, 25, 4, 512},
                       Case{7, 1024, 7, 1024}, Case{64, 37, 64, 37}}) {
    ASSERT_EQ(cbtinit(c.count, c.size), 1);
    EXPECT_EQ(cbtnbufs(), c.want_count);
    EXPECT_EQ(cbtbufsize(), c.want_size);
    EXPECT_EQ(cbtpool::buffer_count(cbtstate::state().pool), c.want_count);
    // The layer is still up here, so the second init must be refused without disturbing it. The
    // cbtexit below has to succeed, or the next case could not init.
    EXPECT_EQ(cbtinit(5, 512), -1);
    EXPECT_EQ(cbterrno, CBT_EINIT);
    EXPECT_EQ(cbtexit(), 1);
  }
  EXPECT_EQ(cbtbufsize(), 0);
  EXPECT_EQ(cbtnbufs(), 0);
  EXPECT_EQ(cbtexit(), -1);
  EXPECT_EQ(cbterrno, CBT_ENOINIT);
  // The code left by the failed cbtexit is the same CBT_ENOINIT, so it is cleared before each
  // call. A return of 0 alone would not tell an error from "no buffers added".
  cbterrno = 0;
  EXPECT_EQ(cbtaddbufs(3), 0);
  EXPECT_EQ(cbterrno, CBT_ENOINIT);
  cbterrno = 0;
  EXPECT_EQ(cbtdelbufs(3), 0);
  EXPECT_EQ(cbterrno, CBT_ENOINIT);
}

TEST(Layer, AddAndRemoveBuffersKeepTheMinimum) {
  cbttest::Layer layer(5, 512);
  // Ten are asked for but the pool holds 5 and keeps 4, so one goes. The next request finds
  // nothing above the minimum and gets 0.
  EXPECT_EQ(cbtdelbufs(10), 1);
  EXPECT_EQ(cbtnbufs(), 4);
  EXPECT_EQ(cbtdelbufs(1), 0);
  EXPECT_EQ(cbtaddbufs(6), 6);
  EXPECT_EQ(cbtnbufs(), 10);
  EXPECT_EQ(cbtpool::buffer_count(cbtstate::state().pool), 10);
  EXPECT_EQ(cbtdelbufs(3), 3);
  EXPECT_EQ(cbtnbufs(), 7);
}

// Four buffers of 512 bytes serve a file of 64-byte blocks, so four distinct pinned blocks fill
// the pool, and four later fetches push out whatever was unpinned before. dir_ is destroyed after
// TearDown has run, so the directory still exists during cbtexit.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cbtinit(4, 512), 1);
    h_ = cbtcreate(dir_.path("p.idx"), nullptr, 64);
    ASSERT_NE(h_, nullptr);
    // Grow the file to 8 blocks so that there are blocks to fetch.
    for (int i = 1; i <= 7; ++i) {
      // The pin lives for one turn of the loop. Held longer, seven new blocks would not fit in
      // four buffers.
      cbtfilelayer::Pin pin;
      ASSERT_TRUE(cbtfilelayer::allocate_block(h_->file, &pin));
    }
    bf_ = h_->file->blockfile;
    pool_ = cbtstate::state().pool;
  }
  void TearDown() override { cbtexit(); }
  // Closes the file and opens it again through the file system in place now.
  void reopen() {
    ASSERT_EQ(cbtclose(h_), 1);
    h_ = cbtopen(dir_.path("p.idx"), nullptr);
    ASSERT_NE(h_, nullptr);
    // Closing ends the old block file, so bf_ must be taken again. The pool belongs to the layer
    // and outlives the file, so pool_ stays as it is.
    bf_ = h_->file->blockfile;
  }

  TempDir dir_;
  cbthandle* h_ = nullptr;
  cbtpool::BlockFile* bf_ = nullptr;
  cbtpool::Pool* pool_ = nullptr;
};

TEST_F(PoolTest, SameBlockTwiceIsOneBufferPinnedTwice) {
  unsigned char* a = cbtpool::get_block(bf_, 3);
  unsigned char* b = cbtpool::get_block(bf_, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // pinned counts buffers and not pins: two fetches of block 3 count once here, though they need
  // two releases.
  EXPECT_EQ(pool_->pinned, 1);
  // Three more blocks fill the other buffers; a fifth distinct block finds nothing to reuse.
  unsigned char* others[3];
  for (int i = 0; i < 3; ++i) others[i] = cbtpool::get_block(bf_, 4 + i);
  EXPECT_EQ(cbtpool::get_block(bf_, 7), nullptr);
  EXPECT_EQ(poolerrno, POOL_ENOBUF);
  EXPECT_EQ(cbtpool::release_unchanged(bf_, a), 1);
  EXPECT_EQ(cbtpool::get_block(bf_, 7), nullptr) << "block 3 is still pinned once";
  EXPECT_EQ(cbtpool::release_unchanged(bf_, b), 1);
  unsigned char* c = cbtpool::get_block(bf_, 7);
  EXPECT_EQ(c, a) << "the buffer of block 3 is the one reused";
  cbtpool::release_unchanged(bf_, c);
  for (unsigned char* o : others) cbtpool::release_unchanged(bf_, o);
  EXPECT_EQ(pool_->pinned, 0);
}

TEST_F(PoolTest, AllPinnedMakesTreeOperationsFail) {
  unsigned char* pinned[4];
  for (int i = 0; i < 4; ++i) pinned[i] = cbtpool::get_block(bf_, 1 + i);
  // With an empty tree the insert needs a new block for its first node, and blocks 1 to 4 hold all
  // the buffers.
  h_->file->header.root = 0;
  const std::string path = dir_.path("other.idx");
  // The tree operations see a full pool: 7 for a new block, 6 for a fetch.
  EXPECT_EQ(cbtinsert(h_, "k", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_ENOBUF);
  EXPECT_EQ(poolerrno, POOL_ENOBUF);
  // Block 6 is none of the pinned blocks 1 to 4, so the find has to fetch it as the root and fails
  // before it looks at any node. cbterrno then says only that the fetch failed; poolerrno gives
  // the reason.
  h_->file->header.root = 6;
  h_->file->header.height = 1;
  EXPECT_EQ(cbtfind(h_, "k", 1, nullptr), -1);
  EXPECT_EQ(cbterrno, CBT_EREAD);
  EXPECT_EQ(poolerrno, POOL_ENOBUF);
  EXPECT_EQ(h_->status, CBT_BEFORE_FIRST) << "the failed find leaves the handle where it was";
  for (unsigned char* p : pinned) cbtpool::release_unchanged(bf_, p);
  // The made-up root is taken out again, so that teardown closes a file whose header describes an
  // empty tree.
  h_->file->header.root = 0;
  h_->file->header.height = 0;
}

TEST_F(PoolTest, LeastRecentlyUsedIsReusedFirst) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride guard(fs);
  // A file keeps the file system it was opened through. Without the reopen, the transfers of bf_
  // would bypass fs and not be counted.
  ASSERT_NO_FATAL_FAILURE(reopen());
  for (int b : {1, 2, 3, 4}) cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, b));
  // From the least recent end the order was 1, 2, 3, 4 and is now 2, 3, 4, 1. Block 5 therefore
  // takes the buffer of 2, and the fetch of 1 costs no transfer.
  cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, 1));  // 1 is now the most recent
  fs.reset_count();
  cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, 5));  // evicts 2
  cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, 1));  // still there
  // The one transfer is the read of block 5. Block 2 was unchanged, so reusing its buffer writes
  // nothing.
  EXPECT_EQ(fs.transfers(), 1u);
  cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, 2));  // read again
  EXPECT_EQ(fs.transfers(), 2u);
  EXPECT_EQ(cbtclose(h_), 1);  // while the failing file layer still exists
}

TEST_F(PoolTest, ModifiedBlockReachesDiskOnlyWhenWrittenBack) {
  const std::string path = dir_.path("p.idx");
  // Reads the file itself, past the pool, at byte 5 x 64 + 20 = 340, and anew at each call, so it
  // shows what has been written so far.
  auto byte_on_disk = [&] { return file_bytes(path).at(5 * 64 + 20); };
  unsigned char* d = cbtpool::get_block(bf_, 5);
  d[20] = 0xAB;
  ASSERT_EQ(cbtpool::release_modified(bf_, d, false), 1);
  EXPECT_EQ(byte_on_disk(), 0) << "not written at release";
  ASSERT_EQ(cbtpool::flush_block_file(bf_), 1);
  EXPECT_EQ(byte_on_disk(), 0xAB) << "written by the flush";

  d = cbtpool::get_block(bf_, 6);
  d[20] = 0xCD;
  ASSERT_EQ(cbtpool::release_modified(bf_, d, false), 1);
  // Four other blocks need all four buffers, so block 6 must give up its own and is written back
  // first.
  for (int b : {1, 2, 3, 4}) cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, b));
  EXPECT_EQ(file_bytes(path).at(6 * 64 + 20), 0xCD) << "written when its buffer was reused";

  d = cbtpool::get_block(bf_, 7);
  d[20] = 0xEF;
  ASSERT_EQ(cbtpool::release_modified(bf_, d, true), 1);
  EXPECT_EQ(file_bytes(path).at(7 * 64 + 20), 0xEF) << "written at once";
}

TEST_F(PoolTest, FlushWritesTheChangedBlocksAndTheHeaderOnlyWhenChanged) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride guard(fs);
  ASSERT_NO_FATAL_FAILURE(reopen());
  fs.reset_count();
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(fs.transfers(), 0u) << "nothing changed: nothing written";
  // Blocks 6 and 2 are not neighbours, so they cannot share a write and the flush makes exactly
  // two transfers.
  for (int b : {6, 2}) {
    unsigned char* d = cbtpool::get_block(bf_, b);
    d[30] = static_cast<unsigned char>(b);
    ASSERT_EQ(cbtpool::release_modified(bf_, d, false), 1);
  }
  fs.reset_count();
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(fs.transfers(), 2u) << "the two changed blocks, not the header";
  EXPECT_EQ(file_bytes(dir_.path("p.idx")).at(6 * 64 + 30), 6);
  EXPECT_EQ(file_bytes(dir_.path("p.idx")).at(2 * 64 + 30), 2);
  ASSERT_EQ(cbtinsert(h_, "k", 1, 1, 1), 1);  // root, leaves and height change
  ASSERT_EQ(cbtflush(h_), 1);
  fs.reset_count();
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(fs.transfers(), 0u);
  ASSERT_EQ(cbtclose(h_), 1);
  cbtheader on_disk;
  std::vector<unsigned char> bytes = file_bytes(dir_.path("p.idx"));
  ASSERT_TRUE(cbtfilelayer::decode_header(bytes.data(), &on_disk));
  EXPECT_EQ(on_disk.height, 1);
  // A tree of one entry is a single leaf, which is root and first leaf at once, at height 1.
  EXPECT_EQ(on_disk.root, on_disk.firstleaf);
  EXPECT_NE(on_disk.root, 0);
  h_ = cbtopen(dir_.path("p.idx"), nullptr);
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(cbtfind(h_, "k", 1, nullptr), CBT_EXACT);
  EXPECT_EQ(cbtclose(h_), 1);  // while the file layer of the override still exists
}

TEST_F(PoolTest, FlushWritesEachRunOfConsecutiveChangedBlocksInOneTransfer) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride guard(fs);
  ASSERT_NO_FATAL_FAILURE(reopen());
  // The mark tells the rounds apart on the disk: block 7 holds 7 after change(0) and 107 after
  // change(100). The blocks are changed out of order, so the flush has to sort them to find the
  // runs.
  auto change = [&](int mark) {
    for (int b : {4, 2, 7, 3}) {  // runs 2..4 and 7
      unsigned char* d = cbtpool::get_block(bf_, b);
      d[30] = static_cast<unsigned char>(b + mark);
      ASSERT_EQ(cbtpool::release_modified(bf_, d, false), 1);
    }
  };
  auto on_disk = [&](int mark) {
    const std::vector<unsigned char> bytes = file_bytes(dir_.path("p.idx"));
    for (int b : {2, 3, 4, 7}) EXPECT_EQ(bytes.at(b * 64 + 30), b + mark) << "block " << b;
    // Block 5 lies between the two runs and was not changed, so a write that bridged the gap or
    // ran too far could show here.
    EXPECT_EQ(bytes.at(5 * 64 + 30), 0);
  };
  change(0);
  fs.record(true);
  fs.reset_count();
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(fs.transfers(), 2u) << "four changed blocks in two runs: two writes, not four";
  ASSERT_EQ(fs.writes().size(), 2u);
  // Run 2..4 starts at byte 128 and is 192 bytes long; block 7 starts at byte 448 and is 64 bytes
  // long.
  EXPECT_EQ(fs.writes()[0].offset, 2u * 64);
  EXPECT_EQ(fs.writes()[0].bytes.size(), 3u * 64);
  EXPECT_EQ(fs.writes()[1].offset, 7u * 64);
  EXPECT_EQ(fs.writes()[1].bytes.size(), 64u);
  fs.record(false);
  on_disk(0);

  // A run whose write fails stays changed as a whole and goes down with the next flush.
  change(100);
  fs.reset_count();
  // Runs go down in block order, so the first transfer after the reset is the one for blocks 2..4.
  fs.fail_at(1, false);
  EXPECT_EQ(cbtflush(h_), -1);
  fs.clear_faults();
  const std::vector<unsigned char> bytes = file_bytes(dir_.path("p.idx"));
  for (int b : {2, 3, 4})
    EXPECT_EQ(bytes.at(b * 64 + 30), b) << "block " << b << " of the failed run";
  EXPECT_EQ(bytes.at(7 * 64 + 30), 107) << "the run after the failed one still goes down";
  fs.reset_count();
  ASSERT_EQ(cbtflush(h_), 1);
  EXPECT_EQ(fs.transfers(), 1u) << "the failed run again, in one write";
  on_disk(100);
  ASSERT_EQ(cbtclose(h_), 1);
  h_ = nullptr;
}

TEST_F(PoolTest, NodeIsCheckedAgainEachTimeItIsReadFromTheDisk) {
  // Block 5 becomes an empty leaf on the disk.
  unsigned char* d = cbtpool::get_block(bf_, 5);
  cbtnode::init_node(cbtnode::Node{d, 64}, cbtformat::kLeafMark, 0, 0, 0);
  ASSERT_EQ(cbtpool::release_modified(bf_, d, true), 1);
  {
    // The inner scope ends this pin before the fetches below. While pinned, block 5 could not be
    // pushed out, and the damage on the disk would go unseen.
    cbtfilelayer::Pin pin;
    EXPECT_TRUE(pin.get(h_->file, 5));
  }
  for (int b : {1, 2, 3, 4}) cbtpool::release_unchanged(bf_, cbtpool::get_block(bf_, b));
  // Damaged on the disk while out of the pool: its key area starts past the block end.
  std::vector<unsigned char> bytes = file_bytes(dir_.path("p.idx"));
  bytes[5 * 64 + cbtformat::kNodeKeyStart] = 200;
  write_file(dir_.path("p.idx"), bytes);
  cbtfilelayer::Pin pin;
  EXPECT_FALSE(pin.get(h_->file, 5));
  EXPECT_EQ(cbterrno, CBT_ENOCHILD);
  // A failed check must give its pin back, or each damaged node met would cost the pool a buffer.
  EXPECT_EQ(pool_->pinned, 0);
}

TEST(PoolOpen, BlockSizeAboveTheBufferSizeIsRefused) {
  TempDir dir;
  cbttest::Layer layer(5, 512);
  const std::string path = dir.path("big.idx");
  std::vector<unsigned char> bytes(1024 * 2, 0);
  // The block size is stored low byte first: 0x00, 0x04 is 0x0400 = 1024, twice the 512-byte
  // buffers.
  bytes[0] = 0x00;
  bytes[1] = 0x04;  // 1024
  write_file(path, bytes);
  EXPECT_EQ(cbtpool::open_block_file(path, cbtstate::state().pool), nullptr);
  EXPECT_EQ(poolerrno, POOL_EBLOCKSIZE);
  EXPECT_EQ(cbtopen(path, nullptr), nullptr);
  EXPECT_EQ(cbterrno, CBT_EBLOCKSIZE);
  EXPECT_EQ(cbtstate::state().blockfiles, nullptr) << "the file is closed again";
  EXPECT_EQ(cbtstate::state().files, nullptr);
  EXPECT_EQ(cbtstate::state().handles, nullptr);
}

// The block index keeps every key it holds findable through growth and removals, also where
// keys of one home crowd together (blocks of two files, numbers far apart and close).
TEST(BlockTable, AgreesWithAMapThroughPutsAndRemovals) {
  cbtpool::BlockTable<int> table;
  std::map<std::uint64_t, int> model;
  std::mt19937 rng(5);
  for (int step = 0; step < 200000; ++step) {
    // Keys have the file number in the upper half and the block in the lower: 3 files of 700
    // blocks give 2100 possible keys. Over 200000 steps keys are therefore put again while present
    // and erased while absent. The fixed seed makes a failing step repeatable.
    const std::uint64_t key = (static_cast<std::uint64_t>(1 + rng() % 3) << 32) | (rng() % 700);
    if (rng() % 3 == 0) {
      table.erase(key);
      model.erase(key);
    } else {
      table.put(key, step);
      model[key] = step;
    }
    if (step % 1000 == 0) {
      // The size covers the keys of all three files, while the lookups below go through the blocks
      // of file 2 alone, including those the model does not hold.
      ASSERT_EQ(table.size(), model.size());
      for (std::uint64_t b = 0; b < 700; ++b) {
        const std::uint64_t k = (std::uint64_t{2} << 32) | b;
        const int* v = table.find(k);
        const auto m = model.find(k);
        ASSERT_EQ(v != nullptr, m != model.end()) << "step " << step << " block " << b;
        if (v != nullptr) {
          ASSERT_EQ(*v, m->second);
        }
      }
    }
  }
}

}  // namespace
