#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

namespace mv {
namespace {

struct KeyCase {
  const char* what;
  std::string bytes;
  // Scan code in the high byte, character in the low one: 0x2D78 is scan 2Dh with 'x' (78h).
  int code;
};

TEST(KeyDecoder, TerminalInputToBiosCodes) {
  // A modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4, so "1;5P" is Ctrl+F1 and "120;3u" is
  // Alt with character 120, 'x'. The meta-bit row is 'x' with bit 7 set: 78h + 80h = F8h. Literals
  // such as "\x1b" "c" are cut in two because a hex escape takes every hex digit that follows, and
  // "\x1bc" would be read as a single escape.
  const KeyCase cases[] = {
      // Characters and Ctrl letters.
      {"x", "x", 0x2D78},
      {"X", "X", 0x2D58},
      {"Ctrl+X", "\x18", 0x2D18},
      {"c", "c", 0x2E63},
      {"Shift+C", "C", 0x2E43},
      {"Ctrl+P", "\x10", 0x1910},
      {"Ctrl+A", "\x01", 0x1E01},
      {"slash", "/", 0x352F},
      {"digit 7", "7", 0x0837},
      {"blank", " ", 0x3920},
      {"Enter", "\r", 0x1C0D},
      {"Esc alone", "\x1b", 0x011B},
      {"Tab", "\t", 0x0F09},
      {"Backspace (7Fh)", "\x7f", 0x0E08},
      {"Ctrl+H", "\x08", 0x2308},
      {"national character", "\xC3\xA9", 0x0082},  // e acute, CP437 82h
      // Alt.
      {"Alt+X", "\x1bx", 0x2D00},
      {"Alt+Shift+X", "\x1bX", 0x2D00},
      {"Alt+C", "\x1b" "c", 0x2E00},
      {"Alt+E", "\x1b" "e", 0x1200},
      {"Alt+1", "\x1b" "1", 0x7800},
      {"Alt+X by the meta bit", "\xF8", 0x2D00},
      {"Alt+X as CSI u", "\x1b[120;3u", 0x2D00},
      {"Ctrl+X as CSI u", "\x1b[120;5u", 0x2D18},
      {"Alt+X as modifyOtherKeys", "\x1b[27;3;120~", 0x2D00},
      // Shift+Tab.
      {"Shift+Tab", "\x1b[Z", 0x0F00},
      // Function keys.
      {"F1 xterm", "\x1bOP", 0x3B00},
      {"F1 VT220", "\x1b[11~", 0x3B00},
      {"F1 Linux console", "\x1b[[A", 0x3B00},
      {"F4 xterm", "\x1bOS", 0x3E00},
      {"F5", "\x1b[15~", 0x3F00},
      {"F5 Linux console", "\x1b[[E", 0x3F00},
      {"F6", "\x1b[17~", 0x4000},
      {"F10", "\x1b[21~", 0x4400},
      {"F11", "\x1b[23~", 0x8500},
      {"F12", "\x1b[24~", 0x8600},
      {"Shift+F1", "\x1b[1;2P", 0x5400},
      {"Ctrl+F1", "\x1b[1;5P", 0x5E00},
      {"Alt+F1", "\x1b[1;3P", 0x6800},
      {"Shift+F5", "\x1b[15;2~", 0x5800},
      {"Shift+F3 rxvt", "\x1b[25~", 0x5600},
      {"Shift+F10 rxvt", "\x1b[34~", 0x5D00},
      // Home and End in their common forms.
      {"Home tmux/screen", "\x1b[1~", 0x4700},
      {"Home xterm", "\x1b[H", 0x4700},
      {"Home xterm application", "\x1bOH", 0x4700},
      {"Home rxvt", "\x1b[7~", 0x4700},
      {"End tmux/screen", "\x1b[4~", 0x4F00},
      {"End xterm", "\x1b[F", 0x4F00},
      {"End xterm application", "\x1bOF", 0x4F00},
      {"End rxvt", "\x1b[8~", 0x4F00},
      {"Ctrl+Home xterm", "\x1b[1;5H", 0x7700},
      {"Ctrl+Home rxvt", "\x1b[7^", 0x7700},
      {"Ctrl+Home VT220 form", "\x1b[1;5~", 0x7700},
      {"Ctrl+End xterm", "\x1b[1;5F", 0x7500},
      {"Ctrl+End rxvt", "\x1b[8^", 0x7500},
      {"Ctrl+End VT220 form", "\x1b[4;5~", 0x7500},
      // Cursor keys.
      {"Up", "\x1b[A", 0x4800},
      {"Up application", "\x1bOA", 0x4800},
      {"Down", "\x1b[B", 0x5000},
      {"Right", "\x1b[C", 0x4D00},
      {"Left", "\x1b[D", 0x4B00},
      {"Shift+Up", "\x1b[1;2A", 0x4800},
      {"Ctrl+Left xterm", "\x1b[1;5D", 0x7300},
      {"Ctrl+Left rxvt", "\x1bOd", 0x7300},
      {"Ctrl+Right xterm", "\x1b[1;5C", 0x7400},
      {"Ctrl+Right rxvt", "\x1bOc", 0x7400},
      {"Ctrl+Up", "\x1b[1;5A", 0x8D00},
      {"Alt+Up xterm", "\x1b[1;3A", 0x9800},
      {"Alt+Up rxvt", "\x1b\x1b[A", 0x9800},
      {"Shift+Left rxvt", "\x1b[d", 0x4B00},
      // The editing block.
      {"PgUp", "\x1b[5~", 0x4900},
      {"PgDn", "\x1b[6~", 0x5100},
      {"Ctrl+PgUp", "\x1b[5;5~", 0x8400},
      {"Ctrl+PgDn", "\x1b[6;5~", 0x7600},
      {"Ctrl+PgDn rxvt", "\x1b[6^", 0x7600},
      {"Ins", "\x1b[2~", 0x5200},
      {"Shift+Ins rxvt", "\x1b[2$", 0x5200},
      {"Del", "\x1b[3~", 0x5300},
      {"Ctrl+Del", "\x1b[3;5~", 0x9300},
      {"keypad Enter", "\x1bOM", 0x1C0D},
      {"keypad +", "\x1bOk", 0x4E2B},
      {"keypad -", "\x1bOm", 0x4A2D},
      {"keypad *", "\x1bOj", 0x372A},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto ev = decode_all(c.bytes);
    // Must be an ASSERT: with no event, ev[0] below would read past the end. It also catches a
    // sequence that falls apart into several keys.
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, InputEvent::key);
    // The hex form is printed only on failure, to be compared with the table.
    EXPECT_EQ(ev[0].code, c.code) << std::hex << ev[0].code;
  }
}

// The same byte 08h decodes to Ctrl+H (0x2308) in the table above, where the second argument is
// left out.
TEST(KeyDecoder, BackspaceAsCtrlHWhenTheTerminalSaysSo) {
  auto ev = decode_all("\x08", true);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, key::Backspace);
}

// SGR reports give button, column, row, counted from 1, and end in M for a press or m for a
// release. Events count cells from 0, so "0;11;6" is row 5, column 10. Shift adds 4 to the button
// number, which must not change the button found.
TEST(KeyDecoder, MouseReports) {
  struct MouseCase {
    const char* what;
    std::string bytes;
    InputEvent::Kind kind;
    MouseButton button;
    int row, col;
  } cases[] = {
      {"SGR left press", "\x1b[<0;11;6M", InputEvent::mouse_press, MouseButton::left, 5, 10},
      {"SGR left release", "\x1b[<0;11;6m", InputEvent::mouse_release, MouseButton::left, 5, 10},
      {"SGR right release", "\x1b[<2;80;25m", InputEvent::mouse_release, MouseButton::right, 24,
       79},
      {"SGR with Shift", "\x1b[<4;3;2m", InputEvent::mouse_release, MouseButton::left, 1, 2},
      {"X10 left press", "\x1b[M !!", InputEvent::mouse_press, MouseButton::left, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ev = decode_all(c.bytes);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, c.kind);
    EXPECT_EQ(ev[0].button, c.button);
    EXPECT_EQ(ev[0].row, c.row);
    EXPECT_EQ(ev[0].col, c.col);
  }
  // X10 releases carry no button: the one last pressed.
  auto ev = decode_all("\x1b[M\"+&\x1b[M#+&");
  // X10 bytes are the value plus 32: '"' is button 2, '+' column 11, '&' row 6, and '#' is 3, a
  // release. The press has to come first in the same input, or there would be no button to recall.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].kind, InputEvent::mouse_release);
  EXPECT_EQ(ev[1].button, MouseButton::right);
  EXPECT_EQ(ev[1].row, 5);
  EXPECT_EQ(ev[1].col, 10);
  // Motion and wheel reports are dropped.
  EXPECT_TRUE(decode_all("\x1b[<32;5;5M\x1b[<64;5;5M").empty());
}

TEST(KeyDecoder, BreakDroppedSequencesAndStreams) {
  auto brk = decode_all("\x03");
  ASSERT_EQ(brk.size(), 1u);
  // Ctrl+C arrives as a break request and not as key 0x2E03, so readers can tell it from typed
  // input.
  EXPECT_EQ(brk[0].kind, InputEvent::brk);
  // Focus reports and paste marks vanish; what lies between them stays.
  auto pasted = decode_all("\x1b[I\x1b[200~a\x1b[201~\x1b[O");
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0].code, 0x1E61);
  // Several keys in one read, and two Esc in a row.
  auto many = decode_all("\x1b[A\x1b[B\rq\x1b\x1b");
  std::vector<int> codes;
  for (auto& e : many) codes.push_back(e.code);
  // The closing pair of Esc gives two keys because nothing follows it; with "[A" after it, the
  // same pair is Alt+Up.
  EXPECT_EQ(codes, (std::vector<int>{0x4800, 0x5000, 0x1C0D, 0x1071, 0x011B, 0x011B}));
}

// The modifier number of an SS3 key is capped as the CSI numbers are: however many digits, the
// two forms give one key alike and what follows decodes as usual (no signed overflow).
TEST(KeyDecoder, ModifierNumbersOfEveryLengthAreCapped) {
  for (const char* mods : {"2", "5", "99999", "100001", "4666666666", "99999999999999999999"}) {
    SCOPED_TRACE(mods);
    auto ss3 = decode_all(std::string("\x1bO") + mods + "Aq");
    auto csi = decode_all(std::string("\x1b[1;") + mods + "Aq");
    ASSERT_EQ(ss3.size(), 2u);
    ASSERT_EQ(csi.size(), 2u);
    EXPECT_EQ(ss3[0].code, csi[0].code);
    EXPECT_EQ(ss3[1].code, 0x1071);
  }
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.has_event());
  // pending tells a held, unfinished sequence from an idle decoder, which has_event alone cannot
  // do.
  EXPECT_TRUE(d.pending());
  d.feed("[1;");
  EXPECT_FALSE(d.has_event());
  d.feed("5H");
  ASSERT_TRUE(d.has_event());
  EXPECT_EQ(d.next_event().code, key::CtrlHome);
  EXPECT_FALSE(d.pending());
  // A lone ESC is a key once the reader stops waiting for more.
  d.feed("\x1b");
  EXPECT_FALSE(d.has_event());
  d.flush();
  ASSERT_TRUE(d.has_event());
  EXPECT_EQ(d.next_event().code, key::Esc);
  // A UTF-8 character cut between reads.
  d.feed("\xC3");
  // C3h only opens a two-byte character, so it is held; with A9h it makes e acute, character 82h
  // with scan code 0.
  EXPECT_FALSE(d.has_event());
  d.feed("\xA9");
  ASSERT_TRUE(d.has_event());
  EXPECT_EQ(d.next_event().code, 0x0082);
}

TEST(KeyCodes, EditorForm) {
  EXPECT_EQ(editor_code(key::F1), 187);
  EXPECT_EQ(editor_code(key::Up), 200);
  EXPECT_EQ(editor_code(key::ShiftTab), 143);
  EXPECT_EQ(editor_code(key::AltD), 160);
  EXPECT_EQ(editor_code(0x1E01), 1);
  EXPECT_EQ(editor_code(0x2D78), 'x');
  // Typed characters of 80h..FFh stay apart from the keys without a character.
  EXPECT_EQ(editor_code(0x00A0), kEditorHighChar + 0xA0);  // a acute, not Alt-D
  EXPECT_EQ(editor_code(0x00C8), kEditorHighChar + 0xC8);  // a line corner, not Up
  EXPECT_EQ(editor_code(0x0081), kEditorHighChar + 0x81);
  EXPECT_EQ(bios_alt_code('x'), key::AltX);
}

// Every character of code page 437's 80h..FFh typed on a UTF-8 terminal is that byte, a
// character key; a character whose byte is a control code (the smiley is 01h, Ctrl+A) or one
// that code page 437 lacks gives no key at all.
TEST(KeyDecoder, TypedCharactersBeyondAscii) {
  const KeyCase cases[] = {
      {"u umlaut", "\xC3\xBC", 0x0081},
      {"e acute", "\xC3\xA9", 0x0082},
      {"a acute (A0h)", "\xC3\xA1", 0x00A0},
      {"line corner (C8h)", "\xE2\x95\x9A", 0x00C8},
      {"no-break space (FFh)", "\xC2\xA0", 0x00FF},
      {"sharp s (E1h)", "\xC3\x9F", 0x00E1},
      {"smiley (01h)", "\xE2\x98\xBA", -1},
      {"musical note (0Dh)", "\xE2\x99\xAA", -1},
      {"house (7Fh)", "\xE2\x8C\x82", -1},
      {"euro sign (none)", "\xE2\x82\xAC", -1},
  };
  for (const KeyCase& c : cases) {
    std::deque<InputEvent> ev = decode_all(c.bytes);
    if (c.code < 0) {
      EXPECT_TRUE(ev.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(ev.size(), 1u) << c.what;
    EXPECT_EQ(ev[0].kind, InputEvent::key) << c.what;
    EXPECT_EQ(ev[0].code, c.code) << c.what;
  }
}

}  // namespace
}  // namespace mv
