// Failing reads and writes: every operation answers 1 or -1 with a block error code, nothing
// crashes or loops, every write is one whole block (or the 2-byte block size at creation),
// and a file damaged by a failure is reported, not trusted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db/cbt/cbt_testutil.h"
#include "db/cbt/layer_state.h"
#include "platform/fault_file.h"

namespace {

using cbttest::TempDir;
using cbttest::TreeIsSound;

// After its 16-byte node header a 64-byte block has 48 bytes left. A leaf slot takes 8 bytes and
// the workload's shortest keys 4, so a leaf holds at most four of its entries and 120 keys spread
// over many blocks.
constexpr int kBlock = 64;

// Codes for a wrong call, such as CBT_ENOHANDLE or CBT_ENOINIT, are left out: a failed transfer
// must not make a valid handle look invalid.
bool allowed_failure(int code) {
  static const std::set<int> codes{
      CBT_ECREATE, CBT_EOPEN,  CBT_EREAD,    CBT_ENOBUF, CBT_EWRITE,   CBT_ERELEASE, CBT_EFLUSH,
      CBT_ECLOSE,  CBT_ECHECK, CBT_ENOCHILD, CBT_ESLOT,  CBT_ENOENTRY, CBT_EEXISTS,  CBT_EEMPTY};
  return codes.count(code) == 1;
}

// A fixed workload; every failure must carry an allowed code. Returns the number of failures.
int workload(const std::string& path) {
  int failures = 0;
  // Only -1 counts as a failure. cbterrno has to be read here, before the next operation replaces
  // it.
  auto check = [&](int r) {
    if (r == -1) {
      ++failures;
      EXPECT_TRUE(allowed_failure(cbterrno)) << "cbterrno " << cbterrno;
    }
  };
  cbthandle* h = cbtcreate(path, nullptr, kBlock);
  if (h == nullptr) {
    EXPECT_TRUE(allowed_failure(cbterrno)) << cbterrno;
    return 1;
  }
  for (int i = 0; i < 120; ++i) {
    // 37 and 120 share no factor, so each number from 0 to 119 comes up exactly once, but
    // scattered: 0, 37, 74, 111, 28 and so on.
    const std::string k = "key" + std::to_string(i * 37 % 120);
    check(cbtinsert(h, k.data(), static_cast<int>(k.size()), i, 1));
  }
  std::int32_t d;
  check(cbtfind(h, "key5", 4, &d));
  for (int i = 0; i < 120; i += 3) {
    const std::string k = "key" + std::to_string(i * 37 % 120);
    const int r = cbtdelete(h, k.data(), static_cast<int>(k.size()), i);
    // An insert that failed earlier leaves its entry missing. That failure was already counted, so
    // CBT_ENOENTRY is not counted again.
    if (r == -1 && cbterrno != CBT_ENOENTRY) check(r);
  }
  // i runs 1, 10, 19, ..., never a multiple of 3, so these entries were not touched by the deletes
  // above. For i = 1, key37 becomes new1.
  for (int i = 1; i < 120; i += 9) {
    const std::string k = "key" + std::to_string(i * 37 % 120);
    const std::string n = "new" + std::to_string(i);
    check(cbtreplace(h, k.data(), static_cast<int>(k.size()), i, n.data(),
                     static_cast<int>(n.size()), i, 1));
  }
  // The limit is well above the number of entries left, so it only matters when damaged links lead
  // the walk in a circle.
  for (int steps = 0; steps < 400 && cbtnext(h, &d) == 1; ++steps) {
  }
  check(cbtflush(h));
  if (cbtclose(h) != 1) {
    ++failures;
    EXPECT_TRUE(allowed_failure(cbterrno)) << cbterrno;
  }
  return failures;
}

// Opens what a failed run left and walks it: a clean refusal or a verdict, never a crash.
void inspect(const std::string& path) {
  cbthandle* h = cbtopen(path, nullptr);
  if (h == nullptr) return;
  // The verdict is taken before anything else touches the tree. The walk and the find run on a
  // damaged tree too, but only a sound one is written to.
  const cbtverifyresult v = cbtverify(h);
  std::int32_t d;
  for (int steps = 0; steps < 1000 && cbtnext(h, &d) == 1; ++steps) {
  }
  cbtfind(h, "key7", 4, &d);
  if (v.ok()) {
    cbtinsert(h, "later", 5, 1, 1);
    EXPECT_TRUE(TreeIsSound(h));
  }
  cbtclose(h);
}

// A run without faults counts the transfers and keeps the resulting file. The workload is then
// repeated with transfer n failing, and each file left behind is inspected through a new pool.
TEST(Faults, EveryTransferFailingOnceOrForGood) {
  TempDir dir;
  const std::string path = dir.path("f.idx");
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride guard(fs);
  std::uint64_t total;
  std::vector<unsigned char> clean;
  {
    ASSERT_EQ(cbtinit(4, 512), 1);
    fs.record(true);
    fs.reset_count();
    ASSERT_EQ(workload(path), 0);
    total = fs.transfers();
    ASSERT_EQ(cbtexit(), 1);
    clean = cbttest::file_bytes(path);
    for (const mv::RecordedWrite& w : fs.writes()) {
      if (w.truncate) continue;
      if (w.offset == 0 && w.bytes.size() == 2) continue;  // the block size of a new file
      ASSERT_EQ(w.offset % kBlock, 0u);
      ASSERT_EQ(w.bytes.size(), static_cast<std::size_t>(kBlock));
    }
    fs.record(false);
    fs.clear_writes();
  }
  ASSERT_GT(total, 100u);
  const std::uint64_t stride = static_cast<std::uint64_t>(cbttest::iterations(3, 1));
  for (bool for_good : {false, true}) {
    // Transfers 1 to 150 are each tried, later ones in steps of stride: with a stride of 3, n goes
    // 149, 150, 153, 156.
    for (std::uint64_t n = 1; n <= total; n += (n < 150 ? 1 : stride)) {
      ASSERT_EQ(cbtinit(4, 512), 1);
      fs.reset_count();
      fs.fail_at(n, for_good);
      const int failures = workload(path);
      // The result is not asserted, because a handle that the workload could not close may fail
      // again here.
      cbtexit();
      if (failures == 0) {
        // A failed write-back during a buffer's reuse is not fatal: the block stays modified
        // and is written later. Then nothing may be lost.
        EXPECT_EQ(cbttest::file_bytes(path), clean) << "no failure reported, yet the file differs";
      }
      fs.clear_faults();
      ASSERT_EQ(cbtinit(4, 512), 1);
      inspect(path);
      ASSERT_EQ(cbtexit(), 1);
      // Stopping at the first bad n ties the reported errors to one transfer.
      if (HasFailure()) {
        ADD_FAILURE() << "transfer " << n << (for_good ? " and all later ones" : "") << " failing";
        return;
      }
    }
  }
}

class FaultCase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cbtinit(5, 512), 1);
    h_ = cbtcreate(dir_.path("f.idx"), nullptr, 0);
    for (int i = 0; i < 100; ++i) {
      const std::string k = "entry" + std::to_string(i);
      ASSERT_EQ(cbtinsert(h_, k.data(), static_cast<int>(k.size()), i, 1), 1);
    }
    ASSERT_EQ(cbtclose(h_), 1);
    guard_ = std::make_unique<mv::FileSystemOverride>(fs_);
    h_ = cbtopen(dir_.path("f.idx"), nullptr);
    ASSERT_NE(h_, nullptr);
  }
  // Faults go first so that cbtexit can still write. The override goes last, because closing the
  // files still needs it.
  void TearDown() override {
    fs_.clear_faults();
    cbtexit();
    guard_.reset();
  }

  TempDir dir_;
  mv::FaultFileSystem fs_{mv::posix_file_system()};
  std::unique_ptr<mv::FileSystemOverride> guard_;
  cbthandle* h_ = nullptr;
};

TEST_F(FaultCase, ReadFailureDuringFindLeavesTheHandle) {
  std::int32_t d;
  ASSERT_EQ(cbtfind(h_, "entry5", 6, &d), CBT_EXACT);
  const std::int32_t block = h_->block;
  const int slot = h_->slot;
  // Push the path out of the pool with the blocks of another file, then fail the next read.
  cbthandle* g = cbtcreate(dir_.path("g.idx"), nullptr, 40);
  // Equal keys are told apart by their data value, so all 40 go in. A 40-byte leaf has 24 bytes
  // for two slots and the shared key byte, but not for three slots, which makes at least 20
  // leaves.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(cbtinsert(g, "k", 1, i, 1), 1);
  while (cbtnext(g, &d) == 1) {
  }
  fs_.reset_count();
  fs_.fail_at(1, true);
  EXPECT_EQ(cbtfind(h_, "entry9", 6, &d), -1);
  EXPECT_EQ(cbterrno, CBT_EREAD);
  // The handle must still stand on entry5, where the last successful find left it.
  EXPECT_EQ(h_->block, block);
  EXPECT_EQ(h_->slot, slot);
  fs_.clear_faults();
  EXPECT_EQ(cbtfind(h_, "entry9", 6, &d), CBT_EXACT);
}

TEST_F(FaultCase, FailedFlushKeepsTheHandleOpen) {
  ASSERT_EQ(cbtinsert(h_, "zz", 2, 1, 1), 1);
  fs_.reset_count();
  fs_.fail_at(1, true);
  EXPECT_EQ(cbtclose(h_), -1);
  EXPECT_EQ(cbterrno, CBT_EFLUSH);
  std::int32_t d;
  // Every transfer still fails at this point, so the find can succeed only from blocks held in the
  // pool.
  EXPECT_EQ(cbtfind(h_, "zz", 2, &d), CBT_EXACT) << "still open and usable";
  fs_.clear_faults();
  EXPECT_EQ(cbtclose(h_), 1);
  h_ = cbtopen(dir_.path("f.idx"), nullptr);
  ASSERT_NE(h_, nullptr);
  EXPECT_TRUE(TreeIsSound(h_));
  EXPECT_EQ(cbtfind(h_, "zz", 2, &d), CBT_EXACT);
}

TEST_F(FaultCase, FailedAppendIsAWriteError) {
  cbthandle* e = cbtcreate(dir_.path("e.idx"), nullptr, 0);
  ASSERT_NE(e, nullptr);
  fs_.reset_count();
  fs_.fail_at(1, false);
  EXPECT_EQ(cbtinsert(e, "a", 1, 1, 1), -1);
  EXPECT_EQ(cbterrno, CBT_EWRITE);
  EXPECT_EQ(e->file->header.highest, 0)
      << "the header does not claim the block that was not written";
  // The fault struck once, so the retry can append block 1 as if nothing had happened.
  EXPECT_EQ(cbtinsert(e, "a", 1, 1, 1), 1);
  EXPECT_TRUE(TreeIsSound(e));
}

TEST_F(FaultCase, FailedHeaderReadAtOpen) {
  ASSERT_EQ(cbtclose(h_), 1);
  fs_.reset_count();
  fs_.fail_at(1, false);  // the 2-byte block size read
  EXPECT_EQ(cbtopen(dir_.path("f.idx"), nullptr), nullptr);
  EXPECT_EQ(cbterrno, CBT_EOPEN);
  fs_.reset_count();
  fs_.fail_at(2, false);  // block 0
  EXPECT_EQ(cbtopen(dir_.path("f.idx"), nullptr), nullptr);
  EXPECT_EQ(cbterrno, CBT_EREAD);
  // Both refused opens must have taken back the record and the block file they made; the close at
  // the start removed the fixture's own.
  EXPECT_EQ(cbtstate::state().files, nullptr);
  EXPECT_EQ(cbtstate::state().blockfiles, nullptr);
}

}  // namespace
