/*
 * Tests the file layer on real files in a temporary directory, first through the POSIX file system
 * and then through a fault layer wrapped around it. The fault layer is checked both for failing a
 * chosen transfer and for recording writes. File counters are shared by the whole process, so the
 * test compares them with a copy taken beforehand.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/fault_file.h"

namespace mv {
namespace {

// Gives each test a new directory, so short names such as "a" cannot meet files left by another
// test.
class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/mvfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FileLayerTest, PositionedTransfersAndSize) {
  FileSystem& fs = posix_file_system();
  EXPECT_EQ(fs.open(path("none"), OpenMode::read_write), nullptr);
  EXPECT_EQ(errno, ENOENT);

  auto f = fs.open(path("a"), OpenMode::create);
  ASSERT_NE(f, nullptr);
  const FileCounters before = file_counters();
  ASSERT_EQ(f->write_at(10, "hello", 5), 5);
  // Five bytes written at offset 10 end at 15; bytes 0 to 9 were never written.
  EXPECT_EQ(f->size(), 15);
  char buf[8] = {};
  EXPECT_EQ(f->read_at(10, buf, 8), 5);  // short only at the end of the file
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(f->read_at(0, buf, 2), 2);
  EXPECT_EQ(buf[0], 0);  // the hole reads as zeros
  EXPECT_EQ(file_counters().writes - before.writes, 1u);
  EXPECT_EQ(file_counters().reads - before.reads, 2u);
  EXPECT_EQ(f->truncate(3), 0);
  EXPECT_EQ(f->size(), 3);
  // Closes the file before its name is renamed and removed.
  f.reset();

  EXPECT_TRUE(fs.exists(path("a")));
  EXPECT_FALSE(fs.exists(dir_));  // a directory is not a file
  EXPECT_EQ(fs.open(dir_, OpenMode::read_only), nullptr);
  EXPECT_EQ(fs.rename(path("a"), path("b")), 0);
  EXPECT_FALSE(fs.exists(path("a")));
  EXPECT_EQ(fs.remove(path("b")), 0);
  EXPECT_EQ(fs.remove(path("b")), -1);
}

TEST_F(FileLayerTest, FaultLayerFailsTheNthTransferOnceOrForGood) {
  struct Case {
    bool for_good;
    int expect_ok[5];  // 1 where transfer i (from 1) succeeds
  };
  // Both rows fail transfer 3. The first recovers for transfers 4 and 5, the second goes on
  // failing.
  const Case cases[] = {{false, {1, 1, 0, 1, 1}}, {true, {1, 1, 0, 0, 0}}};
  for (const Case& c : cases) {
    FaultFileSystem ffs(posix_file_system());
    // Declared after ffs, so it is destroyed first and the global pointer never refers to a dead
    // object.
    FileSystemOverride use(ffs);
    auto f = file_system().open(path("f"), OpenMode::create);
    ASSERT_NE(f, nullptr);
    ffs.fail_at(3, c.for_good);
    for (int i = 0; i < 5; ++i) {
      // Reads and writes alternate to show that they share one count: the failing third transfer
      // (i = 2) is a write. The zero-byte read still counts as a transfer.
      long r = (i % 2) ? f->read_at(0, nullptr, 0) : f->write_at(0, "x", 1);
      EXPECT_EQ(r >= 0, c.expect_ok[i] == 1) << "transfer " << i + 1;
      if (r < 0) {
        EXPECT_EQ(errno, EIO);
      }
    }
    EXPECT_TRUE(ffs.failed());
    // Without this the final write would still fail in the for-good case.
    ffs.clear_faults();
    EXPECT_EQ(f->write_at(0, "y", 1), 1);
  }
  EXPECT_EQ(&file_system(), &posix_file_system());  // the override ended with its guard
}

TEST_F(FileLayerTest, FaultLayerRecordsWritesInOrder) {
  FaultFileSystem ffs(posix_file_system());
  ffs.record(true);
  auto f = ffs.open(path("r"), OpenMode::create);
  ASSERT_NE(f, nullptr);
  f->write_at(4, "ab", 2);
  f->write_at(0, "c", 1);
  f->truncate(2);
  const auto& w = ffs.writes();
  ASSERT_EQ(w.size(), 4u);  // the create's truncate, two writes, a truncate
  EXPECT_TRUE(w[0].truncate);
  EXPECT_EQ(w[1].offset, 4u);
  EXPECT_EQ(std::string(w[1].bytes.begin(), w[1].bytes.end()), "ab");
  EXPECT_EQ(w[2].path, path("r"));
  EXPECT_TRUE(w[3].truncate);
  EXPECT_EQ(w[3].offset, 2u);
}

}  // namespace
}  // namespace mv
