// Script embedding: the start-up modes, reading INSTALL.SCR, finding the buffer, and the real
// builder program writing INSTALL.EXE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "install/build.h"
#include "install/install_testutil.h"
#include "install/script_buffer.h"
#include "install/script_marker.h"
#include "install/startup.h"

namespace mv::install {
namespace {

// Checks script embedding at two levels. The first tests call the marker search, the mode choice,
// the script reader and the script buffer directly in the test process. The Builder tests copy the
// real builder into the folder mounted as C:, run it as a child process through run_program, and
// compare its exit status, its output and the files it leaves. The child works in its current
// directory, so INSTALL.SCR and KITWEAVE.EXE must be put in place, or taken away, before a program
// starts.
std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The images are made with an explicit length because a plain literal would end at its first NUL.
// In the second case the MARK at 0 is followed by S, so the search goes on to the one at 6, whose
// next byte is NUL.
TEST(FindMarker, MatchesTheWholeTextWithItsNul) {
  const std::string m = "MARK";
  struct Case {
    std::string image;
    std::size_t want;
  };
  const Case cases[] = {
      {std::string("xxMARK\0yy", 9), 2},
      {std::string("MARKS\0MARK\0", 11), 6},             // a longer text is no match
      {std::string("MAR\0MARK", 8), std::string::npos},  // no NUL inside the image
      {"nothing here", std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(find_marker(bytes(c.image), c.image.size(), m), c.want);
}

// The length goes up to the next multiple of 16, and a whole multiple gains 16 more: 15 gives 16,
// but 16 gives 32.
TEST(FindMarker, PaddingRule) {
  EXPECT_EQ(padded_length(0), 16u);
  EXPECT_EQ(padded_length(15), 16u);
  EXPECT_EQ(padded_length(16), 32u);
  EXPECT_EQ(padded_length(17), 32u);
}

TEST(StartupMode, FirstArgumentWhileNotBuilt) {
  const char* none[] = {"install", nullptr};
  const char* t[] = {"install", "t", nullptr};
  const char* b[] = {"install", "B", nullptr};
  const char* lb[] = {"install", "build", nullptr};
  const char* x[] = {"install", "x", nullptr};
  EXPECT_EQ(choose_mode(1, none, false), Mode::run_file);
  EXPECT_EQ(choose_mode(2, t, false), Mode::run_file);
  EXPECT_EQ(choose_mode(2, b, false), Mode::build);
  EXPECT_EQ(choose_mode(2, lb, false), Mode::build);
  EXPECT_EQ(choose_mode(2, x, false), Mode::run_buffer);
  // Once built, the arguments T, B and x no longer choose a mode. none goes in with a count of 2,
  // so its first argument is the closing null pointer, which choose_mode has to bear.
  for (auto argv : {none, t, b, x}) EXPECT_EQ(choose_mode(2, argv, true), Mode::run_embedded);
  // The version and the usage, built or not; with more arguments --version is an argument.
  const char* v[] = {"install", "--version", nullptr};
  const char* h[] = {"install", "-h", nullptr};
  const char* lh[] = {"install", "--help", nullptr};
  const char* v2[] = {"install", "--version", "x", nullptr};
  for (bool built : {false, true}) {
    EXPECT_EQ(choose_mode(2, v, built), Mode::version);
    EXPECT_EQ(choose_mode(2, h, built), Mode::help);
    EXPECT_EQ(choose_mode(2, lh, built), Mode::help);
    EXPECT_EQ(choose_mode(3, v2, built), built ? Mode::run_embedded : Mode::run_buffer);
  }
}

TEST(ScriptFile, TextModeAndTheLengthLimit) {
  Drives d;
  // Text mode turns CR LF into LF and ends the file at the 0x1A byte, so the garbage is not read.
  // The lower-case name below still finds the file.
  write_file(d.path('C', "INSTALL.SCR"), "end\r\n; x\r\n\x1a garbage");
  std::string text, message;
  ASSERT_TRUE(read_script_file("install.scr", &text, &message)) << message;
  EXPECT_EQ(text, "end\n; x\n");

  write_file(d.path('C', "INSTALL.SCR"), std::string(4999, ';'));
  EXPECT_TRUE(read_script_file("INSTALL.SCR", &text, &message));
  write_file(d.path('C', "INSTALL.SCR"), std::string(5000, ';'));
  // A refused file must leave the caller's text as it was; this value would show a partial read.
  text = "unchanged";
  EXPECT_FALSE(read_script_file("INSTALL.SCR", &text, &message));
  EXPECT_EQ(message, "\nINSTALL.SCR is longer than 4999 characters");
  EXPECT_EQ(text, "unchanged");

  EXPECT_FALSE(read_script_file("NONE.SCR", &text, &message));
  EXPECT_EQ(message, "\nCould not open NONE.SCR");
}

TEST(ScriptBuffer, HoldsTheMarkerUntilSet) {
  EXPECT_EQ(buffer_text(), MORVANDA_SCRIPT_MARKER);
  EXPECT_FALSE(buffer_built());
  // The marker must stay shorter than kBuiltMin, or an unbuilt program would pass for a built one.
  EXPECT_LT(buffer_text().size(), kBuiltMin);
}

// ---- the program ----

// The builder of this build: <build>/bin/KITWEAVE.EXE, the build found through
// MORVANDA_BINARY_DIR or else as the folder above this test's own.
std::string builder_path() {
  const char* bin = std::getenv("MORVANDA_BINARY_DIR");
  if (bin != nullptr) return std::string(bin) + "/bin/KITWEAVE.EXE";
  // The link to the running binary does not depend on the current directory. Two parent steps lead
  // from /b/install/embed_test to /b, which gives /b/bin/KITWEAVE.EXE.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "bin" / "KITWEAVE.EXE").string();
}

struct ProgramRun {
  // Stays -1 when the child did not exit by itself, for example when a signal ended it.
  int status = -1;
  std::string out;
};

// Runs program with args in directory dir, standard input from /dev/null.
ProgramRun run_program(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args) {
  // A file takes the output instead of a pipe, so a long output cannot block the child while the
  // parent waits for it. It also leaves the child without a terminal, which the tests of the run
  // modes rely on.
  const std::string out_file = dir + "/.out";
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through execv or _exit. A plain exit would run the test process's exit
    // handlers and flush its copied stdio buffers a second time. Status 127 marks a failed chdir
    // or exec.
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramRun r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = read_file(out_file);
  std::filesystem::remove(out_file);
  return r;
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  // Moves on by one byte, so overlapping finds count too: aa occurs twice in aaa.
  for (std::size_t i = hay.find(needle); i != std::string::npos; i = hay.find(needle, i + 1)) ++n;
  return n;
}

// Gives a test its own copy of the builder on C:, which it can rename or remove without harming
// the build. builder_ keeps the image's bytes for comparison with the files written later. If the
// builder is missing, SetUp fails and the test body does not run.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(builder_path())) << "no builder at " << builder_path();
    dir_ = d_.path('C');
    std::filesystem::copy_file(builder_path(), dir_ + "/KITWEAVE.EXE");
    builder_ = read_file(dir_ + "/KITWEAVE.EXE");
  }
  // Makes a script of exactly n characters that ends with an end statement. For 200 the first line
  // has 11 characters, 62 comment lines bring it to 197, resize cuts that to 196, and the last
  // four characters make 200.
  std::string script_of(std::size_t n) {
    std::string s = "; a script\n";
    while (s.size() + 4 < n) s += ";\n";
    s.resize(n - 4, ';');
    return s + "\nend";
  }
  Drives d_;
  std::string dir_;
  std::string builder_;
};

// The comparisons below take the first find of the marker as the buffer's place, which a second
// copy of the text in the program would make ambiguous.
TEST_F(Builder, MarkerOccursOnceInTheBuilder) {
  EXPECT_EQ(count(builder_, MORVANDA_SCRIPT_MARKER), 1u);
}

TEST_F(Builder, BuildsInstallExe) {
  const std::string script = script_of(600);
  write_file(dir_ + "/INSTALL.SCR", script);
  for (const char* arg : {"B", "b"}) {
    // Without this the second pass could succeed on the file left by the first.
    std::filesystem::remove(dir_ + "/INSTALL.EXE");
    ProgramRun r = run_program(dir_, dir_ + "/KITWEAVE.EXE", {arg});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nBuilding INSTALL.EXE\n");
    const std::string built = read_file(dir_ + "/INSTALL.EXE");
    ASSERT_EQ(built.size(), padded_length(builder_.size())) << arg;
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/INSTALL.EXE").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // Byte for byte the builder, except the buffer (the script and zeros) and the padding.
    const std::size_t at = builder_.find(MORVANDA_SCRIPT_MARKER);
    EXPECT_EQ(built.substr(0, at), builder_.substr(0, at));
    EXPECT_EQ(built.substr(at, kScriptBuffer),
              script + std::string(kScriptBuffer - script.size(), '\0'));
    // The length leaves out the padding, 1 to 16 bytes after the builder's own end.
    EXPECT_EQ(built.substr(at + kScriptBuffer, builder_.size() - at - kScriptBuffer),
              builder_.substr(at + kScriptBuffer));
    EXPECT_EQ(count(built, MORVANDA_SCRIPT_MARKER), 0u);
  }
}

TEST_F(Builder, AFileWithoutTheMarkerGoesToDebug) {
  // The builder reads KITWEAVE.EXE in its current directory: here a built installer, in which
  // the running builder's marker is not found.
  write_file(dir_ + "/INSTALL.SCR", script_of(300));
  ASSERT_EQ(run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"}).status, 0);
  const std::string sub = dir_ + "/SUB";
  std::filesystem::create_directory(sub);
  std::filesystem::copy_file(dir_ + "/INSTALL.EXE", sub + "/KITWEAVE.EXE");
  const std::string built = read_file(sub + "/KITWEAVE.EXE");
  ProgramRun r = run_program(sub, dir_ + "/KITWEAVE.EXE", {"B"});
  EXPECT_EQ(r.status, 0);
  // The address printed after a failed search is the size of the searched image. SUB holds no
  // INSTALL.SCR, yet the missing buffer is what gets reported.
  EXPECT_EQ(r.out, "\nBuilding INSTALL.EXE\nCould not find the script buffer\nscript_address = " +
                       std::to_string(built.size()) + "\n");
  const std::string debug = read_file(sub + "/debug");
  // The input is itself a padded file, so its size is a multiple of 16 and debug comes out 16
  // bytes longer.
  ASSERT_EQ(debug.size(), padded_length(built.size()));
  EXPECT_EQ(debug.substr(0, built.size()), built);
  EXPECT_FALSE(std::filesystem::exists(sub + "/INSTALL.EXE"));
}

TEST_F(Builder, RefusesWhatItCannotBuild) {
  // No INSTALL.SCR.
  ProgramRun r = run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"});
  // Errno 2 is ENOENT on Linux.
  EXPECT_EQ(r.out, "\nBuilding INSTALL.EXE\nCould not open INSTALL.SCR\nErrno = 2\n");
  // A script over the buffer's capacity: nothing written.
  write_file(dir_ + "/INSTALL.SCR", std::string(6000, ';'));
  r = run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"});
  EXPECT_EQ(r.out, "\nBuilding INSTALL.EXE\nINSTALL.SCR is longer than 4999 characters\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/INSTALL.EXE"));
  // The T mode refuses it as well, before opening any window.
  r = run_program(dir_, dir_ + "/KITWEAVE.EXE", {"T"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nINSTALL.SCR is longer than 4999 characters\n");
  // A builder under another name cannot read itself.
  std::filesystem::rename(dir_ + "/KITWEAVE.EXE", dir_ + "/BUILDER.EXE");
  // The name KITWEAVE.EXE is fixed, whatever the program was started as. The refusal comes before
  // the Building line and before the overlong INSTALL.SCR, which is still there, is noticed.
  r = run_program(dir_, dir_ + "/BUILDER.EXE", {"B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nCould not open KITWEAVE.EXE\n");
}

TEST_F(Builder, WithoutScriptFileTheRunModesSaySo) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"t"}}) {
    ProgramRun r = run_program(dir_, dir_ + "/KITWEAVE.EXE", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nCould not open INSTALL.SCR\n");
  }
}

TEST_F(Builder, WorksInADirectoryOutsideEveryDrive) {
  // The drives A:, C: and D: are mounted on folders beside this one.
  const std::string out = d_.top() + "/Outside";
  std::filesystem::create_directory(out);
  std::filesystem::copy_file(dir_ + "/KITWEAVE.EXE", out + "/KITWEAVE.EXE");
  write_file(out + "/INSTALL.SCR", script_of(300));
  // Getting as far as the terminal check shows that INSTALL.SCR was found through the current
  // directory, without a DOS drive that covers it.
  ProgramRun r = run_program(out, out + "/KITWEAVE.EXE", {"T"});
  EXPECT_EQ(r.status, 1);  // the script is read; running it needs a terminal
  EXPECT_EQ(r.out, "install: standard input and output must be a terminal\n");
  r = run_program(out, out + "/KITWEAVE.EXE", {"B"});
  EXPECT_EQ(r.out, "\nBuilding INSTALL.EXE\n");
  EXPECT_EQ(read_file(out + "/INSTALL.EXE").size(), padded_length(builder_.size()));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/INSTALL.EXE"));
}

TEST_F(Builder, BothProgramsTellTheirVersion) {
  write_file(dir_ + "/INSTALL.SCR", script_of(200));
  ASSERT_EQ(run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"}).status, 0);
  // With 200 characters INSTALL.EXE counts as built, and it still answers these options instead of
  // running its script.
  for (const char* prog : {"KITWEAVE.EXE", "INSTALL.EXE"}) {
    ProgramRun r = run_program(dir_, dir_ + "/" + prog, {"--version"});
    EXPECT_EQ(r.status, 0) << prog;
    EXPECT_EQ(r.out, std::string("install ") + MORVANDA_VERSION + "\n") << prog;
    r = run_program(dir_, dir_ + "/" + prog, {"-h"});
    EXPECT_EQ(r.status, 0) << prog;
    // rfind from position 0 tests only the beginning of the output. Both programs name
    // KITWEAVE.EXE in their usage.
    EXPECT_EQ(r.out.rfind("usage: KITWEAVE.EXE [T]", 0), 0u) << prog << ": " << r.out;
  }
}

// Four characters do replace the marker, but they are fewer than kBuiltMin, so INSTALL.EXE goes on
// looking for a script file. Removing INSTALL.SCR makes that visible in the message.
TEST_F(Builder, AShortScriptLeavesTheInstallerUnbuilt) {
  write_file(dir_ + "/INSTALL.SCR", "end\n");
  ASSERT_EQ(run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"}).status, 0);
  std::filesystem::remove(dir_ + "/INSTALL.SCR");
  ProgramRun r = run_program(dir_, dir_ + "/INSTALL.EXE", {});
  EXPECT_EQ(r.out, "\nCould not open INSTALL.SCR\n");
}

// With both files gone, a program that obeyed B would complain about KITWEAVE.EXE, and one that
// read its script from disk about INSTALL.SCR. The terminal message can therefore only come from
// the embedded script.
TEST_F(Builder, ABuiltInstallerRunsItsScriptEvenWithB) {
  write_file(dir_ + "/INSTALL.SCR", script_of(200));
  ASSERT_EQ(run_program(dir_, dir_ + "/KITWEAVE.EXE", {"B"}).status, 0);
  std::filesystem::remove(dir_ + "/INSTALL.SCR");
  std::filesystem::remove(dir_ + "/KITWEAVE.EXE");
  // It goes for the terminal to run its script instead of building (here there is none).
  ProgramRun r = run_program(dir_, dir_ + "/INSTALL.EXE", {"B"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "install: standard input and output must be a terminal\n");
}

}  // namespace
}  // namespace mv::install
