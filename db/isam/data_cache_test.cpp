// The data file's read cache: every read gives what the file holds, whatever was written,
// cut or failed before; a short read misses at most one read of the file; writes reach the
// file at once as they were made.
#include "db/isam/data_cache.h"

#include <random>

#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

class CacheTest : public isamtest::DriveTest {};

TEST_F(CacheTest, ReadsGiveWhatTheFileHoldsThroughWritesCutsAndFailures) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  const std::string path = host("c.bin");
  std::unique_ptr<mv::File> cached = isam::cached_file(fs.open(path, mv::OpenMode::create), 64, 4);
  std::unique_ptr<mv::File> plain = mv::posix_file_system().open(path, mv::OpenMode::read_only);
  ASSERT_TRUE(cached && plain);
  std::vector<unsigned char> model;
  std::mt19937 rng(4242);
  for (int i = 0; i < isamtest::iterations(20000, 10); ++i) {
    const std::uint64_t off = rng() % 700;
    const std::size_t n = rng() % 150;
    const int k = static_cast<int>(rng() % 20);
    if (k < 9) {
      std::vector<unsigned char> a(n + 1, 0xEE), b(n + 1, 0xEE);
      const long got = cached->read_at(off, a.data(), n);
      const long want = plain->read_at(off, b.data(), n);
      ASSERT_EQ(got, want) << "read " << n << " at " << off << " (step " << i << ")";
      ASSERT_EQ(a, b) << "read " << n << " at " << off << " (step " << i << ")";
    } else if (k < 18) {
      std::vector<unsigned char> w(n);
      for (auto& c : w) c = static_cast<unsigned char>(rng());
      // Now and then the write fails (after writing part of it, as a full disk would not: the
      // fault layer writes nothing), and the pages it touched must not keep what it said.
      const bool fails = k == 17;
      if (fails) fs.fail_at(fs.transfers() + 1, false);
      const long r = cached->write_at(off, w.data(), n);
      fs.clear_faults();
      if (fails) {
        ASSERT_EQ(r, -1);
      } else {
        ASSERT_EQ(r, static_cast<long>(n));
      }
    } else {
      ASSERT_EQ(cached->truncate(rng() % 600), 0);
    }
  }
}

TEST_F(CacheTest, AShortReadIsAtMostOneReadOfTheFile) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  const std::string path = host("c.bin");
  {
    std::unique_ptr<mv::File> f = fs.open(path, mv::OpenMode::create);
    std::vector<unsigned char> bytes(4096, 7);
    ASSERT_EQ(f->write_at(0, bytes.data(), bytes.size()), 4096);
  }
  std::unique_ptr<mv::File> f = isam::cached_file(fs.open(path, mv::OpenMode::read_write), 512, 5);
  unsigned char buf[600];
  fs.reset_count();
  ASSERT_EQ(f->read_at(600, buf, 2), 2);  // a length word
  ASSERT_EQ(f->read_at(602, buf, 100), 100);  // the record behind it, in the same page
  EXPECT_EQ(fs.transfers(), 1u);
  ASSERT_EQ(f->read_at(1500, buf, 100), 100);  // over the end of two pages, neither held
  EXPECT_EQ(fs.transfers(), 2u);
  ASSERT_EQ(f->read_at(100, buf, 600), 600);  // longer than a page: to the file as it is
  EXPECT_EQ(fs.transfers(), 3u);
  const unsigned char w[3] = {1, 2, 3};
  ASSERT_EQ(f->write_at(601, w, 3), 3);  // written through at once
  EXPECT_EQ(fs.transfers(), 4u);
  ASSERT_EQ(f->read_at(600, buf, 5), 5);
  EXPECT_EQ(fs.transfers(), 4u) << "the page took the write";
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[3], 3);
  EXPECT_EQ(buf[4], 7);
  EXPECT_EQ(read_file("c.bin")[602], 2);
}

}  // namespace
