// Find: the search over a note's text, the walk over the notes in date order, and the command
// driven by keys on a headless screen.
#include "transfer/find_notes.h"

#include <gtest/gtest.h>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/program_state.h"
#include "editor/text_buffer.h"
#include "platform/headless.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::transfer {
namespace {

constexpr int W = ed::kNoteWidth;

std::string line(std::string s) {
  s.resize(W, ' ');
  return s;
}

TEST(FindSearch, CaseBlanksAndLineEnds) {
  const std::string across = std::string(71, ' ') + "MEE" + line("TING at noon");
  struct Case {
    std::string text, typed;
    long at;
  } cases[] = {
      {line("the MEETING"), "meeting", 4},
      {line("the Meeting"), "MEETING", 4},
      {line("the meeting"), "Meeting  ", 4},  // trailing blanks of the phrase go
      {line("a  b"), "a b", -1},
      {line("a b"), "a  b", -1},
      {line("x a  b"), "a  b", 2},
      {across, "meeting", 71},                   // across the line end
      {line("meet") + line("meet"), "meet", 0},  // the first match only
      {"", "", -1},                              // an empty text never matches
      {"x", "", 0},                              // an empty phrase matches its first character
      {line(""), "   ", 0},
      {"mee", "meeting", -1},
      {std::string("ab\0meeting", 10), "meeting", -1},  // the text ends at its zero byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(findmatch(c.text, findphrase(c.typed)), c.at) << c.typed << "|" << c.text;
}

TEST(FindSearch, LineOfAMatch) {
  EXPECT_EQ(findline(0), 1);
  EXPECT_EQ(findline(3 * W + 73), 5) << "column 73 of line 4 highlights line 5";
  EXPECT_EQ(findline(4 * W), 5) << "column 0 of line 5";
  EXPECT_EQ(findline(4 * W + 72), 5);
}

class FindWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    cal::ProgramState& st = cal::state();
    st = cal::ProgramState{};
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    ASSERT_EQ(
        cal::add_record(db(), nullptr,
                        cal::CalendarRecord{cal::kConfigDate, cal::kTimeText,
                                            cal::short_note_blanks(), "A", st.config.stored()}),
        1);
    // Notes of several months, added out of date order, with a phone entry beside them.
    note("20260305", line("Team meeting") + line("second MEETING"));
    note("20251224", line("nothing here"));
    note("20260101", "");
    note("20250710", line("") + line("") + line("") + std::string(73, ' ') + "Mee" + line("ting"));
    note("20261120", line("meeting"));
    ASSERT_EQ(
        cal::add_record(db(), nullptr, cal::CalendarRecord{"", "", "meeting", "P", "meeting"}), 1);
  }
  void TearDown() override {
    cal::testing::close_database(cal::state());
    cal::state() = cal::ProgramState{};
  }
  static ISAMDB* db() { return cal::database(cal::state()); }
  static void note(const char* date, const std::string& text) {
    ASSERT_EQ(cal::write_note(db(), date, text), 1);
  }
  // Dates and lines shown, in order; stop_after ends the walk after that many hits.
  std::vector<std::string> walk(const std::string& phrase, int stop_after = 100,
                                int* searched = nullptr) {
    std::vector<std::string> hits;
    std::vector<char> buffer(12000);
    int n = findwalk(db(), findphrase(phrase), buffer, [&](const FindHit& h) {
      hits.push_back(std::string(h.date) + ":" + std::to_string(h.line));
      // Whatever the shown note does with the index cannot lose the walk's place.
      ISAMIDX* idx = isamgetindex(db(), cal::kDateIndex);
      isamlast(db(), idx);
      return static_cast<int>(hits.size()) < stop_after;
    });
    if (searched) *searched = n;
    return hits;
  }

  cal::testing::TempCwd cwd;
};

TEST_F(FindWalk, NotesWithTheirFirstMatchInDateOrder) {
  int searched = 0;
  EXPECT_EQ(walk("Meeting", 100, &searched),
            (std::vector<std::string>{"20250710:5", "20260305:1", "20261120:1"}));
  EXPECT_EQ(searched, 5) << "every note, and only notes";
}

TEST_F(FindWalk, EmptyPhraseShowsEveryNoteWithTextAtLineOne) {
  EXPECT_EQ(walk(""),
            (std::vector<std::string>{"20250710:1", "20251224:1", "20260305:1", "20261120:1"}));
}

TEST_F(FindWalk, StopEndsTheWalkAtOnce) {
  EXPECT_EQ(walk("meeting", 1), (std::vector<std::string>{"20250710:5"}));
  EXPECT_TRUE(walk("not in any note").empty());
}

TEST_F(FindWalk, ALongNoteIsSearchedWithinTheBuffer) {
  note("20270101", std::string(12500, 'x') + "meeting");
  note("20270102", std::string(11800, 'y') + "meeting");
  EXPECT_EQ(walk("meeting"),
            (std::vector<std::string>{"20250710:5", "20260305:1", "20261120:1", "20270102:160"}));
}

// Before each scripted event: the title row of the note window, and the highlighted text row.
class FindDevice : public HeadlessDevice {
 public:
  struct Shot {
    std::string title;
    int highlighted = -1;  // text row (0 = screen row 4) in highlight colour 3Eh, or -1
    std::string prompt;    // screen row 10, the prompt window's title
    std::string inside;    // screen row 11, the prompt window's inside
  };
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    if (pending() != last_) {
      last_ = pending();
      Shot s;
      s.title = screen().text(3, 2, 76);
      for (int r = 4; r <= 22; ++r)
        if (screen().at(r, 10).attr == 0x3E) s.highlighted = r - 4;
      s.prompt = screen().text(10, 19, 42);
      s.inside = screen().text(11, 19, 42);
      shots.push_back(s);
    }
    return HeadlessDevice::wait_event(timeout_ms);
  }
  std::vector<Shot> shots;

 private:
  std::size_t last_ = static_cast<std::size_t>(-1);
};

class FindCommand : public FindWalk {
 protected:
  void SetUp() override {
    FindWalk::SetUp();
    set_device(&dev);
  }
  void TearDown() override {
    set_device(nullptr);
    FindWalk::TearDown();
  }
  void type(std::string_view s) {
    for (char c : s) dev.push_key(bios_code_for_char(static_cast<std::uint8_t>(c)));
  }
  FindDevice dev;
};

TEST_F(FindCommand, EscShowsTheNextMatchingNoteAndEndsAfterTheLast) {
  type("MEETING");
  dev.push_keys({key::Enter, key::Esc, key::Esc, key::Esc});
  findnotes();
  EXPECT_EQ(dev.pending(), 0u);
  const auto& s = dev.shots;
  ASSERT_EQ(s.size(), 11u);
  EXPECT_NE(s[0].prompt.find("Enter phrase to find"), std::string::npos) << s[0].prompt;
  EXPECT_NE(s[8].title.find("Notes for July 10, 2025 - Press ESC to exit, F1 for help"),
            std::string::npos)
      << s[8].title;
  EXPECT_EQ(s[8].highlighted, 4) << "line 5";
  EXPECT_NE(s[9].title.find("Notes for March 5, 2026"), std::string::npos) << s[9].title;
  EXPECT_EQ(s[9].highlighted, 0);
  EXPECT_NE(s[10].title.find("Notes for November 20, 2026"), std::string::npos);
  // Nothing of the prompt or the note windows is left, and nothing was written.
  EXPECT_EQ(screen().text(11, 20, 12).find("SEARCHING"), std::string::npos);
  std::string t;
  ASSERT_TRUE(cal::read_note(db(), "20260305", t));
  EXPECT_EQ(t, line("Team meeting") + line("second MEETING"));
}

TEST_F(FindCommand, ViewOnlyAndF2EndsFindAtOnce) {
  type("meeting");
  dev.push_keys({key::Enter, 'x', key::Del, key::F2});
  findnotes();
  EXPECT_EQ(dev.pending(), 0u) << "F2 ended Find, no note after it was shown";
  std::string t;
  ASSERT_TRUE(cal::read_note(db(), "20250710", t));
  EXPECT_EQ(t.substr(3 * W), std::string(73, ' ') + "Mee" + line("ting")) << "unchanged";
  EXPECT_FALSE(ed::editstate().view_only);
}

TEST_F(FindCommand, NoMatchSaysSoAndWaitsForAKey) {
  for (const char* phrase : {"nowhere", "meeting at midnight"}) {
    SCOPED_TRACE(phrase);
    dev.shots.clear();
    type(phrase);
    dev.push_keys({key::Enter, ' '});
    findnotes();
    EXPECT_EQ(dev.pending(), 0u) << "the key after the message was waited for";
    ASSERT_FALSE(dev.shots.empty());
    EXPECT_NE(dev.shots.back().inside.find(" No note contains the phrase."), std::string::npos)
        << dev.shots.back().inside;
    for (const auto& s : dev.shots) EXPECT_EQ(s.title.find("Notes for"), std::string::npos);
    EXPECT_EQ(screen().text(11, 20, 40).find("No note"), std::string::npos) << "window closed";
  }
}

TEST_F(FindCommand, EscAtThePromptEndsWithoutSearching) {
  type("meeting");
  dev.push_keys({key::Esc});
  findnotes();
  EXPECT_EQ(dev.pending(), 0u);
  for (const auto& s : dev.shots) EXPECT_EQ(s.title.find("Notes for"), std::string::npos);
}

}  // namespace
}  // namespace mv::transfer
