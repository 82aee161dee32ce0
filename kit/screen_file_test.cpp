/*
 * Checks the screen files at byte level and under injected write faults. The fixture fills the
 * screen with a known pattern, the tests save it, and the bytes are read back with a plain
 * ifstream, so the layout is judged apart from the code that wrote it. Fault tests put a failing
 * file system in place of the real one.
 */
#include "kit/screen_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/critical_error.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/screen.h"

namespace mv::kit {
namespace {

class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/mv-screenfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/calscrn.cal";
    // Cell (1, 1) gets character 81 and attribute 2; characters wrap at 256, so (3, 16) gets 0.
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        screen().put(r, c, static_cast<std::uint8_t>(r * 80 + c), static_cast<std::uint8_t>(r + c));
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(ScreenFileTest, CharacterThenAttributeInReadingOrder) {
  std::vector<Cell> before = screen().save();
  ASSERT_TRUE(save_screen_file(path_));
  std::ifstream in(path_, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 4000u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2 * 81], static_cast<unsigned char>(81));  // row 1, column 1
  EXPECT_EQ(bytes[2 * 81 + 1], 2);
  // Wipes the pattern, so the final match can only come from the file.
  screen().clear(0x07);
  ASSERT_TRUE(restore_screen_file(path_));
  EXPECT_EQ(screen().save(), before);
}

TEST_F(ScreenFileTest, FailuresLeaveNothingBehind) {
  // A failed write removes the file; a missing or cut file leaves the screen as it is.
  {
    FaultFileSystem faults(posix_file_system());
    FileSystemOverride use(faults);
    faults.fail_at(1, true);
    EXPECT_FALSE(save_screen_file(path_));
  }
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
  std::vector<Cell> before = screen().save();
  EXPECT_FALSE(restore_screen_file(path_));
  { std::ofstream(path_, std::ios::binary) << std::string(3999, 'x'); }
  // One byte short of 4000: the size check refuses it before reading.
  EXPECT_FALSE(restore_screen_file(path_));
  EXPECT_EQ(screen().save(), before);
}

TEST_F(ScreenFileTest, RegionHasItsBoundsThenItsCells) {
  ASSERT_TRUE(save_screen_region(path_, 1, 0, 24, 78));
  std::ifstream in(path_, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Rows 1 to 24 and columns 0 to 78 make 24 * 79 cells, 3796 bytes with the bounds.
  ASSERT_EQ(bytes.size(), 4u + 2 * 24 * 79);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
            (std::vector<unsigned char>{1, 0, 24, 78}));
  EXPECT_EQ(bytes[4], static_cast<unsigned char>(80));  // row 1, column 0
  EXPECT_EQ(bytes[5], 1);
  EXPECT_EQ(bytes[4 + 2 * 79], static_cast<unsigned char>(160));  // row 2: column 79 skipped
  EXPECT_FALSE(save_screen_region(path_, 1, 0, 25, 78));
}

TEST_F(ScreenFileTest, RegionWriteFailureIsAskedAndAbortRemovesTheFile) {
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  int asked = 0;
  CriticalHandler old = set_critical_handler([&](const CriticalError& e) {
    ++asked;
    EXPECT_TRUE(e.disk);
    // The count runs across both saves: the first failure is retried, the second aborted.
    return asked == 1 ? CriticalAnswer::retry : CriticalAnswer::abort;
  });
  faults.fail_at(1, false);
  EXPECT_TRUE(save_screen_region(path_, 0, 0, 0, 9));
  EXPECT_EQ(asked, 1);
  faults.clear_faults();
  faults.reset_count();
  faults.fail_at(1, true);
  EXPECT_FALSE(save_screen_region(path_, 0, 0, 0, 9));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(posix_file_system().exists(path_));
  // The handler refers to the local asked, so it must be gone before the test returns.
  set_critical_handler(std::move(old));
}

}  // namespace
}  // namespace mv::kit
