// copy, chdir and chgauto on drives A:, C: and D: mounted on temporary directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "install/install_testutil.h"
#include "platform/fault_file.h"
#include "platform/file.h"

namespace mv::install {
namespace {

// Runs small scripts through the interpreter against temporary folders that stand for DOS drives,
// then checks how the script ended, what it printed and what is on disk. Failures come from a
// fault file system put in place for the length of a test; it counts reads and writes together, so
// the number given to fail_at follows from the order in which the statement makes its transfers.
// Keys handed to run_script answer the critical-error prompt. The chgauto updates are driven by a
// table of AUTOEXEC.BAT contents before and after, and its failures by separate tests.
std::string copy_script(const std::string& indir, const std::string& outdir,
                        const std::string& name) {
  return "%indir = \"" + indir + "\"\n%outdir = \"" + outdir + "\"\ncopy " + name + "\nend\n";
}

// The 10000 bytes take three blocks of copy's loop, 4096, 4096 and 1808, so a partial last block
// is covered. The pattern runs through all 256 byte values, which would show up a text-mode
// conversion.
TEST(Copy, CopiesWithTimeAndModeAndCreatesTheDirectory) {
  Drives d;
  const std::string src = d.path('A', "MORVANDA.EXE");
  std::string content;
  for (int i = 0; i < 10000; ++i) content += static_cast<char>(i * 7);
  write_file(src, content);
  ASSERT_EQ(chmod(src.c_str(), 0755), 0);
  struct timespec t[2] = {{981158400, 0}, {981158400, 500}};  // 2001-02-03
  // The times are set after the content, because writing the file would stamp it with the present
  // time.
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), t, 0), 0);

  RunResult r = run_script(copy_script("A:", "C:\\MORVANDA", "MORVANDA.EXE"));
  EXPECT_EQ(r.ending, Ending::script_end) << r.output;
  const std::string dst = d.path('C', "MORVANDA/MORVANDA.EXE");
  EXPECT_EQ(read_file(dst), content);
  struct stat st {};
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 981158400);
  // The mode is exact whatever the umask is, because copy ends with a chmod.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Copied again over an existing file: replaced.
  write_file(src, "short");
  r = run_script(copy_script("a:\\", "c:\\morvanda", "morvanda.exe"));
  EXPECT_EQ(r.ending, Ending::script_end) << r.output;
  EXPECT_EQ(read_file(dst), "short");
}

TEST(Copy, Refusals) {
  Drives d;
  write_file(d.path('A', "F.TXT"), "source");
  struct Case {
    std::string indir, outdir, name, output;
  };
  // The first pair is refused by comparing the names, before a directory or file is looked for.
  // C:\NO\SUCH would need two new levels and copy makes at most one. C:\OUT is created before the
  // missing source is noticed. Q: is not mounted.
  const Case cases[] = {
      {"C:\\Dir", "c:\\dir", "F.TXT", "\nSource and destination cannot be the same"},
      {"A:", "C:\\NO\\SUCH", "F.TXT",
       "\nThere was an error creating C:\\NO\\SUCH\nRun INSTALL again and try a different name"},
      {"A:", "C:\\OUT", "NONE.TXT", "\nCould not open A:\\NONE.TXT"},
      {"A:", "Q:\\OUT", "F.TXT",
       "\nThere was an error creating Q:\\OUT\nRun INSTALL again and try a different name"},
  };
  for (const Case& c : cases) {
    RunResult r = run_script(copy_script(c.indir, c.outdir, c.name));
    EXPECT_EQ(r.ending, Ending::error) << c.outdir;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.windows, 0);
  }
  EXPECT_FALSE(file_exists(d.path('C', "NO")));
}

TEST(Copy, TheSameFileUnderTwoDrivesIsNotDestroyed) {
  Drives d;
  write_file(d.path('A', "F.TXT"), "source");
  // A: and D: now lead to one folder. The two names differ, so only the comparison of device and
  // inode stops the copy before it removes the destination, which here is the source.
  setenv("MORVANDA_DRIVE_D", d.path('A').c_str(), 1);
  RunResult r = run_script(copy_script("A:", "D:", "F.TXT"));
  EXPECT_EQ(r.output, "\nSource and destination cannot be the same");
  EXPECT_EQ(read_file(d.path('A', "F.TXT")), "source");
}

TEST(Copy, FailedWriteAsksAndAbortEndsNamingTheFile) {
  Drives d;
  write_file(d.path('A', "BIG.DAT"), std::string(10000, 'x'));
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride use(faults);
  faults.fail_at(2, true);  // the first write, and every one after it: a full disk
  // The prompt: R retries (failing again), A aborts.
  RunResult r = run_script(copy_script("A:", "C:\\OUT", "BIG.DAT"), {'r', 'a'});
  // Two keys were enough: the first failure and the failed retry each asked once, and the abort
  // ended the questions.
  EXPECT_FALSE(r.out_of_keys);
  EXPECT_EQ(r.ending, Ending::abort);
  EXPECT_EQ(r.output, "\nError writing C:\\OUT\\BIG.DAT");
  EXPECT_EQ(r.windows, 0);
}

TEST(Copy, RetryAfterAFailedWriteCompletesTheCopy) {
  Drives d;
  std::string content(10000, 'y');
  write_file(d.path('A', "BIG.DAT"), content);
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride use(faults);
  // The transfers go read, write, read, write, so the fourth is the block at offset 4096. The
  // offset moves on only after a successful write, so the retry puts the same bytes in the same
  // place.
  faults.fail_at(4, false);  // the second write fails once
  RunResult r = run_script(copy_script("A:", "C:\\OUT", "BIG.DAT"), {'r'});
  EXPECT_EQ(r.ending, Ending::script_end) << r.output;
  EXPECT_EQ(read_file(d.path('C', "OUT/BIG.DAT")), content);
}

TEST(Copy, FailedReadAbortNamesTheSource) {
  Drives d;
  write_file(d.path('A', "BIG.DAT"), std::string(10000, 'z'));
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride use(faults);
  // The third transfer is the second read, after one block has already been copied. The failure
  // lasts, and the upper-case A aborts at the first question.
  faults.fail_at(3, true);
  RunResult r = run_script(copy_script("A:", "C:\\OUT", "BIG.DAT"), {'A'});
  EXPECT_EQ(r.ending, Ending::abort);
  EXPECT_EQ(r.output, "\nError reading A:\\BIG.DAT");
}

TEST(Chdir, EntersOutdirOrRefusesAnotherVariable) {
  Drives d;
  mkdir(d.path('C', "CAL").c_str(), 0755);
  // Both the variable's name and the directory's are matched without regard to case. chdir changes
  // the directory of the test process itself, which is why getcwd can check it.
  RunResult r = run_script("%outdir = \"C:\\cal\"\nchdir %OUTDIR\nend\n");
  EXPECT_EQ(r.ending, Ending::script_end);
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), d.path('C', "CAL"));
  r = run_script("chdir %indir\n");
  EXPECT_EQ(r.output, "\nUndefined variable in chdir");
}

// One run of chgauto: the file it finds, the variables the script sets and the file it must leave.
// With a null before or after, the test puts in a text built from kLong, which is a std::string
// and cannot stand in these fields.
struct AutoCase {
  const char* name;
  bool exists;  // an AUTOEXEC.BAT is there before
  // Not used when exists is false.
  const char* before;
  const char* chgpath;
  const char* autostart;
  const char* outdir;
  const char* after;  // AUTOEXEC.BAT afterwards
};

// 308 characters, to show that a line longer than 256 is neither cut nor split.
const std::string kLong = "PATH C:\\" + std::string(300, 'L');

// The directory goes to the last line that sets the path, with one semicolon before it and one
// after: PATH C:\DOS becomes PATH C:\DOS;C:\M;. A bare PATH sets nothing, while PATH; does, and
// SET PATH = with a blank before the sign sets another variable. A directory already named in that
// line is not added again, even in another case or with a final backslash. New lines take the line
// ends the file uses.
const AutoCase kAutoCases[] = {
    {"path_line_gets_the_directory", true, "@ECHO OFF\r\nPATH C:\\DOS\r\nSET X=1\r\n", "Y", "N",
     "C:\\MORVANDA", "@ECHO OFF\r\nPATH C:\\DOS;C:\\MORVANDA;\r\nSET X=1\r\n"},
    {"final_semicolon_is_not_doubled", true, "PATH C:\\DOS;\r\n", "Y", "N", "C:\\MORVANDA",
     "PATH C:\\DOS;C:\\MORVANDA;\r\n"},
    {"path_in_any_case_after_spaces", true, "  path=c:\\dos\r\n", "Y", "N", "C:\\M",
     "  path=c:\\dos;C:\\M;\r\n"},
    {"no_path_line_puts_one_first", true, "@ECHO OFF\r\n", "Y", "N", "C:\\MORVANDA",
     "path C:\\MORVANDA;\r\n@ECHO OFF\r\n"},
    {"alarm_line_last", true, "@ECHO OFF\r\n", "N", "Y", "C:\\MORVANDA",
     "@ECHO OFF\r\nC:\\MORVANDA\\RINGOT\r\n"},
    {"alarm_line_after_a_final_backslash", true, "@ECHO OFF\r\n", "N", "Y", "C:\\MORVANDA\\",
     "@ECHO OFF\r\nC:\\MORVANDA\\RINGOT\r\n"},
    {"both", true, "PATH C:\\DOS\r\n", "Y", "Y", "C:\\MORVANDA",
     "PATH C:\\DOS;C:\\MORVANDA;\r\nC:\\MORVANDA\\RINGOT\r\n"},
    {"line_feeds_only_stay", true, "PATH C:\\DOS\nECHO\n", "Y", "Y", "C:\\M",
     "PATH C:\\DOS;C:\\M;\nECHO\nC:\\M\\RINGOT\n"},
    {"last_line_without_line_end", true, "PATH C:\\DOS", "Y", "Y", "C:\\M",
     "PATH C:\\DOS;C:\\M;\r\nC:\\M\\RINGOT\r\n"},
    {"long_path_line_whole", true, nullptr, "Y", "N", "C:\\M", nullptr},
    // Only a line that sets the path is a path line, and only the last one is in force.
    {"pathology_is_no_path_line", true, "PATHOLOGY.EXE\r\nPATH C:\\DOS\r\n", "Y", "N", "C:\\M",
     "PATHOLOGY.EXE\r\nPATH C:\\DOS;C:\\M;\r\n"},
    {"pathology_alone_gets_a_path_line_before_it", true, "PATHOLOGY.EXE\r\nPATH\r\n", "Y", "N", "C:\\M",
     "path C:\\M;\r\nPATHOLOGY.EXE\r\nPATH\r\n"},
    {"trailing_blanks_dropped", true, "PATH C:\\UTIL; \t\r\n", "Y", "N", "C:\\MORVANDA",
     "PATH C:\\UTIL;C:\\MORVANDA;\r\n"},
    {"set_path_gets_it", true, "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\WIN\r\n", "Y", "N", "C:\\MORVANDA",
     "@ECHO OFF\r\nSET PATH=C:\\DOS;C:\\WIN;C:\\MORVANDA;\r\n"},
    {"set_path_any_case_after_blanks", true, "\t set  path=c:\\dos\r\n", "Y", "N", "C:\\M",
     "\t set  path=c:\\dos;C:\\M;\r\n"},
    {"the_last_path_line_is_in_force", true, "PATH C:\\DOS\r\nREM x\r\nSET PATH=C:\\WIN\r\n", "Y", "N",
     "C:\\M", "PATH C:\\DOS\r\nREM x\r\nSET PATH=C:\\WIN;C:\\M;\r\n"},
    {"set_of_another_variable_is_no_path_line", true, "SET PATH =C:\\X\r\nSET PATHS=C:\\Y\r\n", "Y",
     "N", "C:\\M", "path C:\\M;\r\nSET PATH =C:\\X\r\nSET PATHS=C:\\Y\r\n"},
    {"path_with_semicolon_and_empty_values", true, "PATH;\r\nECHO\r\n", "Y", "N", "C:\\M",
     "PATH C:\\M;\r\nECHO\r\n"},
    {"set_path_empty", true, "SET PATH=  \r\n", "Y", "N", "C:\\M", "SET PATH=C:\\M;\r\n"},
    {"a_line_naming_it_is_left_alone", true, "PATH c:\\m\\;C:\\DOS\r\n", "Y", "N", "C:\\M",
     "PATH c:\\m\\;C:\\DOS\r\n"},
    {"only_the_line_in_force_counts", true, "PATH C:\\M\r\nPATH C:\\DOS\r\n", "Y", "N", "C:\\M",
     "PATH C:\\M\r\nPATH C:\\DOS;C:\\M;\r\n"},
    {"a_second_install_adds_nothing", true, "PATH C:\\DOS;C:\\MORVANDA;\r\nC:\\MORVANDA\\RINGOT\r\n",
     "Y", "Y", "C:\\MORVANDA", "PATH C:\\DOS;C:\\MORVANDA;\r\nC:\\MORVANDA\\RINGOT\r\n"},
    {"neither_leaves_it_alone", true, "PATH C:\\DOS\r\n", "N", "n", "C:\\M", "PATH C:\\DOS\r\n"},
    {"created_when_missing", false, nullptr, "Y", "Y", "C:\\M", "path C:\\M;\r\nC:\\M\\RINGOT\r\n"},
    {"created_with_the_alarm_only", false, nullptr, "N", "Y", "C:\\M", "C:\\M\\RINGOT\r\n"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class Chgauto : public ::testing::TestWithParam<AutoCase> {};

TEST_P(Chgauto, Updates) {
  const AutoCase& c = GetParam();
  Drives d;
  std::string before = c.before != nullptr ? c.before : kLong + "\r\nECHO\r\n";
  std::string after = c.after != nullptr ? c.after : kLong + ";C:\\M;\r\nECHO\r\n";
  const std::string bat = d.path('D', "AUTOEXEC.BAT");
  if (c.exists) write_file(bat, before);
  RunResult r =
      run_script(std::string("%bootdisk = \"d\"\n%outdir = \"") + c.outdir + "\"\n%chgpath = \"" +
                 c.chgpath + "\"\n%autostart = \"" + c.autostart + "\"\nchgauto\nend\n");
  EXPECT_EQ(r.ending, Ending::script_end) << r.output;
  EXPECT_EQ(read_file(bat), after);
  // Tells that an update was asked for, not that the text differs: a_second_install_adds_nothing
  // keeps its content and must still have a backup.
  const bool changes = c.chgpath[0] == 'Y' || c.autostart[0] == 'Y';
  // The backup holds the old file byte for byte; a new file and an unchanged one get none.
  if (c.exists && changes) {
    EXPECT_EQ(read_file(d.path('D', "autoexec.bak")), before);
  } else {
    EXPECT_FALSE(file_exists(d.path('D', "autoexec.bak")));
  }
  // The temporary file must be gone after a success, since it is renamed to AUTOEXEC.BAT.
  EXPECT_FALSE(file_exists(d.path('D', "autoexec.T$P")));
}

// The case names become parts of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Chgauto, ::testing::ValuesIn(kAutoCases),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const kChgautoBoth =
    "%bootdisk = \"D\"\n%outdir = \"C:\\M\"\n%chgpath = \"Y\"\n%autostart = \"Y\"\nchgauto\nend\n";

// A file system whose rename always fails.
class NoRename : public FaultFileSystem {
 public:
  NoRename() : FaultFileSystem(posix_file_system()) {}
  int rename(const std::string&, const std::string&) override {
    // EXDEV is the error rename gives when the two names lie on different file systems.
    errno = EXDEV;
    return -1;
  }
};

// The rename is the last step, so the backup already exists when it fails, and AUTOEXEC.BAT has
// not been touched.
TEST(ChgautoFailures, FailedRenameLeavesAutoexecAndSaysSo) {
  Drives d;
  const std::string bat = d.path('D', "AUTOEXEC.BAT");
  write_file(bat, "PATH C:\\DOS\r\n");
  NoRename fs;
  FileSystemOverride use(fs);
  RunResult r = run_script(kChgautoBoth);
  EXPECT_EQ(r.ending, Ending::error);
  EXPECT_EQ(r.output,
            "\nCould not rename D:\\autoexec.T$P to D:\\AUTOEXEC.BAT\nAUTOEXEC.BAT is unchanged");
  EXPECT_EQ(read_file(bat), "PATH C:\\DOS\r\n");
  EXPECT_EQ(read_file(d.path('D', "autoexec.bak")), "PATH C:\\DOS\r\n");
}

TEST(ChgautoFailures, FailedTemporaryWriteLeavesAutoexec) {
  Drives d;
  const std::string bat = d.path('D', "AUTOEXEC.BAT");
  write_file(bat, "PATH C:\\DOS\r\n");
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride use(faults);
  // The second transfer is the first write of the temporary file. No backup may exist afterwards,
  // because it is made only once the temporary file is complete.
  faults.fail_at(2, true);  // the read of AUTOEXEC.BAT is the first transfer
  RunResult r = run_script(kChgautoBoth);
  EXPECT_EQ(r.ending, Ending::error);
  EXPECT_EQ(r.output, "Error writing D:\\autoexec.T$P");
  EXPECT_EQ(read_file(bat), "PATH C:\\DOS\r\n");
  EXPECT_FALSE(file_exists(d.path('D', "autoexec.bak")));
}

TEST(ChgautoFailures, FailedBackupLeavesAutoexec) {
  Drives d;
  const std::string bat = d.path('D', "AUTOEXEC.BAT");
  write_file(bat, "PATH C:\\DOS\r\n");
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride use(faults);
  // The count depends on the temporary file taking two writes for this input; a change in how
  // chgauto writes it moves the backup to another number.
  faults.fail_at(4, true);  // read, two writes of the temporary file, then the backup
  RunResult r = run_script(kChgautoBoth);
  EXPECT_EQ(r.output, "\nError writing D:\\autoexec.bak");
  EXPECT_EQ(read_file(bat), "PATH C:\\DOS\r\n");
}

// A missing AUTOEXEC.BAT is normally created, as in created_when_missing, but without a mounted Q:
// there is nowhere to create it, so the script ends with an error.
TEST(ChgautoFailures, NoBootDrive) {
  Drives d;
  RunResult r =
      run_script("%bootdisk = \"Q\"\n%outdir = \"C:\\M\"\n%chgpath = \"Y\"\nchgauto\nend\n");
  EXPECT_EQ(r.ending, Ending::error);
  EXPECT_EQ(r.output, "Could not create Q:\\AUTOEXEC.BAT");
}

}  // namespace
}  // namespace mv::install
