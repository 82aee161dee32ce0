#include "setup/help_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "kit/help_file.h"

namespace mv::setup {
namespace {

TEST(HelpTitles, TheTableByNumber) {
  struct Case {
    int n;
    const char* title;
  } cases[] = {
      {0, "[ Help ]"},   {1, "[ Help ]"},     {4, "[ Print]"},  {16, "[ Fixed Holidays ]"},
      {17, "[ Help ]"},  {26, "[ Use IBM ]"}, {30, "[ ??? ]"},  {36, "[ Editor Highlight Color ]"},
      {39, "[ Setup ]"}, {49, "[ Go To ]"},   {50, "[ Help ]"}, {-3, "[ Help ]"}};
  for (const Case& c : cases) EXPECT_EQ(help_title(c.n), c.title) << c.n;
}

TEST(HelpDirectories, CurrentDirectoryFirstThenTheProgramsThenTheInstalledOne) {
  std::vector<std::string> d = help_directories();
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(d[0], "");
  EXPECT_EQ(d[1].substr(d[1].rfind('/') + 1), "setup");  // this test program's directory
  EXPECT_EQ(d[2], d[1].substr(0, d[1].rfind('/')) + "/share/morvanda");
  EXPECT_NE(d.back().find("share/morvanda"), std::string::npos);
}

// The help file the build made from setup/help/morvanda.txt.
class BuiltHelpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build directory: MORVANDA_BINARY_DIR, else the parent of this program's directory.
    std::string bin;
    if (const char* b = std::getenv("MORVANDA_BINARY_DIR")) {
      bin = b;
    } else {
      const std::string exe_dir = help_directories()[1];
      bin = exe_dir.substr(0, exe_dir.rfind('/'));
    }
    file_ = kit::HelpFile::open(bin + "/bin/" + kHelpFileName);
    ASSERT_TRUE(file_) << "no built help file in " << bin << "/bin";
  }
  // Every cross-reference name on every page of the category at off.
  std::vector<std::string> refs_of(std::uint32_t off) {
    std::vector<std::string> refs;
    for (int p = 0;; ++p) {
      kit::HelpPage page = file_->page(off, p);
      for (const std::string& line : page.lines)
        for (const kit::HelpSpan& s : kit::split_help_line(line))
          if (s.xref) refs.push_back(s.text);
      if (!page.more) break;
    }
    return refs;
  }
  std::unique_ptr<kit::HelpFile> file_;
};

TEST_F(BuiltHelpFile, EveryCategoryIsThereReachableAndEveryReferenceResolves) {
  // Every category the program sets has a text.
  for (int n : program_help_categories()) EXPECT_TRUE(file_->find(n)) << n;

  std::map<std::string, int> by_name;
  for (const auto& e : file_->entries()) by_name[e.name] = e.number;
  ASSERT_GE(by_name.size(), program_help_categories().size());

  // From the categories the program sets, the references reach every category of the file,
  // and every reference names one.
  std::set<int> seen(program_help_categories().begin(), program_help_categories().end());
  std::vector<int> todo(seen.begin(), seen.end());
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    for (const std::string& ref : refs_of(*file_->find(n))) {
      auto it = by_name.find(ref);
      ASSERT_NE(it, by_name.end()) << "category " << n << " refers to \"" << ref << "\"";
      if (seen.insert(it->second).second) todo.push_back(it->second);
    }
  }
  for (const auto& e : file_->entries()) EXPECT_TRUE(seen.count(e.number)) << e.name;

  // A category reached by number and by name is the same text, and has a title of its own.
  for (const auto& e : file_->entries()) {
    EXPECT_EQ(file_->find(e.number), file_->find(e.name));
    EXPECT_TRUE(e.number == 1 || help_title(e.number) != "[ Help ]") << e.number;
  }
}

// The Setup page says what the form does (setup_screen_test.cpp shows that it does it): only
// Esc on the first three fields cancels, a picker that has run ends the form accepted, and Up
// and Down move the picker's box, not the form's field.
TEST_F(BuiltHelpFile, SetupPageSaysWhatTheFormDoes) {
  std::string text;
  const std::optional<std::uint32_t> off = file_->find(std::string_view("Setup"));
  ASSERT_TRUE(off);
  for (int p = 0;; ++p) {
    kit::HelpPage page = file_->page(*off, p);
    for (const std::string& line : page.lines) text += line + " ";
    if (!page.more) break;
  }
  std::string flat;  // blanks squeezed: the sentences whatever their line breaks
  for (char c : text)
    if (c != ' ' || (!flat.empty() && flat.back() != ' ')) flat += c;
  struct Claim {
    const char* words;
    bool said;
  };
  const Claim claims[] = {
      {"ESC in one of these three fields cancels Setup: nothing is stored.", true},
      {"It is the only way out of Setup that stores nothing.", true},
      {"they move only the picker's box, never to another field.", true},
      {"Once a picker has run, Setup always ends this way.", true},
      {"ESC in the setup form cancels it", false},
      {"Move with ENTER, Tab, Up and Down;", false},
      {"colours you picked are put back", false},
  };
  for (const Claim& c : claims)
    EXPECT_EQ(flat.find(c.words) != std::string::npos, c.said) << c.words;
}

}  // namespace
}  // namespace mv::setup
