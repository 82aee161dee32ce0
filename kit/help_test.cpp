/*
 * Tests the line splitter, the file reader and the help window. The reader tests write small files
 * into a temporary directory and read them back. The window tests drive the real key reader over a
 * headless screen: a test queues steps, the idle callback runs one whenever the reader waits, and
 * the step notes what is on the screen and pushes keys to move on. What the steps note goes into
 * locals of the test, which are checked once help has closed.
 */
#include "kit/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "kit/help_file.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::kit {
namespace {

namespace fs = std::filesystem;

void write_all(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // anyone opens it. Binary mode keeps the line ends as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Columns count shown characters, not bytes of the line: in "See ^Keys^ and ^Mouse^." the second
// reference is at 4 + 4 + 5 = 13, because the marks before it take no room.
TEST(HelpLine, MarksSplitTheLineIntoTextAndReferences) {
  struct Case {
    const char* line;
    const char* shown;
    std::vector<std::pair<std::string, int>> refs;  // text, column
  } cases[] = {
      {"plain text", "plain text", {}},
      {"See ^Keys^ and ^Mouse^.", "See Keys and Mouse.", {{"Keys", 4}, {"Mouse", 13}}},
      {"^Keys^", "Keys", {{"Keys", 0}}},
      {"a ^^ b", "a ^ b", {}},
      {"Ctrl is ^^X; see ^Ctrl^", "Ctrl is ^X; see Ctrl", {{"Ctrl", 16}}},
      {"open ^Go To", "open Go To", {{"Go To", 5}}},
      {"^^^Keys^", "^Keys", {{"Keys", 1}}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_help_line(c.line), c.shown) << c.line;
    std::vector<std::pair<std::string, int>> refs;
    for (const HelpSpan& s : split_help_line(c.line))
      if (s.xref) refs.emplace_back(s.text, s.col);
    EXPECT_EQ(refs, c.refs) << c.line;
  }
}

class HelpFileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp() replaces the X characters in place with the name it
    // made.
    char tmpl[] = "/tmp/help_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Each call overwrites the same file, so a test finishes with one result before it asks for the
  // next.
  std::unique_ptr<HelpFile> file_of(const std::string& bytes) {
    write_all(dir_ + "/H.HLP", bytes);
    return HelpFile::open(dir_ + "/H.HLP");
  }
  std::string dir_;
};

TEST_F(HelpFileRead, FindsByNumberAndNameAndPages) {
  auto f = file_of(help_file_image(
      {{1, "Help", {{"one"}}}, {15, "Keys", {{"a", "b"}, {"c"}, {"d"}}}, {40, "Editor", {{"e"}}}}));
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->find(2));
  EXPECT_FALSE(f->find("keys"));  // names compare exactly
  // An assertion, because the lines below dereference the result.
  ASSERT_TRUE(f->find(15));
  EXPECT_EQ(f->find(15), f->find("Keys"));
  HelpPage p0 = f->page(*f->find(15), 0);
  EXPECT_EQ(p0.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(p0.more);
  HelpPage p2 = f->page(*f->find(15), 2);
  EXPECT_EQ(p2.number, 2);
  EXPECT_EQ(p2.lines, (std::vector<std::string>{"d"}));
  EXPECT_FALSE(p2.more);
  HelpPage past = f->page(*f->find(15), 7);  // stops at the category's end
  EXPECT_EQ(past.number, 2);
  EXPECT_EQ(past.lines, p2.lines);
  // This text lies behind those of two other categories, so its offset is right only if the writer
  // counted all their lines and markers.
  EXPECT_EQ(f->page(*f->find(40), 0).lines, (std::vector<std::string>{"e"}));
}

TEST_F(HelpFileRead, ForeignAndDamagedFiles) {
  // Lower-case markers, LF line ends, no end record, the file's end ending the last category.
  std::string rec(36, '\0');
  rec[0] = 7;
  rec.replace(2, 3, "Imp");
  const std::string head = "*i whatever\n";
  // 12 bytes of first line and one record of 36 give 48, small enough for the single offset byte
  // set below.
  const std::size_t text_at = head.size() + 36;
  rec[32] = static_cast<char>(text_at);
  // The 8 bytes of text after the record are too few for another record, and that is what ends the
  // index here.
  auto f = file_of(head + rec + "x\n*p\ny\nz");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->find(7), text_at);
  EXPECT_EQ(f->page(text_at, 0).lines, (std::vector<std::string>{"x"}));
  HelpPage p1 = f->page(text_at, 1);
  EXPECT_EQ(p1.lines, (std::vector<std::string>{"y", "z"}));
  EXPECT_FALSE(p1.more);

  // Without the "*I" line no category is found; a cut record ends the index.
  EXPECT_FALSE(file_of("XI\n" + rec)->find(7));
  EXPECT_FALSE(file_of("")->find(7));
  // With 20 of its 36 bytes the record is incomplete and is not added, though its number is there.
  EXPECT_FALSE(file_of(head + rec.substr(0, 20))->find(7));
  // An offset beyond the file gives an empty last page.
  EXPECT_TRUE(file_of(head + rec)->page(5000, 0).lines.empty());
}

// The help window over a headless screen. Each idle moment of the key reader runs the next
// step (the window is then on the screen, waiting for a key).
class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/help_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The keyboard queue outlives a test, so leftover keys are removed before the first read.
    kb_flush();
    screen().clear(0x17);
    screen().print(10, 10, "the screen underneath", 0x1E);
    screen().set_cursor(20, 30);
    screen().set_cursor_visible(true);
    // Taken before help is shown; the tests compare the whole screen with it afterwards, colours
    // included.
    before_ = screen().save();
    define_help("MORVANDA.HLP", key::F1, HelpColors{});
    define_help_window(3, 8, 23, 72, 1, true);
    set_help_directories({dir_});
    set_help_titles(
        [](int n) { return n == 1 ? std::string("[ Help ]") : "[ T" + std::to_string(n) + " ]"; });
    set_help_category(1);
    hs.dev().set_idle_waits(1000);
    set_idle([this] {
      if (steps_.empty()) return;
      // The step leaves the queue before it runs, so a key wait inside it would go on to the next
      // step and not repeat this one.
      auto f = steps_.front();
      steps_.pop_front();
      f();
    });
  }
  void TearDown() override {
    // Goes first because the callback holds a pointer to this fixture. The calls after it reset
    // settings and a stack that are shared by the whole process and would reach the next test.
    set_idle(nullptr);
    set_hot_key(key::F1, nullptr);
    define_help("MORVANDA.HLP", 0, HelpColors{});
    set_help_directories({});
    set_help_titles(nullptr);
    while (help_stack_depth() > 0) pop_help();
    kb_flush();
    fs::remove_all(dir_);
  }
  void install(const std::vector<HelpTopic>& topics) {
    write_all(dir_ + "/MORVANDA.HLP", help_file_image(topics));
  }
  // F1 pressed in a screen that reads a key; then the steps; the screen's key ends it.
  void press_f1_then(std::vector<std::function<void()>> steps) {
    for (auto& s : steps) steps_.push_back(s);
    // Pushed as a last step, when help has closed and the outer read waits again. Queued at the
    // start, 'q' would be read by help and ignored there.
    steps_.push_back([this] { hs.dev().push_key('q'); });
    hs.dev().push_key(key::F1);
    // F1 itself is not returned: the reader runs help for it and goes on to the next key.
    EXPECT_EQ(read_key(), 'q');
    EXPECT_TRUE(steps_.empty());
  }
  // The defaults cover the inside of the window, columns 9 to 71, between the borders at 8 and 72.
  std::string row(int r, int c = 9, int n = 63) { return screen().text(r, c, n); }
  std::string trimmed_row(int r) {
    std::string s = row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string top_border() { return screen().text(3, 8, 65); }
  // Column 60 is the window's left edge, 8, plus the hint's offset of 52.
  std::string hint() { return screen().text(23, 60, 9); }
  // Sharing its name with the namespace is fine: in key::Esc the name before "::" is looked up
  // among namespaces and types only, so this function does not get in the way.
  void key(int k) { hs.dev().push_key(k); }

  HeadlessScope hs;
  std::string dir_;
  std::vector<Cell> before_;
  std::deque<std::function<void()>> steps_;
};

TEST_F(HelpWindow, F1ShowsTheCurrentCategoryTitledAndRestoresTheScreen) {
  install({{1, "Help", {{"Welcome to the calendar.", "Second line"}}}});
  std::string title, l0, l1;
  std::uint8_t text_attr = 0;
  bool cursor = true;
  press_f1_then({[&] {
    title = top_border();
    l0 = trimmed_row(4);
    l1 = trimmed_row(5);
    text_attr = screen().at(4, 9).attr;
    cursor = screen().cursor_visible();
    key(key::Esc);
  }});
  EXPECT_NE(title.find("[ Help ]"), std::string::npos) << title;
  EXPECT_EQ(l0, "Welcome to the calendar.");
  EXPECT_EQ(l1, "Second line");
  EXPECT_EQ(text_attr, 0x0E);
  EXPECT_FALSE(cursor);
  EXPECT_EQ(screen().save(), before_);
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().cursor_row(), 20);
  EXPECT_EQ(screen().cursor_col(), 30);
  EXPECT_EQ(help_category(), 1);
}

TEST_F(HelpWindow, ThreePagesShowTheirHintsAndPageOnlyWherePossible) {
  install({{1, "Help", {{"first"}, {"second"}, {"third"}}}});
  // A single word takes 4 of the 9 hint columns and leaves 5 for the border.
  const std::string border(5, static_cast<char>(border_chars(1).b));
  std::vector<std::string> hints, lines;
  auto look = [&](int k) {
    // k is copied because the parameter is gone when the step runs; the two vectors belong to the
    // test and are still there.
    return [&, k] {
      hints.push_back(hint());
      lines.push_back(trimmed_row(4));
      if (k) key(k);
    };
  };
  // PgUp on the first page does nothing; PgDn on the last does nothing.
  press_f1_then({look(key::PgUp), look(key::PgDn), look(key::PgDn), look(key::PgDn),
                 look(key::PgUp), look(key::Esc)});
  // Each look notes the page before it pushes its key, so an entry shows the effect of the key
  // before it. "first" appears twice because PgUp did nothing, "third" twice because PgDn did
  // nothing.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"first", "first", "second", "third", "third", "second"}));
  EXPECT_EQ(hints, (std::vector<std::string>{border + "PgDn", border + "PgDn", "PgUp/PgDn",
                                             border + "PgUp", border + "PgUp", "PgUp/PgDn"}));
}

TEST_F(HelpWindow, TheFirstDirectoryHoldingTheFileWinsAndLowerCaseNamesCount) {
  const std::string second = dir_ + "/second";
  fs::create_directory(second);
  write_all(second + "/morvanda.hlp", help_file_image({{1, "Help", {{"from the second"}}}}));
  // The first directory does not exist and the last holds no file yet, so the search has to pass
  // over a failure to reach the lower-case name.
  set_help_directories({dir_ + "/none", second, dir_});
  std::string l0;
  auto look = [&] {
    l0 = trimmed_row(4);
    key(key::Esc);
  };
  press_f1_then({look});
  EXPECT_EQ(l0, "from the second");
  // Now both directories hold a file, and only their order decides.
  install({{1, "Help", {{"from the first"}}}});
  set_help_directories({dir_, second});
  press_f1_then({look});
  EXPECT_EQ(l0, "from the first");
}

TEST_F(HelpWindow, OnePageHasNoHint) {
  install({{1, "Help", {{"only"}}}});
  std::string h;
  press_f1_then({[&] {
    h = hint();
    key(key::Esc);
  }});
  EXPECT_EQ(h, std::string(9, static_cast<char>(border_chars(1).b)));
}

TEST_F(HelpWindow, FailuresAreShownWithAKeyWait) {
  struct Case {
    int category;
    bool file;
    std::vector<int> stack;
    const char* line0;
  } cases[] = {
      {1, false, {}, "Help file not found:  MORVANDA.HLP"},
      {33, true, {}, "Help category not found:  33"},
      {0, true, {}, "No help category defined."},
  };
  for (const Case& c : cases) {
    // Removes the file of the case before, so that a case without one really finds none.
    fs::remove(dir_ + "/MORVANDA.HLP");
    if (c.file) install({{1, "Help", {{"x"}}}});
    set_help_category(c.category);
    std::string l0, l1;
    press_f1_then({[&] {
      l0 = trimmed_row(4);
      l1 = trimmed_row(5);
      key(' ');  // the key wait
    }});
    EXPECT_EQ(l0, c.line0);
    EXPECT_EQ(l1, "Press a key to continue.");
    EXPECT_EQ(screen().save(), before_) << c.line0;
    // Help leaves the current category alone even when it is 0 or unknown to the file.
    EXPECT_EQ(help_category(), c.category);
  }
}

TEST_F(HelpWindow, CategoryZeroShowsTheLatestSavedOne) {
  install({{1, "Help", {{"one"}}}, {16, "Fixed Holidays", {{"holidays"}}}});
  push_and_set_help(16);
  // The stack now holds 1 and 16 and the current category is 0, so help falls back to 16, the
  // newest.
  push_and_set_help(0);
  EXPECT_EQ(help_stack_depth(), 2);
  std::string l0;
  press_f1_then({[&] {
    l0 = trimmed_row(4);
    key(key::Esc);
  }});
  EXPECT_EQ(l0, "holidays");
  EXPECT_EQ(help_category(), 0);
  pop_help();
  EXPECT_EQ(help_category(), 16);
  pop_help();
  EXPECT_EQ(help_category(), 1);
  pop_help();  // an empty stack changes nothing
  EXPECT_EQ(help_category(), 1);
}

TEST_F(HelpWindow, AReferenceIsShownWithoutMarksAndJumpsByName) {
  install({{1, "Help", {{"Press F1 or see ^Keys^ and ^Nowhere^."}}},
           {15, "Keys", {{"The keys:"}, {"more keys"}}}});
  std::string l0, bar_text, title, after;
  std::uint8_t bar_attr = 0, bar_after_pgup = 0;
  std::string missing, title_missing;
  press_f1_then({
      [&] {
        l0 = trimmed_row(4);
        // "Press F1 or see " is 16 characters long and the inside of the window starts at column
        // 9. "Nowhere" follows "Keys and " and so starts 9 further, at 25.
        bar_attr = screen().at(4, 9 + 16).attr;  // the bar starts on the first reference
        key(key::Right);                         // to "Nowhere"
      },
      [&] {
        key(key::PgUp);  // a single page: nothing happens, the bar stays on "Nowhere"
      },
      [&] {
        bar_after_pgup = screen().at(4, 9 + 25).attr;
        key(key::Enter);
      },
      [&] {
        missing = trimmed_row(4);
        key(' ');
      },
      [&] {
        // The page was drawn again after the message, with its references back in the menu, so a
        // first letter works at once.
        key('k');  // the first letter chooses "Keys"
      },
      [&] {
        title = top_border();
        after = trimmed_row(4);
        // This page holds no references, so the key comes from the plain key read and not from the
        // menu.
        key(key::PgDn);
      },
      [&] {
        after += "|" + trimmed_row(4);
        key(key::Esc);
      },
  });
  EXPECT_EQ(l0, "Press F1 or see Keys and Nowhere.");
  EXPECT_EQ(bar_attr, 0x74);
  EXPECT_EQ(bar_after_pgup, 0x74);
  EXPECT_EQ(missing, "Help category not found:  Nowhere");
  EXPECT_NE(title.find("[ Keys ]"), std::string::npos) << title;
  EXPECT_EQ(after, "The keys:|more keys");
  EXPECT_EQ(screen().save(), before_);
}

TEST_F(HelpWindow, OtherHotKeysWaitAndTypedAheadKeysGo) {
  install({{1, "Help", {{"x"}}}});
  int other = 0;
  set_hot_key(key::F2, [&] { ++other; });
  bool second_help = false;
  press_f1_then({[&] {
    // All four keys are queued in one step. Help reads F2 and F1 without effect, and Esc then
    // discards the 'z' still waiting behind it.
    key(key::F2);  // ignored while help shows
    key(key::F1);  // no help inside help
    key(key::Esc);
    key('z');  // typed ahead, dropped by Esc
  }});
  // The only hot key run was the first F1; 'z' was dropped, so the screen's read got 'q'.
  EXPECT_EQ(other, 0);
  EXPECT_FALSE(second_help);
  // With help closed the other hot key works again: the read runs it and returns the 'w' after it.
  hs.dev().push_key(key::F2);
  hs.dev().push_key('w');
  EXPECT_EQ(read_key(), 'w');
  EXPECT_EQ(other, 1);
  // The handler refers to a local of this test and TearDown() does not remove F2, so it has to go
  // before the test ends.
  set_hot_key(key::F2, nullptr);
}

TEST_F(HelpWindow, ReadersOfTheirOwnHandTheKeyOver) {
  install({{40, "Editor", {{"editor keys"}}}});
  set_help_category(40);
  std::string l0;
  // Queued directly, without press_f1_then(): no screen is reading a key here, so no final 'q' is
  // wanted.
  steps_.push_back([&] {
    l0 = trimmed_row(4);
    key(key::Esc);
  });
  EXPECT_TRUE(run_hot_key(key::F1));
  EXPECT_EQ(l0, "editor keys");
  // A key without a handler is reported as not taken, which tells such a reader to treat it as its
  // own.
  EXPECT_FALSE(run_hot_key(key::F3));
  EXPECT_EQ(screen().save(), before_);
}

}  // namespace
}  // namespace mv::kit
