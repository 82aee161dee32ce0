// The installer's screen, its windows, the menu and the input prompts, and the critical-error
// prompt, run headless.
#include <gtest/gtest.h>

#include "install/critical_prompt.h"
#include "install/install_testutil.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::install {
namespace {

// The corner shows both where a window starts and which border it has: banner, text blocks and
// prompts are opened with the double one, the menu with the single one.
constexpr std::uint8_t kDoubleTopLeft = 0xC9;
constexpr std::uint8_t kSingleTopLeft = 0xDA;

// Runs script and stops at its first wait for a key beyond keys: the screen as it is then.
RunResult until_wait(const std::string& script, const std::vector<int>& keys = {}) {
  // The script has to reach a wait that keys does not answer, which is why many scripts here close
  // with an extra pause: it holds the windows open while the screen is recorded.
  RunResult r = run_script(script, keys);
  // A script that fails early never gets to its wait; its error message is then printed with the
  // failure. ASSERT_TRUE would not compile here, as it needs a function returning void.
  EXPECT_TRUE(r.out_of_keys) << r.output;
  return r;
}

TEST(InstallerScreen, BackgroundBottomLineAndBanner) {
  // For a text of 5 the left column is 37 - 5 / 2 = 35 and the right one 35 + 5 + 3 = 43. The text
  // starts one cell inside the border, at 35 + 1 + 1 = 37. Row 2 is the initial %bannerstart.
  RunResult r = until_wait("banner \"Title\"\npause\n");
  // The background: character 178 in attribute 23 over rows 0-23.
  EXPECT_EQ(r.screen_rows[0], std::string(80, '\xB2'));
  EXPECT_EQ(r.screen_rows[23], std::string(80, '\xB2'));
  EXPECT_EQ(r.screen_rows[24],
            "   Press ENTER to continue the installation or ESC to abort the installation    ");
  // Banner: rows 2-4, columns 35-43 for a text of 5, double border, text at row 3 column 37.
  EXPECT_EQ(r.screen_rows[2].substr(35, 9), "\xC9" + std::string(7, '\xCD') + "\xBB");
  EXPECT_EQ(r.screen_rows[3].substr(37, 5), "Title");
  // The cast is needed because char may be signed: 0xC9 would then compare as a negative number.
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[2][35]), kDoubleTopLeft);
  // Background, bottom line and banner.
  EXPECT_EQ(r.windows, 3);
}

TEST(InstallerScreen, AttributesOfBackgroundAndBanner) {
  HeadlessScope hs;
  // One key for two pauses: the second pause throws, and the windows are still open when the
  // attributes are read from the live screen. The interpreter and the scope must therefore outlive
  // the checks.
  hs.dev().push_key(key::Enter);
  Interpreter in("banner \"Title\"\npause\npause\n");
  EXPECT_THROW(in.run(), HeadlessExhausted);
  EXPECT_EQ(screen().at(0, 0).attr, 23);
  EXPECT_EQ(screen().at(24, 5).attr, 112);
  EXPECT_EQ(screen().at(3, 37).attr, 31);
  // The banner's last row is 4, so its shadow falls on row 5, where it replaces the background's
  // 23.
  EXPECT_EQ(screen().at(5, 38).attr, 0x08);  // the banner's shadow
}

TEST(InstallerScreen, BannerErrors) {
  EXPECT_EQ(run_script("banner Title\n").output, "\nMissing quote:\n    banner Title\n");
  EXPECT_EQ(run_script("banner \"\"\n").output, "\nNo text:\n     banner \"\"\n");
}

// %outdir takes one character after its name with it, so of the two blanks in the script one is
// left. %bootdisk drops nothing, so its bracket stays although the value is empty. A % that no
// known name follows is plain text, as in "100% sure".
TEST(InstallerScreen, DisplayPutsInVariablesAndDropsOneCharacter) {
  RunResult r = until_wait(
      "%outdir = \"C:\\CAL\"\n%chgpath = \"Y\"\n"
      "display \"Add %outdir  to AUTOEXEC.BAT - %CHGPATH \"\n"
      "display \"[%bootdisk] 100% sure\"\n"
      "pause\n");
  // One block of two lines: width 1 + 4 + (6 + 1) + 19 + (1 + 1) = 33, so columns 22-57.
  EXPECT_EQ(r.screen_rows[8].substr(23, 32), " Add C:\\CAL to AUTOEXEC.BAT - Y ");
  EXPECT_EQ(r.screen_rows[9].substr(23, 13), " [] 100% sure");
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[7][22]), kDoubleTopLeft);
  // The right edge is 22 + 33 + 2 = 57, from the counted width of 33 and not from the 31
  // characters printed, because a variable counts one more than its value.
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[10][57]), 0xBC);
}

TEST(InstallerScreen, DroppedClosingQuoteRunsToTheLineEnd) {
  // The quote right after %indir is the character dropped with the name, so nothing closes the
  // text before the line feed.
  RunResult r = until_wait("%indir = \"A:\"\ndisplay \"from %indir\" and on\npause\n");
  EXPECT_NE(r.screen_rows[8].find(" from A: and on"), std::string::npos);
}

TEST(InstallerScreen, NextDisplayReplacesTheOpenOne) {
  // The first two display lines follow each other and form one block. The set statement ends that
  // block, so the third display is a new one: it closes the old window and, with %hellostart at
  // 12, puts its text on row 13.
  RunResult r = until_wait(
      "display \"first\"\ndisplay \"x\"\n%hellostart = \"12\"\n"
      "display \"second\"\npause\n");
  EXPECT_EQ(r.screen_rows[8].find("first"), std::string::npos);
  EXPECT_NE(r.screen_rows[13].find("second"), std::string::npos);
  EXPECT_EQ(r.windows, 3);
}

TEST(InstallerScreen, HelloWaitsAndClosesWithTheBanner) {
  RunResult r =
      run_script("banner \"Title\"\nhello \"Hi\"\n%string = \"on\"\npause\n", {'x', key::Enter});
  EXPECT_TRUE(r.out_of_keys);
  EXPECT_EQ(r.vars.string, "on");
  EXPECT_EQ(r.windows, 2);  // background and bottom line only
  // Row 3 held the banner's text; closing the window has brought the background back.
  EXPECT_EQ(r.screen_rows[3], std::string(80, '\xB2'));

  r = run_script("hello \"Hi\"\n%string = \"on\"\n", {key::Esc});
  EXPECT_EQ(r.ending, Ending::escape);
  EXPECT_EQ(r.vars.string, "");
}

TEST(InstallerScreen, TooLongTextBlock) {
  std::string script;
  // A line takes 1 + 70 + 1 = 72 of the 2048 characters a block may hold. 28 lines make 2016 and
  // the 29th makes 2088, so 30 are enough to fail.
  for (int i = 0; i < 30; ++i) script += "display \"" + std::string(70, 'x') + "\"\n";
  RunResult r = run_script(script);
  EXPECT_EQ(r.ending, Ending::error);
  EXPECT_EQ(r.output, "\nHello_width > hello_string");
}

// The tags are characters, not positions: "4" belongs to the third item. The widest text has 20
// characters and sets the window's width.
const char* const kMenu =
    "posmenu 2, 15\n"
    "menu 1 \"change the directory\"\n"
    "menu 2 \"move the files\"\n"
    "menu 4 \"proceed\"\n";

TEST(InstallerMenu, WindowAndDefaultTag) {
  RunResult r = until_wait(std::string(kMenu) + "getmenu \"4\"\n");
  // Rows 2 to 2 + 3 + 1, columns 15 to 15 + 20 + 1, single border.
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[2][15]), kSingleTopLeft);
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[6][36]), 0xD9);
  EXPECT_EQ(r.screen_rows[3].substr(16, 20), "change the directory");
  // Enter takes the default tag's item.
  r = run_script(std::string(kMenu) + "getmenu \"4\"\npause\n", {key::Enter});
  // The argument of getmenu moved the start to the third item; the result is its tag.
  EXPECT_EQ(r.vars.choice, "4");
  EXPECT_EQ(r.windows, 2);  // the menu window is gone
}

TEST(InstallerMenu, ArrowsSelectionCharacterAndEsc) {
  // The first menu statement's tag, 1, is the default, so one Down leads to 2.
  RunResult r = run_script(std::string(kMenu) + "getmenu\n", {key::Down, key::Enter});
  EXPECT_EQ(r.vars.choice, "2");  // without a default tag the first item's is the start
  // The selection character is the first letter of the item's text, here of "move the files", and
  // it chooses without Enter.
  r = run_script(std::string(kMenu) + "getmenu\n", {'m'});
  EXPECT_EQ(r.vars.choice, "2");
  r = run_script(std::string(kMenu) + "getmenu\n%string = \"on\"\n", {key::Esc});
  EXPECT_EQ(r.ending, Ending::escape);
  EXPECT_EQ(r.vars.string, "");
  // Esc closes the background and the bottom line as well, not just the menu.
  EXPECT_EQ(r.windows, 0);
}

TEST(InstallerMenu, ChoiceInConditionAndDisplay) {
  // %choice keeps the character after its name, so the full stop is still shown.
  RunResult r = run_script(std::string(kMenu) +
                               "getmenu \"4\"\nif %choice == '4'\n%string = \"four\"\nendif\n"
                               "display \"chose %choice.\"\npause\n",
                           {key::Enter});
  EXPECT_EQ(r.vars.string, "four");
  EXPECT_NE(r.screen_rows[8].find(" chose 4."), std::string::npos);
}

TEST(InstallerMenu, Errors) {
  RunResult r = run_script("getmenu \"4\"\n");
  EXPECT_EQ(r.output, "\ngetmenu without menu defined:\n     getmenu \"4\"\n");
  // A menu is defined for one getmenu only.
  r = run_script(std::string(kMenu) + "getmenu\ngetmenu\n", {key::Enter});
  EXPECT_EQ(r.output, "\ngetmenu without menu defined:\n     getmenu\n");
  r = run_script("menu 1 change\n");
  EXPECT_EQ(r.output, "\nNo start quote:\n     menu 1 change\n");
}

TEST(InstallerMenu, KeepsRoomForTwentyItems) {
  std::string script = "posmenu 0 0\n";
  // Items past the twentieth are parsed and then left out without an error. All texts are alike,
  // so the tag alone tells which item was taken: 'a' + 19 is 't'.
  for (int i = 0; i < 25; ++i)
    script += "menu " + std::string(1, static_cast<char>('a' + i)) + " \"item\"\n";
  script += "getmenu\n";
  RunResult r = run_script(script, {key::End, key::Enter});
  EXPECT_EQ(r.vars.choice, "t");  // the twentieth
}

TEST(InstallerInput, GetstringLengthLimits) {
  // The accepted range is 1 to 81; values on both sides of it give the same message.
  for (const char* n : {"0", "82", "-3"}) {
    RunResult r = run_script(std::string("getstring ") + n + "\n");
    EXPECT_EQ(r.ending, Ending::error) << n;
    EXPECT_EQ(r.output, "\nGetstring length is zero") << n;
  }
}

TEST(InstallerInput, GetstringEditsStringInUpperCase) {
  // The first key gets rid of the old path. The field turns typed letters into capitals, and the
  // trailing blank is trimmed after Enter.
  RunResult r = run_script("%string = \"c:\\old\"\ndisplay \"Enter it\"\ngetstring 65\npause\n",
                           {key::CtrlBackspace, 'd', ':', '\\', 'n', 'e', 'w', ' ', key::Enter});
  EXPECT_TRUE(r.out_of_keys);
  EXPECT_EQ(r.vars.string, "D:\\NEW");
  EXPECT_EQ(r.windows, 2);  // the display window is closed too
  // Esc ends the installation, as everywhere else in it.
  r = run_script("%string = \"keep\"\ngetstring 10\n%outdir = \"on\"\n", {'x', key::Esc});
  EXPECT_EQ(r.ending, Ending::escape);
  EXPECT_EQ(r.vars.outdir, "");
  EXPECT_EQ(r.windows, 0);
  r = run_script("ask \"Y/N \" 1\n%outdir = \"on\"\n", {key::Esc});
  EXPECT_EQ(r.ending, Ending::escape);
  EXPECT_EQ(r.vars.outdir, "");
}

TEST(InstallerInput, ACharacterTypedFirstReplacesTheDefault) {
  struct Case {
    std::vector<int> keys;
    const char* want;
  } cases[] = {
      {typed("c:\\cal"), "C:\\CAL"},            // not C:\CALVANDA
      {typed(" x"), " X"},                        // a blank is a character too
      {{key::End, '\\', 'x'}, "C:\\MORVANDA\\X"},  // End, an arrow or Home keeps it for editing
      {{key::Right, key::Right, 'x'}, "C:XMORVANDA"},
      {{key::Left, 'd'}, "D:\\MORVANDA"},
      {{key::Home, 'd'}, "D:\\MORVANDA"},
      {{key::Del, 'd'}, "D\\MORVANDA"},             // so do the editing keys
      {{key::Backspace, 'd'}, "D:\\MORVANDA"},
      {{0x1519, 'd', ':'}, "D:"},                   // Ctrl-Y clears the field
      {{}, "C:\\MORVANDA"},                        // Enter takes it as it is
  };
  for (const Case& c : cases) {
    std::vector<int> keys = c.keys;
    keys.push_back(key::Enter);
    RunResult r = run_script("%string = \"C:\\MORVANDA\"\ngetstring 65\nend\n", keys);
    EXPECT_EQ(r.vars.string, c.want) << keys.size();
  }
  // The same in ask's field, after its prompt.
  RunResult r = run_script("%string = \"CD\"\nask \"Boot disk? \" 3\nend\n", {'a', key::Enter});
  EXPECT_EQ(r.vars.string, "A");
  r = run_script("%string = \"CD\"\nask \"Boot disk? \" 3\nend\n", {key::End, 'a', key::Enter});
  EXPECT_EQ(r.vars.string, "CDA");
}

TEST(InstallerInput, GetstringWindow) {
  // With n = 10 the left column is 38 - 10 / 2 = 33 and the right one 33 + 10 + 3 = 46.
  RunResult r = until_wait("%bannerstart = \"8\"\n%string = \"abc\"\ngetstring 10\n");
  // Rows 8-10, columns 33-46; the field starts inside at column 34.
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[8][33]), kDoubleTopLeft);
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[8][46]), 0xBB);
  // The old value is shown in capitals before a key is pressed.
  EXPECT_EQ(r.screen_rows[9].substr(34, 3), "ABC");
}

TEST(InstallerInput, AskGivesUpperCase) {
  // The field has one cell and it is already filled; the typed letter replaces the N.
  RunResult r = run_script("%string = \"N\"\nask \"Type Y or N \" 1\n", {'y', key::Enter});
  EXPECT_EQ(r.vars.string, "Y");
  // Letters already stored are converted as well.
  r = run_script("%string = \"n\"\nask \"Type Y or N \" 1\n", {key::Enter});
  EXPECT_EQ(r.vars.string, "N");
}

TEST(InstallerInput, AskWindowAndErrors) {
  // The left column is 38 - (1 + 8) / 2 = 34 and the right one 34 + 1 + 8 + 4 = 47.
  RunResult r = until_wait("%bannerstart = \"14\"\nask \" Type Y \" 1\n");
  // P = 8, n = 1: columns 34-47; the prompt inside from column 35, the field at column 43.
  EXPECT_EQ(static_cast<std::uint8_t>(r.screen_rows[14][34]), kDoubleTopLeft);
  EXPECT_EQ(r.screen_rows[15].substr(35, 8), " Type Y ");

  // The message quotes ten characters of the script from just after the number, " and more " with
  // both blanks.
  r = run_script("ask \"Disk? \" 0 and more text\n");
  EXPECT_EQ(r.output, "\nAsk length is zero\nscript =  and more \nask string = Disk? ");
  r = run_script("ask Disk? 1\n");
  EXPECT_EQ(r.output, "\nMissing start quote on ask statement");
  EXPECT_EQ(r.windows, 0);
}

TEST(CriticalPrompt, Messages) {
  CriticalError e;
  e.code = kCritWriteFault;
  // Drives count from 0, so 2 is C.
  e.drive = 2;
  EXPECT_EQ(critical_message(e), " Write fault error on drive C");
  e.code = kCritWriteProtect;
  e.drive = 0;
  EXPECT_EQ(critical_message(e), " Write protect error on drive A");
  e.code = 15;
  EXPECT_EQ(critical_message(e), " Invalid disk change error on drive A");
  // With disk false neither the code, still 15, nor the drive appears in the message.
  e.disk = false;
  EXPECT_EQ(critical_message(e), " Printer error ");
}

TEST(CriticalPrompt, AbortOnAAndRetryOnAnyOtherKey) {
  HeadlessScope hs;
  CriticalError e;
  e.code = kCritWriteFault;
  e.drive = 3;
  // The key must be queued before the call, which waits for it at once.
  hs.dev().push_key('r');
  EXPECT_EQ(critical_prompt(e), CriticalAnswer::retry);
  hs.dev().push_key(' ');
  EXPECT_EQ(critical_prompt(e), CriticalAnswer::retry);
  hs.dev().push_key('a');
  EXPECT_EQ(critical_prompt(e), CriticalAnswer::abort);
}

// A headless device that keeps the screen as it was shown at the last wait for input.
class SnapshotDevice : public HeadlessDevice {
 public:
  // The prompt closes its window before it returns, so the live screen no longer shows it. Each
  // call replaces the rows kept before.
  void present(const Screen& s) override {
    rows.clear();
    for (int r = 0; r < kScreenRows; ++r) rows.push_back(s.text(r, 0, kScreenCols));
  }
  std::vector<std::string> rows;
};

TEST(CriticalPrompt, Window) {
  SnapshotDevice dev;
  set_device(&dev);
  screen().clear(7);
  CriticalError e;
  e.code = kCritWriteFault;
  e.drive = 3;
  dev.push_key('r');
  EXPECT_EQ(critical_prompt(e), CriticalAnswer::retry);
  // The device is a local object, so it is detached before the ASSERT below, which may leave the
  // function early.
  set_device(nullptr);
  // The checks below index rows directly, so a wrong size has to stop the test here.
  ASSERT_EQ(dev.rows.size(), 25u);
  // Rows 10-13, columns 25 to 28 + 29; the error is the title, the question centred below it.
  EXPECT_EQ(dev.rows[10].substr(25, 33), "\xC9\xCD Write fault error on drive D\xCD\xBB");
  EXPECT_NE(dev.rows[12].find(" Abort or Retry? (A/R) "), std::string::npos);
  EXPECT_EQ(screen().at(10, 25).ch, ' ');  // closed again
}

}  // namespace
}  // namespace mv::install
