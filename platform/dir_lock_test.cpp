/*
 * Runs the lock against a fresh temporary directory per test. It checks refusal within one process
 * and from a forked child, release when the holder's object goes away, and the result for a
 * directory that does not exist. The test with a started program uses a pipe to know when exec has
 * happened, so it does not depend on timing.
 */
#include "platform/dir_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mv {
namespace {

class DirLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/mv-dirlock.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(DirLockTest, OneHolderAtATimeUntilItLetsGo) {
  std::unique_ptr<DirectoryLock> first, second;
  ASSERT_EQ(DirectoryLock::take(dir_, &first), DirectoryLock::Result::taken);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->directory(), dir_);
  // Each take opens the directory anew, and flock treats separate opens as rivals even inside one
  // process.
  EXPECT_EQ(DirectoryLock::take(dir_, &second), DirectoryLock::Result::held);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_EQ(DirectoryLock::take(dir_, &second), DirectoryLock::Result::taken);
}

TEST_F(DirLockTest, AnotherProcessIsRefusedAndAProgramStartedByTheHolderDoesNotKeepIt) {
  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(DirectoryLock::take(dir_, &lock), DirectoryLock::Result::taken);
  // A child process is refused while the parent holds the lock.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::unique_ptr<DirectoryLock> mine;
    ::_exit(DirectoryLock::take(dir_, &mine) == DirectoryLock::Result::held ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A program the holder starts (a resident alarm program, say) does not inherit the lock.
  // The pipe's write end closes when the child has replaced itself with the program.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char byte;
  // Read returns 0 only once no write end is open: the parent has closed its own, and the child's
  // goes at exec, together with its copy of the lock's descriptor.
  EXPECT_EQ(::read(ready[0], &byte, 1), 0);
  ::close(ready[0]);
  // The child still sleeps at this point, so a lock it had inherited would make the next take
  // answer held.
  lock.reset();
  std::unique_ptr<DirectoryLock> again;
  EXPECT_EQ(DirectoryLock::take(dir_, &again), DirectoryLock::Result::taken);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
}

TEST_F(DirLockTest, AMissingDirectoryGivesNoLock) {
  std::unique_ptr<DirectoryLock> lock;
  EXPECT_EQ(DirectoryLock::take(dir_ + "/missing", &lock), DirectoryLock::Result::unlocked);
  EXPECT_EQ(lock, nullptr);
}

}  // namespace
}  // namespace mv
