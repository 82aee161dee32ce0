/*
 * Checks the DOS path mapping against a real temporary directory tree. The fixture mounts that
 * tree as C: and its subdirectory d as D:, then moves into Work, so the two drives overlap and
 * relative paths have a known start. The mounts and the working directory belong to the whole
 * process, so the teardown unsets the variables and returns to the old directory before the next
 * test.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// A temporary host directory mounted as drive C: and D:, with the working directory inside.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in this array with a unique suffix, so it must be writable.
    char tmpl[] = "/tmp/dospath_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(mkdir((root_ + "/Work").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/Work/Sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/d").c_str(), 0755), 0);
    std::ofstream(root_ + "/Work/Notes.Txt") << "x";
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_cwd_ = buf;
    setenv("MORVANDA_DRIVE_C", root_.c_str(), 1);
    setenv("MORVANDA_DRIVE_D", (root_ + "/d/").c_str(), 1);
    ASSERT_EQ(chdir((root_ + "/Work").c_str()), 0);
  }
  void TearDown() override {
    // Leaves the tree before rm deletes it, so that the next test's getcwd does not run in a
    // removed directory.
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    unsetenv("MORVANDA_DRIVE_C");
    unsetenv("MORVANDA_DRIVE_D");
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string root_;
  std::string old_cwd_;
};

TEST_F(DosPathTest, DrivesAndCurrentDirectory) {
  std::string r;
  EXPECT_TRUE(mv::dos_drive_root('c', &r));
  EXPECT_EQ(r, root_);
  EXPECT_TRUE(mv::dos_drive_root('D', &r));
  EXPECT_EQ(r, root_ + "/d");  // trailing slash dropped
  // E: has no mount, and because the working directory lies under C: there is no extra drive
  // either; '1' fails the letter check.
  EXPECT_FALSE(mv::dos_drive_root('E', &r));
  EXPECT_FALSE(mv::dos_drive_root('1', &r));
  EXPECT_EQ(mv::dos_current_drive(), 'C');
  std::string dir;
  ASSERT_TRUE(mv::dos_current_dir('C', &dir));
  EXPECT_EQ(dir, "Work");
  ASSERT_TRUE(mv::dos_current_dir('D', &dir));
  EXPECT_EQ(dir, "");  // the working directory is not on D:
  // This directory lies under both mounts; D: wins because its root is two characters longer than
  // that of C:.
  ASSERT_EQ(chdir((root_ + "/d").c_str()), 0);
  EXPECT_EQ(mv::dos_current_drive(), 'D');  // the longest mount containing it
}

TEST_F(DosPathTest, MapsPathsCaseInsensitively) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\WORK\\NOTES.TXT", root_ + "/Work/Notes.Txt"},
      {"c:/work/sub/NEW.DB", root_ + "/Work/Sub/NEW.DB"},
      {"notes.txt", root_ + "/Work/Notes.Txt"},
      {"SUB\\..\\.\\NOTES.TXT", root_ + "/Work/Notes.Txt"},
      {"\\WORK", root_ + "/Work"},
      {"..\\..\\..\\WORK", root_ + "/Work"},  // ".." stops at the drive's root
      {"NEWDIR\\SUB\\X", root_ + "/Work/NEWDIR/SUB/X"},
      {"D:\\A.DB", root_ + "/d/A.DB"},
      {"C:\\", root_},
      {"nul", "/dev/null"},
      {"C:\\WORK\\NUL.TXT", "/dev/null"},
      {"con", "/dev/tty"},
  };
  // With SUB\..\.\NOTES.TXT the components start as Work, SUB is pushed and popped again, "." is
  // skipped, and NOTES.TXT then matches Notes.Txt on disk.
  for (const Case& c : cases) {
    std::string host;
    ASSERT_TRUE(mv::dos_to_host(c.dos, &host)) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
}

TEST_F(DosPathTest, RefusesMissingDrivesPrintersAndOverlongPaths) {
  std::string host;
  EXPECT_FALSE(mv::dos_to_host("E:\\X.DB", &host));
  EXPECT_FALSE(mv::dos_to_host("PRN", &host));
  EXPECT_FALSE(mv::dos_to_host("lpt1", &host));
  EXPECT_EQ(mv::dos_device("C:\\X\\LPT1.TXT"), mv::DosDevice::prn);
  // The whole name before the first dot must match, so NULL is not NUL and CONFIG is not CON.
  EXPECT_EQ(mv::dos_device("NULL"), mv::DosDevice::none);
  EXPECT_EQ(mv::dos_device("CONFIG.SYS"), mv::DosDevice::none);
  // The name alone has dos_path_max() characters, so with the terminating NUL any host path
  // holding it is over the limit.
  std::string longname(mv::dos_path_max(), 'A');
  EXPECT_FALSE(mv::dos_to_host(longname, &host));
}

TEST_F(DosPathTest, AWorkingDirectoryOutsideEveryDriveIsADriveOfItsOwn) {
  char tmpl[] = "/tmp/dospath_out_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  ASSERT_EQ(mkdir((out + "/Sub").c_str(), 0755), 0);
  std::ofstream(out + "/Sub/Install.Scr") << "x";
  ASSERT_EQ(chdir((out + "/Sub").c_str()), 0);
  // The last letter without a mount, on the host root: its current directory is the whole
  // working directory, so relative names stay where they are.
  EXPECT_EQ(mv::dos_current_drive(), 'Z');
  std::string r, dir, host;
  ASSERT_TRUE(mv::dos_drive_root('z', &r));
  EXPECT_EQ(r, "");
  ASSERT_TRUE(mv::dos_current_dir('Z', &dir));
  // The drive's root is "/", so the expected directory drops only the leading slash and turns the
  // others into backslashes.
  std::string want = out.substr(1) + "\\Sub";
  std::replace(want.begin(), want.end(), '/', '\\');
  EXPECT_EQ(dir, want);
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"INSTALL.SCR", out + "/Sub/Install.Scr"},
      {"MORVANDA.DB", out + "/Sub/MORVANDA.DB"},
      {"..\\NEW", out + "/NEW"},
      {"C:\\WORK\\NOTES.TXT", root_ + "/Work/Notes.Txt"},  // the mounted drives are as they were
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(mv::dos_to_host(c.dos, &host)) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  // The same file by absolute path: Z: adds no prefix, so dir alone leads from the host root to
  // Sub.
  ASSERT_TRUE(mv::dos_to_host(std::string("Z:\\") + dir + "\\install.scr", &host));
  EXPECT_EQ(host, out + "/Sub/Install.Scr");
  // With D: on Z's letter the drive of its own is Y:; back inside a drive there is none.
  setenv("MORVANDA_DRIVE_Z", (root_ + "/d").c_str(), 1);
  EXPECT_EQ(mv::dos_current_drive(), 'Y');
  unsetenv("MORVANDA_DRIVE_Z");
  ASSERT_EQ(chdir((root_ + "/Work").c_str()), 0);
  EXPECT_EQ(mv::dos_current_drive(), 'C');
  EXPECT_FALSE(mv::dos_drive_root('Z', &r));
  ASSERT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
}

TEST_F(DosPathTest, PrefersTheExactSpellingAmongCaseVariants) {
  ASSERT_EQ(mkdir((root_ + "/Work/abc").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/Work/ABC").c_str(), 0755), 0);
  std::string host;
  ASSERT_TRUE(mv::dos_to_host("abc", &host));
  EXPECT_EQ(host, root_ + "/Work/abc");
  // Neither entry is spelled Abc, so the sorted matches decide: 'A' (65) comes before 'a' (97).
  ASSERT_TRUE(mv::dos_to_host("Abc", &host));
  EXPECT_EQ(host, root_ + "/Work/ABC");  // first in byte order
}

}  // namespace
