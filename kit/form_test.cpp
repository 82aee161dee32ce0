/*
 * Drives read_form through a headless device and checks the values, the screen, the bell count and
 * the ending it reports. The read blocks, so a test queues its keys first, as a rule with the one
 * that ends the form last, and looks at the results afterwards. What exists only during the read
 * is seen from idle, hot-key or on_enter routines. The time template mixes kinds of cells, so
 * insert mode and Del do not shift its input.
 */
#include "kit/form.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace mv::kit {
namespace {

constexpr const char* kTimeTemplate = "<01>#':'<012345>#' '<apAP>'M'";
// Both the quoted blank and the one after !C! are shown, but only the second is kept.
constexpr const char* kDateTemplate = "'Enter New Date: '!C! ##'/'##'/'####";

// The BIOS code of a typed character (scan code 0 is enough for the kit).
int ch(char c) { return static_cast<unsigned char>(c); }

// The keyboard buffer is flushed before and after each test, so a key left over cannot reach the
// next form. Help category 1 is the outer value that read_form must bring back.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb_flush();
    screen().clear(0x07);
    set_help_category(1);
  }
  void TearDown() override { kb_flush(); }
  void type(const std::string& s) {
    for (char c : s) hs.dev().push_key(ch(c));
  }
  HeadlessScope hs;
  HeadlessDevice& dev() { return hs.dev(); }
  Window win{WindowSpec{10, 10, 15, 69, kBorderSingle, 0x30, 0x34, "", 0, false}};
};

// Each template is turned into two strings of one character per cell, so a wrong cell shows by its
// position. In the date, 16 prompt cells come first as dots, then k for the blank after !C!, and k
// again for both slashes.
TEST_F(FormTest, TemplatesParseIntoInputCellsAndShownLiterals) {
  struct Case {
    const char* tmpl;
    const char* shown;   // input cells as '_'
    const char* kinds;   // d digit, a any, t phone, l list, . literal, k kept literal
  } cases[] = {
      {"<01>#':'<012345>#' '<apAP>'M'", "__:__ _M", "ld.ld.l."},
      {"##'/'##", "__/__", "dd.dd"},
      {"'Enter New Date: '!C! ##'/'##'/'####", "Enter New Date:  __/__/____",
       "................kddkddkdddd"},
      {"TTT", "___", "ttt"},
      {"**", "__", "aa"},
      {"<YyNn>", "_", "l"},
      {"#'x", "_", "d"},    // an unclosed quote ends the template
      {"#<12", "_", "d"},   // so does an unclosed list
  };
  for (const Case& c : cases) {
    std::vector<TemplateCell> cells = parse_template(c.tmpl);
    std::string shown, kinds;
    for (const TemplateCell& t : cells) {
      shown.push_back(t.is_input() ? '_' : t.ch);
      switch (t.kind) {
        case TemplateCell::digit: kinds.push_back('d'); break;
        case TemplateCell::any: kinds.push_back('a'); break;
        case TemplateCell::phone: kinds.push_back('t'); break;
        case TemplateCell::list: kinds.push_back('l'); break;
        case TemplateCell::literal: kinds.push_back(t.kept ? 'k' : '.'); break;
      }
    }
    EXPECT_EQ(shown, c.shown) << c.tmpl;
    EXPECT_EQ(kinds, c.kinds) << c.tmpl;
  }
}

// Cells 0 to 3 are #, *, T and the list. A digit cell refuses a blank, though a blank also stands
// for an empty input cell; that filler is written without asking admits.
TEST_F(FormTest, CellsAdmitWhatTheirTemplateAllows) {
  std::vector<TemplateCell> t = parse_template("#*T<apAP>");
  struct Case {
    int cell;
    char c;
    bool ok;
  } cases[] = {
      {0, '7', true},  {0, 'a', false}, {0, ' ', false}, {1, 'x', true},  {1, ' ', true},
      {1, '\x1b', false}, {2, '(', true}, {2, '-', true},  {2, ' ', true},  {2, 'x', false},
      {2, '5', true},  {3, 'p', true},  {3, 'P', true},  {3, 'm', false}, {3, '\0', false},
  };
  for (const Case& c : cases) EXPECT_EQ(t[c.cell].admits(c.c), c.ok) << c.cell << " " << c.c;
}

TEST_F(FormTest, AlarmTimeIsTheFiveTypedCharactersUpperCased) {
  FormSpec f;
  f.fields.push_back(FormField{1, 16, kTimeTemplate, "", true, 18, nullptr, nullptr});
  f.fields.push_back(FormField{2, 16, std::string(40, '*'), "", false, 19, nullptr, nullptr});
  f.field_attr = 0x30;
  f.active_attr = 0x17;
  // '2' and '7' are refused by the first and the minute-tens cells and change nothing.
  type("2097x30p");
  dev().push_key(key::Enter);
  type("Call home");
  dev().push_key(key::Enter);
  FormResult r = read_form(win, f);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.key, key::Enter);
  EXPECT_EQ(f.fields[0].value(), "0930P");
  EXPECT_EQ(dev().bells(), 3) << "2, 7 and x are refused, and each rings";
  EXPECT_EQ(f.fields[1].value(), "Call home" + std::string(31, ' '));
  EXPECT_EQ(trim_right(f.fields[1].value()), "Call home");
  // Drawn with the shown literals, in the field colour once the form ended.
  EXPECT_EQ(win.text(1, 16, 8), "09:30 PM");
  EXPECT_EQ(screen().at(win.screen_row(1), win.screen_col(16)).attr, 0x30);
  EXPECT_EQ(win.text(2, 16, 9), "Call home");
}

TEST_F(FormTest, KeptLiteralsAreInTheValueAfterTheMark) {
  FormSpec f;
  f.fields.push_back(FormField{1, 0, kDateTemplate, "", false, 0, nullptr, nullptr});
  type("07041992");
  dev().push_key(key::Enter);
  ASSERT_TRUE(read_form(win, f).accepted);
  std::string v = f.fields[0].value();
  // Character 0 is the kept blank, so the month starts at 1; input has the eight digits without it
  // or the slashes.
  EXPECT_EQ(v, " 07/04/1992");
  EXPECT_EQ(v.substr(1, 2), "07");
  EXPECT_EQ(v.substr(4, 2), "04");
  EXPECT_EQ(v.substr(7, 4), "1992");
  EXPECT_EQ(f.fields[0].input, "07041992");
  EXPECT_EQ(win.text(1, 0, 27), "Enter New Date:  07/04/1992");
}

TEST_F(FormTest, InitialValuesAreShownAndFittedToTheTemplate) {
  FormSpec f;
  // 'x' is not admitted by a digit cell and becomes a blank; the long name is cut.
  f.fields.push_back(FormField{0, 0, "##'/'##", "1x25", false, 0, nullptr, nullptr});
  f.fields.push_back(FormField{1, 0, "*****", "Christmas", false, 0, nullptr, nullptr});
  f.fields.push_back(FormField{2, 0, "<YyNn>", "y", true, 0, nullptr, nullptr});
  // No character is typed: the three Enter keys only walk through, so the results come from the
  // fitting at the start, the capital Y included.
  dev().push_keys({key::Enter, key::Enter, key::Enter});
  ASSERT_TRUE(read_form(win, f).accepted);
  EXPECT_EQ(f.fields[0].input, "1 25");
  EXPECT_EQ(f.fields[0].value(), "1 25");
  EXPECT_EQ(f.fields[1].value(), "Chris");
  EXPECT_EQ(f.fields[2].value(), "Y");
  EXPECT_EQ(win.text(0, 0, 5), "1 /25");
}

// Six equal cells make the field homogeneous, so Del and insert mode shift. Each case runs on a
// new form, and Enter ends it because its one field is also the last.
TEST_F(FormTest, EditingKeysWithinAField) {
  struct Case {
    const char* initial;
    std::vector<int> keys;
    const char* input;
  } cases[] = {
      {"", {ch('a'), ch('b'), ch('c'), key::Backspace, ch('x')}, "abx   "},
      {"abcdef", {key::Right, key::Del}, "acdef "},                   // the rest moves left
      {"abcdef", {key::End, key::Backspace, key::Home, ch('Z')}, "Zbcde "},
      {"abcdef", {key::CtrlBackspace, ch('q')}, "q     "},
      {"abcdef", {key::Right, key::Right, key::Left, ch('-')}, "a-cdef"},
      {"", {ch('1'), ch('2'), ch('3'), ch('4'), ch('5'), ch('6'), ch('7')}, "123456"},
      {"", {ch('a'), key::Left, key::Left, ch('b')}, "b     "},
      {"abcd", {key::Right, key::Ins, ch('X'), ch('Y')}, "aXYbcd"},  // insert mode
      {"abcdef", {key::Ins, ch('X')}, "abcdef"},                    // full: refused
      {"abcd", {key::Ins, key::Ins, ch('X')}, "Xbcd  "},            // and off again
  };
  // In the insert case "abcd  " becomes "aXbcd " and then "aXYbcd"; the next case starts full, so
  // X is refused.
  for (const Case& c : cases) {
    FormSpec f;
    f.fields.push_back(FormField{0, 2, "******", c.initial, false, 0, nullptr, nullptr});
    for (int k : c.keys) dev().push_key(k);
    dev().push_key(key::Enter);
    ASSERT_TRUE(read_form(win, f).accepted);
    EXPECT_EQ(f.fields[0].input, c.input) << c.initial;
  }
}

TEST_F(FormTest, InsertModeShowsTheBlockCursorAndOverwritesInAMixedTemplate) {
  FormSpec f;
  f.fields.push_back(FormField{0, 0, kTimeTemplate, "0930P", false, 0, nullptr, nullptr});
  screen().set_cursor_shape(kCursorUnderline);
  std::uint16_t shape_while = 0;
  // No Enter here: the idle routine sends it once these keys are used up and the shape has been
  // noted.
  dev().push_keys({key::Ins, ch('1')});
  dev().set_idle_waits(1);
  set_idle([&] {
    shape_while = screen().cursor_shape();
    dev().push_key(key::Enter);
  });
  ASSERT_TRUE(read_form(win, f).accepted);
  // The routine refers to locals of this test and must not outlast it.
  set_idle(nullptr);
  // The field is full, so an insert would have been refused; the 1 in first place shows that it
  // was overwritten.
  EXPECT_EQ(f.fields[0].input, "1930P");
  EXPECT_EQ(shape_while, kCursorBlock);
  EXPECT_EQ(screen().cursor_shape(), kCursorUnderline);
}

TEST_F(FormTest, DelInAMixedTemplateOnlyBlanksTheCell) {
  FormSpec f;
  f.fields.push_back(FormField{0, 0, kTimeTemplate, "0930P", false, 0, nullptr, nullptr});
  // A shift would have given "030P ", with P in a digit cell.
  dev().push_keys({key::Right, key::Del, key::Enter});
  ASSERT_TRUE(read_form(win, f).accepted);
  EXPECT_EQ(f.fields[0].input, "0 30P");
}

// With three fields the moves wrap: ShiftTab twice from 0 goes to 2 and then 1. The exit keys end
// the form as accepted from whichever field is current, here 1 and 0.
TEST_F(FormTest, FieldMovesAndEndings) {
  struct Case {
    std::vector<int> keys;
    bool accepted;
    int key;
    int field;
  } cases[] = {
      {{key::Enter, key::Enter, key::Enter}, true, key::Enter, 2},
      {{key::Esc}, false, key::Esc, 0},
      {{key::Tab, key::Esc}, false, key::Esc, 1},
      {{key::Up, key::Esc}, false, key::Esc, 2},             // before the first: the last
      {{key::Up, key::Down, key::Esc}, false, key::Esc, 0},  // after the last: the first
      {{key::ShiftTab, key::ShiftTab, key::Esc}, false, key::Esc, 1},
      {{key::Down, key::PgDn}, true, key::PgDn, 1},          // an exit key
      {{key::CtrlHome}, true, key::CtrlHome, 0},
  };
  for (const Case& c : cases) {
    FormSpec f;
    for (int i = 0; i < 3; ++i)
      f.fields.push_back(FormField{i, 0, "***", "", false, 0, nullptr, nullptr});
    f.exit_keys = {key::PgDn, key::CtrlHome};
    for (int k : c.keys) dev().push_key(k);
    FormResult r = read_form(win, f);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(r.field, c.field);
  }
}

// Cancelling does not bring back the initial input; what was typed stays, padded to four
// characters as after Enter.
TEST_F(FormTest, EscKeepsWhatWasTypedForTheCallerToDrop) {
  FormSpec f;
  f.fields.push_back(FormField{0, 0, "****", "", false, 0, nullptr, nullptr});
  type("ab");
  dev().push_key(key::Esc);
  FormResult r = read_form(win, f);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(f.fields[0].input, "ab  ");
}

TEST_F(FormTest, TelephoneFieldTakesOnlyTelephoneCharacters) {
  FormSpec f;
  f.fields.push_back(FormField{0, 0, std::string(22, 'T'), "", false, 10, nullptr, nullptr});
  // The number takes 14 of the 22 cells and the blank before ext a fifteenth, which trim_right
  // removes with the unused ones.
  type("(555) 12x3-4567 ext");
  dev().push_key(key::Enter);
  ASSERT_TRUE(read_form(win, f).accepted);
  EXPECT_EQ(trim_right(f.fields[0].value()), "(555) 123-4567");
  EXPECT_EQ(dev().bells(), 4) << "both x, e and t ring; the blank is a telephone character";
}

TEST_F(FormTest, CharactersBehindAFullFieldRingAndChangeNothing) {
  FormSpec f;
  f.fields.push_back(FormField{0, 0, "##'/'##", "", false, 0, nullptr, nullptr});
  f.fields.push_back(FormField{1, 0, "**********", "", false, 0, nullptr, nullptr});
  // A full field does not move on by itself: x and y ring behind the fourth digit, and only Enter
  // leads to the second field.
  type("1223xy");
  dev().push_key(key::Enter);
  type("Eve");
  dev().push_key(key::Enter);
  ASSERT_TRUE(read_form(win, f).accepted);
  EXPECT_EQ(f.fields[0].value(), "1223");
  EXPECT_EQ(trim_right(f.fields[1].value()), "Eve");
  EXPECT_EQ(dev().bells(), 2);
}

TEST_F(FormTest, EnterAndLeaveRoutinesRunAndMayPushKeys) {
  // As the setup screen's colour fields do: entering runs the routine, which moves on by
  // putting a Down key (or, after the last field, an Enter key) into the keyboard buffer.
  std::vector<std::string> log;
  FormSpec f;
  f.fields.push_back(FormField{0, 0, "<YyNn>", "N", true, 27, nullptr, [&] { log.push_back("leave0"); }});
  for (int i = 1; i <= 3; ++i) {
    FormField g{i, 0, "********", "", false, 27 + i, nullptr, nullptr};
    // i is copied because the loop is over when the routine runs.
    g.on_enter = [&, i] {
      log.push_back("enter" + std::to_string(i) + ":" + std::to_string(help_category()));
      push_key(i == 3 ? key::Enter : key::Down);
    };
    f.fields.push_back(g);
  }
  type("y");
  dev().push_key(key::Enter);
  FormResult r = read_form(win, f);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(f.fields[0].value(), "Y");
  // Only y and Enter come from the device; the routines push the rest. The number after each colon
  // is 27 + i, so the category is already set when on_enter runs.
  EXPECT_EQ(log, (std::vector<std::string>{"leave0", "enter1:28", "enter2:29", "enter3:30"}));
  EXPECT_EQ(help_category(), 1);
}

// F1 is a hot key, so its routine notes the category from within the read, once in each field.
// After Esc the 1 of SetUp is back.
TEST_F(FormTest, HelpCategoryIsTheFieldsWhileItIsEdited) {
  FormSpec f;
  f.fields.push_back(FormField{1, 16, kTimeTemplate, "", true, 18, nullptr, nullptr});
  f.fields.push_back(FormField{2, 16, std::string(40, '*'), "", false, 19, nullptr, nullptr});
  std::vector<int> seen;
  set_hot_key(key::F1, [&] { seen.push_back(help_category()); });
  dev().push_keys({key::F1, key::Tab, key::F1, key::Esc});
  read_form(win, f);
  set_hot_key(key::F1, nullptr);
  EXPECT_EQ(seen, (std::vector<int>{18, 19}));
  EXPECT_EQ(help_category(), 1);
}

// The checks must run during the wait, since a finished form is redrawn in the field colour. No
// key ends this form, so the read ends by the exception.
TEST_F(FormTest, ActiveFieldIsDrawnInTheActiveColourWithTheCursorOnIt) {
  FormSpec f;
  f.fields.push_back(FormField{1, 16, kTimeTemplate, "", true, 0, nullptr, nullptr});
  f.fields.push_back(FormField{2, 16, "****", "", false, 0, nullptr, nullptr});
  f.field_attr = 0x30;
  f.active_attr = 0x17;
  int checked = 0;
  set_idle([&] {
    if (checked++ > 0) return;
    EXPECT_EQ(screen().at(win.screen_row(1), win.screen_col(16)).attr, 0x17);
    EXPECT_EQ(screen().at(win.screen_row(2), win.screen_col(16)).attr, 0x30);
    // After "09" the cursor skips the shown colon.
    EXPECT_EQ(screen().cursor_row(), win.screen_row(1));
    EXPECT_EQ(screen().cursor_col(), win.screen_col(19));
    EXPECT_TRUE(screen().cursor_visible());
  });
  type("09");
  dev().set_idle_waits(1);
  EXPECT_THROW(read_form(win, f), HeadlessExhausted);
  set_idle(nullptr);
  EXPECT_GE(checked, 1);  // the idle routine ran while the form waited
}

// Display cell 3 of ##'/'## is input cell 2, so 25 fills the last two cells and the first two stay
// blank. One Enter ends the form because the click has made the last field current.
TEST_F(FormTest, ClickMovesToTheClickedFieldAndCell) {
  FormSpec f;
  f.fields.push_back(FormField{1, 16, "*****", "", false, 0, nullptr, nullptr});
  f.fields.push_back(FormField{2, 16, "##'/'##", "", false, 0, nullptr, nullptr});
  dev().push_click(win.screen_row(2), win.screen_col(16 + 3));  // the first cell after '/'
  type("25");
  dev().push_key(key::Enter);
  ASSERT_TRUE(read_form(win, f).accepted);
  EXPECT_EQ(f.fields[1].input, "  25");
  EXPECT_EQ(f.fields[0].input, "     ");
}

}  // namespace
}  // namespace mv::kit
