// Shell to DOS with stand-in shells: what runs, and the calendar as it was afterwards.
#include "app/shell_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/program_testutil.h"
#include "calendar/program_state.h"
#include "platform/dir_lock.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

class Shell : public testing::CalendarTest {
 protected:
  // A shell that runs body and ends.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_.path() + "/" + name;
    testing::write_file(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  void use_shell(const std::string& sh) { setenv("SHELL", sh.c_str(), 1); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_.path() + "/" + name); }
};

TEST_F(Shell, TheShellRunsAndTheCalendarComesBackAsItWas) {
  run();
  const std::vector<Cell> before = screen().save();
  const int suspends = dev().suspends();
  // The shell sees the screen file and the calendar's directory; it moves elsewhere itself.
  use_shell(script("sh1", "test -s calscrn.cal && pwd > seen; cd /"));
  shell_to_dos();
  EXPECT_EQ(testing::read_file(dir_.path() + "/seen"),
            std::filesystem::current_path().string() + "\n");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_.path()));
  EXPECT_FALSE(exists(kScreenFileName));
  EXPECT_EQ(screen().save(), before);
  EXPECT_FALSE(screen().cursor_visible());
  EXPECT_EQ(dev().suspends(), suspends + 1);
}

TEST_F(Shell, TheLockStaysHeldWhileTheShellRuns) {
  // A second calendar started from the shell in this directory is refused: the lock cannot
  // be taken by anyone else meanwhile.
  std::unique_ptr<DirectoryLock> lock;
  ASSERT_EQ(DirectoryLock::take(dir_.path(), &lock), DirectoryLock::Result::taken);
  state().database_lock = std::move(lock);
  use_shell(script("sh2", "flock -n . true && echo free > seen || echo held > seen"));
  shell_to_dos();
  EXPECT_EQ(testing::read_file(dir_.path() + "/seen"), "held\n");
}

TEST_F(Shell, AShellThatCannotStartOrIsKilledReturns) {
  run();
  const std::vector<Cell> before = screen().save();
  for (const std::string& sh : {std::string("/nonexistent/shell"), dir_.path() + "/seen",
                                script("sh3", "kill -KILL $$")}) {
    SCOPED_TRACE(sh);
    use_shell(sh);
    shell_to_dos();
    EXPECT_EQ(screen().save(), before);
    EXPECT_FALSE(exists(kScreenFileName));
  }
}

TEST_F(Shell, AScreenFileThatCannotBeWrittenRedrawsTheCalendar) {
  run();
  const std::vector<Cell> before = screen().save();
  use_shell(script("sh4", "echo ran > seen"));
  FaultFileSystem faults(posix_file_system());
  {
    FileSystemOverride o(faults);
    faults.fail_at(1, true);
    shell_to_dos();
  }
  EXPECT_EQ(testing::read_file(dir_.path() + "/seen"), "ran\n");
  EXPECT_FALSE(exists(kScreenFileName));
  EXPECT_EQ(screen().save(), before);
}

}  // namespace
}  // namespace mv::cal
