/*
 * Tests the help compiler in two ways: by calling compile_help_source directly, and by running the
 * mkhelp program on files in a temporary directory. The direct tests compare a whole file image
 * byte for byte, then go through faulty sources and the trimming of pages. The program tests look
 * at the exit status, the messages on standard error and what happens to the output file.
 */
#include "setup/help/help_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mv::setup {
namespace {

std::vector<HelpSourceError> faults_of(const std::string& src, HelpLimits limits = {}) {
  std::vector<HelpSourceError> errors;
  compile_help_source(src, limits, &errors);
  return errors;
}

// A fixture source gives exactly these bytes: the "*I" line, one 36-byte record per category
// with its number, name and text offset, the end record, then the texts in CR LF lines.
TEST(HelpSource, FixtureGivesExactIndexRecordsAndOffsets) {
  // Mixes LF and CR LF ends, a comment and a blank line at the end of a page. None of these may
  // show in the image, which uses CR LF throughout.
  const std::string src =
      "@# comment\n"
      "@ 1 Help\r\n"
      " See ^Keys^.\n"
      "\n"
      "@ 300 Keys\n"
      "one\n"
      "*P\n"
      "two ^^\n";
  std::vector<HelpSourceError> errors;
  std::vector<kit::HelpTopic> topics = compile_help_source(src, {}, &errors);
  ASSERT_TRUE(errors.empty()) << errors[0].message;
  const std::string img = kit::help_file_image(topics);

  const std::string head = "*I Morvanda help\r\n";  // 18 bytes
  const std::string text1 = " See ^Keys^.\r\n*E\r\n";
  const std::string text2 = "one\r\n*P\r\ntwo ^^\r\n*E\r\n";
  // The three records are the two categories and the end record.
  const std::size_t t1 = 18 + 3 * 36;  // 126
  // text1 is 18 bytes long, so t2 is 144. Both offsets are below 256, so setting the first offset
  // byte, r[32], is enough.
  const std::size_t t2 = t1 + text1.size();
  std::string expect = head;
  std::string r(36, '\0');
  r[0] = 1;
  r.replace(2, 4, "Help");
  r[32] = static_cast<char>(t1);
  expect += r;
  r.assign(36, '\0');
  // The number is stored low byte first: 300 is 0x012C, giving 0x2C and then 0x01.
  r[0] = 300 & 0xFF;
  r[1] = 300 >> 8;
  r.replace(2, 4, "Keys");
  r[32] = static_cast<char>(t2);
  expect += r;
  r.assign(36, '\0');
  // The end record has number 0, no name and an offset field with all bits set.
  r.replace(32, 4, "\xFF\xFF\xFF\xFF");
  expect += r;
  expect += text1 + text2;
  EXPECT_EQ(img, expect);
}

TEST(HelpSource, FaultsAreRefusedWithTheirLines) {
  struct Case {
    std::string src;
    int line;
    const char* says;
  } cases[] = {
      {"@ 1 Help\n" + std::string(80, 'x') + "\n", 2, "line of 80 characters"},
      {"@ 1 Help\nx\n@ 1 Other\ny\n", 3, "category 1 given twice"},
      {"@ 1 Help\nx\n@ 2 Help\ny\n", 3, "name \"Help\" given twice"},
      {"@ 1 Help\nsee ^Nowhere^\n", 2, "cross-reference to \"Nowhere\""},
      {"@ 1 Help\nsee ^help^\n", 2, "cross-reference to \"help\""},  // names compare exactly
      {"text first\n@ 1 Help\nx\n", 1, "before the first category"},
      {"@ 1 Help\n*Page\n", 2, "may not begin"},
      {"@ 1 Help\n*e\n", 2, "may not begin"},
      {"@ 1 Help\nx\n*P\n\n@ 2 Two\ny\n", 5, "empty page"},
      {"@ 1 Help\n@ 2 Two\ny\n", 2, "empty page"},
      {"@ 0 Help\nx\n", 1, "unknown '@' line"},
      {"@ 70000 Help\nx\n", 1, "unknown '@' line"},
      {"@1 Help\nx\n", 1, "unknown '@' line"},
      {"@ 1 " + std::string(30, 'n') + "\nx\n", 1, "1 to 29 characters"},
      {"@ 1 Help\ntab\there\n", 2, "control or non-ASCII"},
      {"@ 1 Help\ncaf\xc3\xa9\n", 2, "control or non-ASCII"},
      {"@ 1 Help\n" + std::string(64, 'w') + "\n", 2, "64 characters wide"},
      {"", 0, "no category"},
  };
  for (const Case& c : cases) {
    // Some sources have further faults: "@ 0 Help" opens no category, so its text line and the
    // source as a whole are reported as well. Only the first entry is compared, so the order in
    // which the compiler finds faults matters here.
    std::vector<HelpSourceError> e = faults_of(c.src);
    ASSERT_FALSE(e.empty()) << c.src;  // the first fault is the one the case is about
    EXPECT_EQ(e[0].line, c.line) << c.src;
    EXPECT_NE(e[0].message.find(c.says), std::string::npos) << e[0].message;
  }
  // Marks do not count for the window's width, and a page may fill the window exactly.
  EXPECT_TRUE(faults_of("@ 1 Help\n^Help^" + std::string(59, 'w') + "\n").empty());
  std::string page = "@ 1 Help\n";
  // Three lines fill a window of three rows exactly. The fourth line, added below, gives one fault
  // for the page and not one for each extra line, because the length is measured when the page
  // closes.
  for (int i = 0; i < 3; ++i) page += "line\n";
  EXPECT_TRUE(faults_of(page, HelpLimits{63, 3}).empty());
  std::vector<HelpSourceError> e = faults_of(page + "line\n", HelpLimits{63, 3});
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NE(e[0].message.find("page of 4 lines"), std::string::npos);
}

TEST(HelpSource, BlankLinesEndingAPageAreDropped) {
  std::vector<HelpSourceError> errors;
  // The blank line before "x" stays, since only the end of a page is trimmed. The line of two
  // blanks counts as blank and goes with the empty ones around it.
  auto topics = compile_help_source("@ 1 Help\n\nx\n  \n\n*P\ny\n\n", {}, &errors);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].pages, (std::vector<std::vector<std::string>>{{"", "x"}, {"y"}}));
}

}  // namespace
}  // namespace mv::setup

namespace mv::setup {
namespace {

// The mkhelp program beside this test: a good source gives the file, a faulty one the faults
// with their lines, status 1 and no change to an existing output file.
class MkhelpProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string exe(buf, static_cast<std::size_t>(n));
    // mkhelp is expected in the directory of the test binary, wherever the test is started from.
    mkhelp_ = exe.substr(0, exe.rfind('/')) + "/mkhelp";
    char tmpl[] = "/tmp/mkhelp_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes source to a file, runs mkhelp on it and returns the exit status, with standard error in
  // *err. All runs in one test share dir_, so an OUT.HLP from an earlier run is still there for
  // the next.
  int run(const std::string& source, std::string* err) {
    std::ofstream(dir_ + "/src.txt", std::ios::binary) << source;
    const std::string cmd =
        "'" + mkhelp_ + "' '" + dir_ + "/src.txt' '" + dir_ + "/OUT.HLP' 2>'" + dir_ + "/err'";
    const int st = std::system(cmd.c_str());
    *err = slurp(dir_ + "/err");
    // std::system returns a wait status, not the exit code, so it has to be unpacked; an end by
    // signal gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string mkhelp_, dir_;
};

TEST_F(MkhelpProgram, WritesTheFileOrRefusesWithoutTouchingIt) {
  std::string err;
  ASSERT_EQ(run("@ 1 Help\nSee ^Keys^\n@ 15 Keys\nkeys\n", &err), 0) << err;
  // Kept so that the refused run below can be shown to leave the same bytes in place.
  const std::string good = slurp(dir_ + "/OUT.HLP");
  EXPECT_EQ(good, kit::help_file_image({{1, "Help", {{"See ^Keys^"}}}, {15, "Keys", {{"keys"}}}}));
  EXPECT_EQ(run("@ 1 Help\nSee ^Nowhere^\n@ 1 Again\nx\n", &err), 1);
  EXPECT_NE(err.find("src.txt:2: cross-reference to \"Nowhere\""), std::string::npos) << err;
  EXPECT_NE(err.find("src.txt:3: category 1 given twice"), std::string::npos) << err;
  EXPECT_EQ(slurp(dir_ + "/OUT.HLP"), good);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/OUT.HLP.tmp"));
}

}  // namespace
}  // namespace mv::setup
