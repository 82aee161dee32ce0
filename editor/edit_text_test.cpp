// The editor loop: the key table, the modified flag, tabs, paging, view-only, the mouse, the
// error box, the help window and the alarm proposal.
#include "editor/edit_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <variant>

#include "calendar/program_state.h"
#include "editor/editor_input.h"
#include "editor/editor_testutil.h"
#include "editor/paragraph.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace mv::ed {
namespace {

constexpr int W = kNoteWidth;

// Keys and mouse states in order; when the script runs out, Esc ends the editor.
class ScriptInput : public EditorInput {
 public:
  void key(int code) { steps_.emplace_back(code); }
  void text(const std::string& t) {
    for (unsigned char c : t) key(c);
  }
  // row is a screen row. The tests open the window at row 3, so its text starts at row 4 and
  // screen row 6 is text row 2. left_releases stands for a release counted since the last look.
  void mouse_at(int row, bool left, bool right = false, int left_releases = 0) {
    MouseState m;
    m.present = true;
    m.row = row;
    m.col = 10;
    m.left_down = left;
    m.right_down = right;
    m.left_releases = left_releases;
    steps_.emplace_back(m);
  }
  // Set when a key is asked for and the script has none to give. run() checks it, so a script that
  // lost its Esc fails the test and does not end quietly on the substitute.
  bool exhausted = false;
  int idles = 0;

  // A mouse step is taken by a wait with a time limit, as a real mouse event would end it.
  // A mouse state just taken is looked at (mouse()) before any key.
  bool key_waiting(int timeout) override {
    // Holds back the keys until mouse() has fetched the new state. Without this the editor would
    // find the next key waiting and skip the mouse step.
    if (fresh_mouse_) return false;
    if (steps_.empty()) return true;  // the Esc below
    if (std::holds_alternative<MouseState>(steps_.front())) {
      // The step stays queued on a wait of 0. The editor then looks at the previous mouse state,
      // and its timed wait takes this step for the following pass.
      if (timeout == 0) return false;
      mouse_ = std::get<MouseState>(steps_.front());
      steps_.pop_front();
      fresh_mouse_ = true;
      return false;
    }
    return true;
  }
  int read_key() override {
    if (steps_.empty() || !std::holds_alternative<int>(steps_.front())) {
      exhausted = true;
      return key::Esc;
    }
    const int k = std::get<int>(steps_.front());
    steps_.pop_front();
    // The hook runs after the key is taken but before the editor acts on it, so it sees the screen
    // as the previous key left it.
    if (on_read) on_read(k);
    return k;
  }
  std::function<void(int)> on_read;  // called with each key as it is read
  bool scroll_lock() override { return false; }
  MouseState mouse() override {
    fresh_mouse_ = false;
    return mouse_;
  }
  void clear_mouse_counts() override {}
  void show_mouse(bool) override {}
  void idle() override { ++idles; }

 private:
  std::deque<std::variant<int, MouseState>> steps_;
  MouseState mouse_;
  bool fresh_mouse_ = false;
};

class EditText : public ::testing::Test {
 protected:
  // The editing state is shared by the tests, and edittext leaves the block marks and view_only to
  // its caller, so both are reset here. A leftover block_first would make the editor scroll to
  // that line.
  void SetUp() override {
    screen().clear(0x07);
    screen().set_video_mode(kVideoColour);
    cal::state().config = ConfigArea::defaults(Palette::colour);
    set_editor_input(&in);
    area.assign(kNoteCapacity, 0);
    EDITSTATE& s = editstate();
    s.block_first = s.block_last = 0;
    s.view_only = false;
  }
  // The error box goes first, so that its pointer is cleared before the loop closes the remaining
  // windows. The input is taken back because the script dies with the fixture.
  void TearDown() override {
    ederrclose();
    while (twtop()) twclose(twtop());
    set_editor_input(nullptr);
  }
  // k counts from 0. t must not be longer than W, or the copy runs on into the next line.
  void set_line(int k, const std::string& t) {
    std::fill(area.begin() + k * W, area.begin() + (k + 1) * W, ' ');
    std::copy(t.begin(), t.end(), area.begin() + k * W);
  }
  // Strips blanks but not zero bytes. The area starts as zeros, so a test that expects "" from an
  // untouched line also needs edittext to have turned them into blanks.
  std::string line(int k) const {
    std::string t(area.begin() + k * W, area.begin() + (k + 1) * W);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  // Runs the editor with the script given so far (Esc appended).
  EDITSTATE& run() {
    // Esc goes in last, so a test queues its keys and mouse steps before it calls run(). The
    // returned state is the shared one and stays readable after the editor has ended.
    in.key(key::Esc);
    w = twopen(2, 3, 21, 76);
    twborder(w, kFrameDouble);
    twshow(w);
    edittext(w, area.data(), kNoteCapacity);
    EXPECT_FALSE(in.exhausted) << "the script ran out before Esc";
    return editstate();
  }
  // The window's left frame is at column 2, so its text starts at column 3.
  std::string screen_row(int row) const { return screen().text(row, 3, W); }

  ScriptInput in;
  std::vector<std::uint8_t> area;
  TEXTWIN* w = nullptr;
};

struct ModifiedCase {
  const char* name;
  std::vector<int> keys;
  bool modified;
};

class ModifiedFlag : public EditText, public ::testing::WithParamInterface<ModifiedCase> {};

// Two lines of text are set up so that Del, ^D and the movement keys have something to work on.
// The flag is read after the editor has returned, as a caller of edittext would read it.
TEST_P(ModifiedFlag, AsTheKeyTableSays) {
  set_line(0, "some text here");
  set_line(1, "more");
  for (int k : GetParam().keys) in.key(k);
  EXPECT_EQ(run().modified, GetParam().modified) << GetParam().name;
}

// In codes such as 0x3002 the low byte is the character, here 2 for ^B. F3 counts as a change even
// when answered with n, since the flag is set before the question. Backspace and Enter have no
// flag in the key table; their handlers set it, Backspace when it is not at the buffer start and
// Enter in insert mode.
INSTANTIATE_TEST_SUITE_P(
    Keys, ModifiedFlag,
    ::testing::Values(
        ModifiedCase{
            "movement",
            {key::Down, key::Right, key::Left, key::Up, key::End, key::Home, key::PgDn, key::PgUp,
             key::CtrlEnd, key::CtrlHome, key::CtrlLeft, key::CtrlRight, 0x3002, 0x1414},
            false},
        ModifiedCase{"F3 answered n", {key::F3, 0x316E}, true},
        ModifiedCase{"F9 without block", {key::F9}, true},
        ModifiedCase{"Alt-D after end of text", {key::Down, key::Down, key::Down, key::AltD}, true},
        ModifiedCase{"F4", {key::F4}, true}, ModifiedCase{"typing", {'x'}, true},
        ModifiedCase{"Del", {key::Del}, true}, ModifiedCase{"^D", {0x2004}, true},
        ModifiedCase{"Enter in overwrite mode", {key::Enter}, false},
        ModifiedCase{"Enter in insert mode", {key::Ins, key::Enter}, true},
        ModifiedCase{"Tab in overwrite mode", {key::Tab}, false},
        ModifiedCase{"Backspace at buffer start", {key::Backspace}, false},
        ModifiedCase{"Backspace", {key::Right, key::Backspace}, true},
        ModifiedCase{"F5 F6 F10", {key::F5, key::F6, key::F10}, false},
        ModifiedCase{"^F", {0x2106}, false}));

// At column 70 the distance to the next tab stop is 4 - 70 % 4 = 2, and 72 is still inside the
// line. The handler just notes two pending blanks, which the editor loop types before it reads the
// next key.
TEST_F(EditText, TabInInsertModeTypesBlanksAndSplitsAtLineEnd) {
  set_line(0, std::string(70, 'a') + "b");
  in.key(key::Ins);
  in.key(key::End);  // column 71
  in.key(key::Left);
  in.key(key::Tab);  // column 70: two blanks
  EDITSTATE& s = run();
  EXPECT_EQ(line(0), std::string(70, 'a') + "  b");
  EXPECT_TRUE(s.modified);
}

// From column 72 the next stop would be 76, beyond the 74 columns, so Tab acts as Enter and splits
// the line there.
TEST_F(EditText, TabAtColumn72SplitsAsEnter) {
  set_line(0, std::string(72, 'a') + "b");
  in.key(key::Ins);
  in.key(key::End);
  in.key(key::Left);  // column 72
  in.key(key::Tab);
  EDITSTATE& s = run();
  EXPECT_EQ(line(0), std::string(72, 'a'));
  EXPECT_EQ(line(1), "b");
  EXPECT_TRUE(s.modified);
}

// The start position is reached with Down and Right from the top left corner, so start_col must
// stay inside the line.
struct TabCase {
  int start_line, start_col;
  int key;
  int line, col;
};
class TabColumns : public EditText, public ::testing::WithParamInterface<TabCase> {};
TEST_P(TabColumns, Move) {
  const TabCase& c = GetParam();
  for (int i = 0; i < c.start_line; ++i) in.key(key::Down);
  for (int i = 0; i < c.start_col; ++i) in.key(key::Right);
  in.key(c.key);
  EDITSTATE& s = run();
  EXPECT_EQ(edline(s), c.line);
  EXPECT_EQ(s.col, c.col);
}
// Shift-Tab from column 9 goes back (9 - 1) % 4 + 1 = 1 column, and from column 8 a whole stop of
// 4. Below column 4 it goes up a line to the last stop, 73 / 4 * 4 = 72. Tab from column 5 moves 3
// columns; from 72 it acts as Enter, which in overwrite mode goes to the start of the next line.
INSTANTIATE_TEST_SUITE_P(Cases, TabColumns,
                         ::testing::Values(TabCase{1, 2, key::ShiftTab, 0, 72},
                                           TabCase{1, 9, key::ShiftTab, 1, 8},
                                           TabCase{0, 8, key::ShiftTab, 0, 4},
                                           TabCase{0, 5, key::Tab, 0, 8},  // overwrite mode
                                           TabCase{0, 72, key::Tab, 1, 0}));

// Nine pages of 19 rows would be 171 lines, but the view can go down by no more than 159 - 19 =
// 140. PgDn stops scrolling when eddown fails and puts the cursor on the top row.
TEST_F(EditText, PgDnNearTheEndStopsAtLastPage) {
  for (int i = 0; i < 9; ++i) in.key(key::PgDn);
  EDITSTATE& s = run();
  EXPECT_EQ(s.view_top, (kNoteLines - kNoteRows) * W);
  EXPECT_EQ(s.row, 0);
}

// Two pages down and one up leave the view one page below the start. PgUp first sets the cursor to
// the top row, so each of its steps up scrolls the view.
TEST_F(EditText, PgUpAfterPgDn) {
  in.key(key::PgDn);
  in.key(key::PgDn);
  in.key(key::PgUp);
  EDITSTATE& s = run();
  EXPECT_EQ(s.view_top, kNoteRows * W);
  EXPECT_EQ(s.row, 0);
}

// edkey drops typed characters and keys not meant for view-only before it touches the modified
// flag. Down still moves, and F2 leaves with abort_find set, which tells the caller that the
// search is to end.
TEST_F(EditText, ViewOnlyIgnoresEditingKeysAndF2LeavesWithAbort) {
  set_line(0, "found text");
  editstate().view_only = true;
  in.text("xyz");
  in.key(key::Del);
  in.key(key::AltD);
  in.key(key::Down);  // works in view-only
  in.key(key::F2);
  w = twopen(2, 3, 21, 76);
  twshow(w);
  edittext(w, area.data(), kNoteCapacity);
  EDITSTATE& s = editstate();
  EXPECT_EQ(line(0), "found text");
  EXPECT_FALSE(s.modified);
  EXPECT_TRUE(s.abort_find);
  EXPECT_EQ(edline(s), 1);
}

TEST_F(EditText, FindMarksShowTheLineOnTheTenthRow) {
  set_line(40, "the found line");
  editstate().block_first = editstate().block_last = 41;
  EDITSTATE& s = run();
  EXPECT_EQ(edline(s), 40);
  EXPECT_EQ(s.row, 9);
}

TEST_F(EditText, BackspaceAtColumnZeroJoinsWithAutoFormat) {
  // Set in the configuration and not in the editing state, because edittext copies it from there
  // when it starts.
  cal::state().config.set_automatic_paragraph_format(true);
  set_line(0, "first line");
  set_line(1, "second");
  in.key(key::Down);
  in.key(key::Backspace);
  run();
  EXPECT_EQ(line(0), "first line second");
  EXPECT_EQ(line(1), "");
}

// Backspace goes to the end of the line above, column 10 behind "first line", and deletes there.
// With automatic format off this does not pull up the next line.
TEST_F(EditText, BackspaceAtColumnZeroWithoutAutoFormatOnlyMoves) {
  set_line(0, "first line");
  set_line(1, "second");
  in.key(key::Down);
  in.key(key::Backspace);
  EDITSTATE& s = run();
  EXPECT_EQ(line(0), "first line");
  EXPECT_EQ(line(1), "second");
  EXPECT_EQ(edline(s), 0);
  EXPECT_EQ(s.col, 10);
}

// F5 and F6 mark the line the cursor is on, so F7 would move the block into itself and raises the
// error. Right is the next key, and the box closes once that key has been read.
TEST_F(EditText, ErrorBoxShownAndClosedByNextKey) {
  set_line(0, "line 1");
  set_line(1, "line 2");
  in.key(key::F5);
  in.key(key::F6);
  in.key(key::F7);  // into itself
  in.key(key::Right);
  in.key(key::F2);
  w = twopen(2, 3, 21, 76);
  twshow(w);
  // Look at the screen while the box is open: after F7 the next key closes it.
  struct Probe : EditorInput {
    ScriptInput* inner;
    bool seen = false;
    bool key_waiting(int t) override { return inner->key_waiting(t); }
    int read_key() override {
      const int k = inner->read_key();
      // At this moment the key has been taken but the editor has not yet closed the box, so the
      // message must still be on the screen.
      if (k == key::Right) {
        const std::string r = screen().text(23, 0, 80);
        seen = ederroropen() && r.find("Can't move/copy a block into itself") != std::string::npos;
      }
      return k;
    }
    bool scroll_lock() override { return false; }
    MouseState mouse() override { return {}; }
    void clear_mouse_counts() override {}
    void show_mouse(bool) override {}
    void idle() override {}
  } probe;
  probe.inner = &in;
  set_editor_input(&probe);
  edittext(w, area.data(), kNoteCapacity);
  EXPECT_TRUE(probe.seen);
  EXPECT_FALSE(ederroropen());
  // Closing the box must leave the editor window on top; ederrclose closes a window when it is the
  // topmost one.
  EXPECT_EQ(twtop(), w);
}

// Ins switches to the block cursor. Leaving must undo both the mode and the shape, or the next
// edit would start in insert mode.
TEST_F(EditText, InsertToggleSetsCursorShapeAndLeavingRestoresIt) {
  in.key(key::Ins);
  EDITSTATE& s = run();
  EXPECT_FALSE(s.insert);
  EXPECT_EQ(screen().cursor_shape(), kCursorUnderline);
}

TEST_F(EditText, TypingRepaintsOneRowAndTextIsOnScreen) {
  set_line(0, "hello");
  in.key(key::End);
  in.key('!');
  EDITSTATE& s = editstate();
  // Read before the run because the counter goes on from one edit to the next. The difference is
  // one full paint at the start plus one row for the typed character.
  const auto before = s.rows_painted;
  EDITSTATE& after = run();
  EXPECT_EQ(after.rows_painted - before, static_cast<std::uint64_t>(kNoteRows) + 1);
  EXPECT_EQ(screen_row(4).substr(0, 6), "hello!");
}

// A typed character of 80h..FFh (from a UTF-8 terminal: u umlaut, e acute, a acute, a line
// character, the no-break space) goes into the text, even where its byte is the editor code of
// a key (A0h is Alt-D's 160, C8h Up's 200); Alt-D itself still deletes the line.
TEST_F(EditText, CharactersBeyondAsciiAreTyped) {
  set_line(0, "x");
  set_line(1, "deleted");
  set_line(2, "kept");
  in.key(0x2D5A);  // Z
  // These reach edkey as kEditorHighChar plus the byte, a range it tests before it searches the
  // key table. That is how 0xA0 is typed while Alt-D, code 160, still finds its handler.
  for (int k : {0x0081, 0x0082, 0x00A0, 0x00C8, 0x00FF}) in.key(k);
  in.key(key::Down);
  in.key(key::AltD);
  EDITSTATE& s = run();
  EXPECT_EQ(line(0), "Z\x81\x82\xA0\xC8\xFF");
  EXPECT_EQ(line(1), "kept");
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(screen_row(4).substr(0, 6), "Z\x81\x82\xA0\xC8\xFF");
}

TEST_F(EditText, MousePressPlacesCursorAndDragMarksBlock) {
  for (int k = 0; k < 10; ++k) set_line(k, "line " + std::to_string(k + 1));
  in.mouse_at(6, true);   // text row 2: line 3
  in.mouse_at(9, true);   // dragged down three rows: to line 6
  in.mouse_at(9, false);  // released
  in.key(key::F9);
  EDITSTATE& s = run();
  EXPECT_EQ(line(0), "line 1");
  EXPECT_EQ(line(1), "line 2");
  EXPECT_EQ(line(2), "line 7");
  EXPECT_TRUE(s.modified);
}

TEST_F(EditText, MousePressAndReleaseOnAnotherRowMarksTheLinesBetween) {
  // A terminal that reports no motion: the press, then the release three rows lower.
  for (int k = 0; k < 10; ++k) set_line(k, "line " + std::to_string(k + 1));
  in.mouse_at(6, true);
  // The button is already up, but the drag from the press is still active. The three rows are
  // therefore walked first, and the release then ends the drag.
  in.mouse_at(9, false, false, 1);
  in.key(key::F9);
  run();
  EXPECT_EQ(line(2), "line 7");
}

TEST_F(EditText, QuickClickPlacesCursorAndMarksItsLine) {
  for (int k = 0; k < 10; ++k) set_line(k, "line " + std::to_string(k + 1));
  in.mouse_at(8, false, false, 1);  // the press was not seen, only the release
  in.key(key::F9);
  EDITSTATE& s = run();
  EXPECT_EQ(line(4), "line 6");
  EXPECT_EQ(edline(s), 4);
}

TEST_F(EditText, MouseDragAboveFirstMarkExtendsFromLineOne) {
  for (int k = 0; k < 10; ++k) set_line(k, "line " + std::to_string(k + 1));
  in.mouse_at(8, true);  // line 5
  in.mouse_at(7, true);  // up one: last mark 4 before the first: the first becomes 1
  in.mouse_at(7, false);
  in.key(key::F9);
  run();
  EXPECT_EQ(line(0), "line 5");
}

// The script holds no release, so edmouse goes through its 500 passes and then returns true, which
// the loop treats as Esc. Reading on would have made the line "abcd".
TEST_F(EditText, RightButtonLeaves) {
  in.text("ab");
  in.mouse_at(10, false, true);
  in.text("cd");  // never read
  w = twopen(2, 3, 21, 76);
  twshow(w);
  edittext(w, area.data(), kNoteCapacity);
  EXPECT_EQ(line(0), "ab");
}

TEST_F(EditText, ToggleAutoFormatPrintsStateAndSetsConfiguration) {
  std::vector<std::string> shown;
  // Taken as a key is read, so entry 0 shows the text from the editor's start and entry 1 the
  // effect of the first ^F. The 33 columns cover the longer OFF text; the ON text carries a blank
  // to wipe out its last letter.
  in.on_read = [&](int) { shown.push_back(screen().text(1, 21, 33)); };
  in.key(0x2106);  // ^F
  in.key(0x2106);
  run();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Automatic Paragraph Format is OFF");
  EXPECT_EQ(shown[1], "Automatic Paragraph Format is ON ");
  EXPECT_EQ(shown[2], "Automatic Paragraph Format is OFF");
  EXPECT_FALSE(cal::state().config.automatic_paragraph_format());
}

TEST_F(EditText, HelpWindowShowsKeysUntilAKey) {
  struct HelpProbe : ScriptInput {
    std::string seen;
    std::vector<std::string> cards;
    int read_key() override {
      const int k = ScriptInput::read_key();
      // The key list is still open when q is read, so this is the moment to copy it. Row 7 holds
      // the title, row 8 is empty because the text begins with a line break, and the ten lines
      // follow from row 9.
      if (k == 'q') {
        seen = screen().text(9, 6, 60) + "|" + screen().text(7, 5, 68);
        for (int row = 9; row <= 18; ++row) cards.push_back(screen().text(row, 6, 66));
      }
      return k;
    }
  } probe;
  probe.key(key::F1);
  probe.key('q');  // closes the help window, not typed
  probe.key(key::Esc);
  set_editor_input(&probe);
  w = twopen(2, 3, 21, 76);
  twshow(w);
  const std::vector<Cell> shown = screen().save();
  edittext(w, area.data(), kNoteCapacity);
  EXPECT_NE(probe.seen.find("^B    = Go to bottom of screen"), std::string::npos) << probe.seen;
  // The key card's ten lines (rows 9 to 18): every '=' of the left column and of the right
  // one in line with the others.
  for (int row = 9; row <= 18; ++row) {
    const std::string text = probe.cards[row - 9];
    EXPECT_EQ(text.find('='), 7u) << text;
    EXPECT_EQ(text.find('=', 9), 45u) << text;
  }
  EXPECT_NE(probe.seen.find("[ Press any key to return to the editor ]"), std::string::npos);
  EXPECT_EQ(line(0), "");
}

TEST_F(EditText, F1InTheKeyListShowsTheEditorsHelpCategory) {
  std::vector<int> shown;  // the category each run of the help key saw
  // Stands in for the real help window and records the category in force, which must be the
  // editor's while the key list is shown.
  kit::set_hot_key(key::F1, [&] { shown.push_back(kit::help_category()); });
  kit::set_help_category(1);
  in.key(key::F1);  // the key list
  in.key(key::F1);  // the help window over it, twice
  in.key(key::F1);
  in.key('q');  // closes the key list
  in.key('x');  // typed
  run();
  // The handler refers to the local vector, so it must be removed before the test returns.
  kit::set_hot_key(key::F1, nullptr);
  EXPECT_EQ(shown, (std::vector<int>{kHelpEditor, kHelpEditor}));
  EXPECT_EQ(line(0), "x");
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(EditText, EraseWithYBlanksEverything) {
  set_line(0, "text");
  set_line(100, "far text");
  in.key(key::F3);
  in.key(0x1579);  // y
  EDITSTATE& s = run();
  for (int k = 0; k < kNoteLines; ++k) ASSERT_EQ(line(k), "") << k;
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(s.eot, 0);
}

struct AlarmCase {
  std::string text;
  std::string time;
};
class AlarmProposalTest : public ::testing::TestWithParam<AlarmCase> {};
// The proposal is five minutes before the time in the text, and the half of the day comes from the
// hour: 9:30 gives 0925A, but 8:00 gives 0755P. Crossing noon changes the letter, as 12:02 gives
// 1157A, and 13:02 becomes 1257P on the twelve-hour clock. Without a colon the time stays empty
// while the message is still filled.
TEST_P(AlarmProposalTest, FiveMinutesBefore) {
  std::vector<std::uint8_t> a(kNoteCapacity, ' ');
  std::copy(GetParam().text.begin(), GetParam().text.end(), a.begin());
  EDITSTATE s;
  edinit(s, nullptr, a.data(), kNoteCapacity);
  const AlarmProposal p = edproposealarm(s, 0);
  EXPECT_EQ(p.time, GetParam().time);
  EXPECT_EQ(p.message, GetParam().text.substr(0, 40));
}
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmProposalTest,
    ::testing::Values(AlarmCase{"Meeting 9:30", "0925A"}, AlarmCase{"12:02 lunch", "1157A"},
                      AlarmCase{"at 1:00 call", "1255P"}, AlarmCase{"8:00 start", "0755P"},
                      AlarmCase{"dentist 10:45", "1040A"}, AlarmCase{"train 14:00", "0155P"},
                      AlarmCase{"13:02 call", "1257P"}, AlarmCase{"late 23:30", "1125P"},
                      AlarmCase{"no time here", ""}));

// The five input characters get their colon back here. The message stays a single argument with
// its quotes and semicolon untouched, because no shell reads it.
TEST(AlarmArgs, ArgumentVector) {
  EXPECT_EQ(edalarmargs("0925A", "Call home"),
            (std::vector<std::string>{"ringot", "09:25A", "Call home"}));
  EXPECT_EQ(edalarmargs("0925A", "rm -rf / ; `x`"),
            (std::vector<std::string>{"ringot", "09:25A", "rm -rf / ; `x`"}));
}

// ^A through the platform's keyboard (the kit's form reads it too).
class EditAlarm : public ::testing::Test {
 protected:
  // The keys come from the headless device and not from a script, as the alarm form reads the
  // platform's keyboard itself. The hooks are shared, so they are saved here and put back in
  // TearDown.
  void SetUp() override {
    screen().clear(0x07);
    cal::state().config = ConfigArea::defaults(Palette::colour);
    area.assign(kNoteCapacity, ' ');
    const std::string t = "Meeting 9:30 with Ann";
    std::copy(t.begin(), t.end(), area.begin());
    saved = edalarmhooks();
    editstate().block_first = editstate().block_last = 0;
    editstate().view_only = false;
  }
  void TearDown() override {
    edalarmhooks() = saved;
    while (twtop()) twclose(twtop());
  }
  void run() {
    TEXTWIN* w = twopen(2, 3, 21, 76);
    twshow(w);
    edittext(w, area.data(), kNoteCapacity);
  }
  HeadlessScope hs;
  std::vector<std::uint8_t> area;
  AlarmHooks saved;
};

// The blank answers the message that the alarm program is not loaded. edalarm then returns true,
// which leaves the editor with x still in the queue.
TEST_F(EditAlarm, NotLoadedShowsMessageAndLeaves) {
  edalarmhooks().resident = [] { return false; };
  hs.dev().push_keys({0x1E01, key::Space, 'x'});
  run();
  EXPECT_EQ(hs.dev().pending(), 1u);  // the x after the message was not read by the editor
  EXPECT_EQ(area[0], 'M');
}

// The two Enters take the proposed time and message as they stand. 9:30 less five minutes arrives
// as 09:25A, and trailing blanks in the message are ignored. The note text is not changed, so the
// modified flag stays clear.
TEST_F(EditAlarm, ProposedTimeAndMessageReachRingotAsArguments) {
  std::vector<std::string> argv;
  edalarmhooks().resident = [] { return true; };
  edalarmhooks().run = [&](const std::vector<std::string>& a) { argv = a; };
  hs.dev().push_keys({0x1E01, key::Enter, key::Enter, key::Esc});
  run();
  ASSERT_EQ(argv.size(), 3u);
  EXPECT_EQ(argv[0], "ringot");
  EXPECT_EQ(argv[1], "09:25A");
  EXPECT_EQ(kit::trim_right(argv[2]), "Meeting 9:30 with Ann");
  EXPECT_FALSE(editstate().modified);
}

// The first Esc closes the form without leaving the editor, so z is typed over the M in overwrite
// mode and the last Esc ends the edit.
TEST_F(EditAlarm, EscInTheFormSendsNothing) {
  bool ran = false;
  edalarmhooks().resident = [] { return true; };
  edalarmhooks().run = [&](const std::vector<std::string>&) { ran = true; };
  hs.dev().push_keys({0x1E01, key::Esc, 'z', key::Esc});
  run();
  EXPECT_FALSE(ran);
  EXPECT_EQ(area[0], 'z');  // editing went on after the form
}

// Long random key runs on random text: the state stays consistent, no byte outside the area
// is touched (the sanitizer build watches), and no key moves the area more than once.
TEST(RandomKeys, StateStaysConsistentAndEachKeyMovesAtMostOnce) {
  // ^A, Esc, F1, F2 and F3 are left out: they ask to leave the editor or open a window that waits
  // for a key, and this test calls edkey directly with no input behind it.
  const int codes[] = {2,   4,   6,   8,   9,   13,  20,  143, 160, 190, 191, 192, 193, 194, 195,
                       196, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 243, 244, 245, 247};
  const char* deep = std::getenv("MORVANDA_DEEP");
  const int rounds = deep && std::string(deep) == "1" ? 200 : 20;
  // The fixed seed makes a failure repeatable from the round and step numbers.
  std::mt19937 rng(11);
  for (int round = 0; round < rounds; ++round) {
    test::Buffer b({}, rng() % 2 ? 'Y' : 'N');
    const int filled = rng() % kNoteLines;
    for (int k = 0; k < filled; ++k) {
      std::string line;
      // About a fifth of the lines are empty, which separates paragraphs. The others are mostly
      // shorter than 72 characters, and a few reach up to 73 to try the edge of the line.
      const int len = rng() % 5 == 0 ? 0 : rng() % (rng() % 8 == 0 ? 74 : 72);
      for (int i = 0; i < len; ++i)
        line += rng() % 6 == 0 ? ' ' : static_cast<char>('a' + rng() % 26);
      b.set_line(k, line);
    }
    for (int step = 0; step < 2000; ++step) {
      const int code =
          rng() % 3 == 0 ? codes[rng() % std::size(codes)] : static_cast<int>(32 + rng() % 95);
      const auto moves = b.s.buffer_moves;
      // Taken before the key is handled, because the key may clear the marks. With a block marked
      // two moves are allowed, otherwise one.
      const bool block = b.s.block_first != 0;
      edkey(b.s, code);
      const EDITSTATE& s = b.s;
      ASSERT_LE(s.buffer_moves - moves, block ? 2u : 1u) << "code " << code;
      // The view starts on a whole line and its page ends inside the buffer. Painting and the
      // cursor's byte position both build on this.
      ASSERT_EQ(s.view_top % W, 0);
      ASSERT_GE(s.view_top, 0);
      ASSERT_LE(s.view_top + s.page, s.end);
      ASSERT_GE(s.row, 0);
      ASSERT_LT(s.row, s.R);
      ASSERT_GE(s.col, 0);
      ASSERT_LT(s.col, W);
      ASSERT_LE(s.block_first, s.L);
      ASSERT_LE(s.block_last, s.L);
      // Works out the end of the text from the bytes, one past the last character that is not
      // blank, and compares it with the value the editor keeps up to date.
      int eot = s.end;
      while (eot > 0 && b.bytes[eot - 1] == ' ') --eot;
      ASSERT_EQ(s.eot, eot) << "code " << code << " round " << round << " step " << step;
      // Tab in insert mode leaves its blanks for the editor loop to type. That loop does not run
      // here, so they are typed now, before the next random key.
      while (s.pending_blanks > 0) {
        --b.s.pending_blanks;
        edkey(b.s, ' ');
      }
    }
  }
}

}  // namespace
}  // namespace mv::ed
