// Print note and Print calendar through MORVANDA_PRINTER: the exact bytes, compared with the
// fixtures in testdata/, and the printer errors.
#include "transfer/print_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "platform/critical_error.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/text_output.h"
#include "transfer/transfer_testutil.h"

namespace mv::transfer {
namespace {

using cal::testing::note_lines;
using cal::testing::read_file;
using testing::TransferTest;

// With MORVANDA_SOURCE_DIR unset the path starts at ".", so it then depends on the current
// directory, which the scratch file shares.
std::string fixture(const std::string& name) {
  const char* src = std::getenv("MORVANDA_SOURCE_DIR");
  return std::string(src ? src : ".") + "/transfer/testdata/" + name;
}

// Compares with a fixture; MORVANDA_WRITE_FIXTURES=1 writes the fixture instead.
void expect_fixture(const std::string& got, const std::string& name) {
  // When writing fixtures, the comparison below reads back what was just written, so such a run
  // proves nothing about the bytes.
  if (std::getenv("MORVANDA_WRITE_FIXTURES")) cal::testing::write_file(fixture(name), got);
  EXPECT_EQ(got, read_file(fixture(name))) << name;
}

// Cells run 79 to a row: i = 78 is the last of row 1, 79 the first of row 2, and 100 is row 2,
// column 21, clear of the title and key-line rules.
TEST(PrintCharacter, BoxCharactersMarkTitleAndKeyLine) {
  struct Case {
    std::uint8_t c;
    int i;
    bool graphics;
    std::uint8_t printed;
  };
  // The pairs 19/20, 20/21 and 78/79 hold the edges of those rules. Character 13 is a blank with
  // graphics or without, 0xCD is kept even without graphics, and 0x81 passes through the title's
  // capitals unchanged.
  const std::vector<Case> cases = {
      {0xDA, 100, false, '*'},  {0xBF, 100, false, '*'}, {0xC0, 100, false, '*'},
      {0xD9, 100, false, '*'},  {0xC4, 100, false, '-'}, {0xC2, 100, false, '-'},
      {0xC1, 100, false, '-'},  {0xC5, 100, false, '+'}, {0xB3, 100, false, '|'},
      {0xC3, 100, false, '|'},  {0xB4, 100, false, '|'}, {0xC4, 100, true, 0xC4},
      {0xCD, 100, false, 0xCD}, {13, 100, false, ' '},   {13, 100, true, ' '},
      {'a', 0, false, 'A'},     {'y', 19, true, 'Y'},    {'a', 20, false, 'a'},
      {'E', 21, false, ' '},    {'9', 78, false, ' '},   {'x', 79, false, 'x'},
      {0x81, 5, false, 0x81},
  };
  for (const Case& c : cases)
    EXPECT_EQ(print_character(c.c, c.i, c.graphics), c.printed) << int(c.c) << " at " << c.i;
}

class PrintTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    setenv("MORVANDA_PRINTER", file("printer.out").c_str(), 1);
  }
  // January 1992 with a note on the 10th, the 15th highlighted.
  void show_january_1992() {
    cal::ProgramState& st = cal::state();
    // store writes to the highlighted day, so the highlight goes to the 10th first and moves to
    // the 15th before drawing.
    st.highlighted = cal::Date{1992, 1, 10};
    store(note_lines({"note"}));
    st.highlighted = cal::Date{1992, 1, 15};
    cal::full_redraw();
    cal::header_refresh();
  }
  std::string printed() { return read_file(file("printer.out")); }
};

TEST_F(PrintTest, NoteFixture) {
  store(note_lines({"Dentist at 9:30", "", "   Call home   "}) + "partial");
  printnote();
  expect_fixture(printed(), "note.prn");
  EXPECT_TRUE(asked.empty());
}

TEST_F(PrintTest, NoNoteSaysSorryAndPrintsNothing) {
  // The message waits for a key, so the key must be queued before the command runs.
  dev.push_key(' ');
  printnote();
  EXPECT_TRUE(dev.showed(" Sorry, there is no"));
  EXPECT_FALSE(std::filesystem::exists(file("printer.out")));
}

TEST_F(PrintTest, CalendarFixtureWithAsciiFrame) {
  show_january_1992();
  const cal::CellPos ten = cal::cell_table()[cal::cell_of_day(10)];
  // Without the mark on screen first, a blank in the printout would prove nothing; the key-line
  // check below serves the later search for "ESC" in the same way.
  ASSERT_EQ(screen().at(ten.row + 2, ten.col + 1).ch, 13) << "the 10th shows its note mark";
  ASSERT_NE(screen().text(1, 0, 80).find("ESC = Menu"), std::string::npos);
  printcal();
  const std::string out = printed();
  expect_fixture(out, "january1992.prn");
  // The title from screen column 2 after the two-blank indent, the key line gone; the mark
  // of the 10th printed as a blank.
  EXPECT_EQ(out.substr(0, 17), "    JANUARY 1992 ");
  EXPECT_EQ(out.find("ESC"), std::string::npos);
  // Two blanks of indent and the blank screen column 0 come before the first bar; each cell shown
  // is ten characters between bars.
  EXPECT_NE(out.find("\r\n   |        5 |        6 |        7 |        8 |        9 |       10 |"),
            std::string::npos);
  // Sixteen characters: the last two of the frame, then seven CR LF pairs, one ending the last
  // line and six for the closing feeds.
  EXPECT_EQ(out.substr(out.size() - 16), "-*\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  // A doubled CR would mean the text-mode line ends were translated twice.
  EXPECT_EQ(out.find("\r\r"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file(kPrintScratchFile)));
  EXPECT_TRUE(asked.empty());
}

TEST_F(PrintTest, CalendarFixtureWithGraphics) {
  cal::state().config.set_printer_handles_graphics(true);
  show_january_1992();
  printcal();
  expect_fixture(printed(), "january1992_graphics.prn");
}

TEST_F(PrintTest, FailingPrinterCommandAbortedEndsWithoutTheLineFeedsAndRemovesTheScratch) {
  show_january_1992();
  // Kept to show that printing and the printer error leave the screen as it was.
  const std::vector<Cell> before = screen().save();
  // Three ways to fail: a device that refuses writes as full, a command that does not exist, and
  // one that starts but exits with failure. With no scripted answers, each question is answered
  // Abort.
  for (const char* printer : {"/dev/full", "|/no/such/printer/program", "|false"}) {
    asked.clear();
    setenv("MORVANDA_PRINTER", printer, 1);
    printcal();
    EXPECT_EQ(asked.size(), 1u) << printer;
    if (!asked.empty()) {
      EXPECT_FALSE(asked[0].disk);
    }
    EXPECT_TRUE(cal::state().abort_flag) << printer;
    EXPECT_FALSE(std::filesystem::exists(file(kPrintScratchFile))) << printer;
    EXPECT_EQ(screen().save(), before) << printer;
  }
}

// A printer whose write number fail_at fails, as a device does: the critical-error handler
// is asked, and after Abort nothing more is taken.
class FailingPrinter : public TextOutput {
 public:
  FailingPrinter(std::string* got, int fail_at) : got_(got), fail_at_(fail_at) {}
  // Writes count from 1. After Abort the failing text is dropped and later writes are refused
  // without asking again; with another answer the same text is taken, and the count has passed
  // fail_at_, so it does not fail twice.
  bool write(std::string_view text) override {
    if (failed_) return false;
    if (++writes_ == fail_at_) {
      CriticalError e;
      e.disk = false;
      e.path = "PRN";
      if (report_critical_error(e) == CriticalAnswer::abort) {
        failed_ = true;
        return false;
      }
    }
    *got_ += dos_text_mode(text);
    return true;
  }
  bool close() override { return !failed_; }

 private:
  std::string* got_;
  int fail_at_;
  int writes_ = 0;
  bool failed_ = false;
};

class AbortedPrintTest : public PrintTest {
 protected:
  void fail_printer_at(int n) {
    got.clear();
    // Each opening gets a new printer whose count starts again, while all add to the fixture's one
    // string.
    set_printer_opener(
        [this, n](const std::string&) { return std::make_unique<FailingPrinter>(&got, n); });
  }
  void TearDown() override {
    // The opener holds a pointer to this fixture, so it must be gone before the fixture is.
    set_printer_opener({});
    PrintTest::TearDown();
  }
  std::string got;
};

TEST_F(AbortedPrintTest, NoteStopsAfterTheFailedLineWithoutTheFormFeed) {
  store(note_lines({"one", "two", "three"}));
  // A note goes out as one write per line and one for the form feed, so three lines make four
  // writes: failing the 2nd leaves "one", failing the 4th leaves all lines.
  fail_printer_at(2);
  printnote();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(cal::state().abort_flag);
  EXPECT_EQ(got, "     one\r\n");
  // Abort on the form feed itself: every line is there, the form feed is not.
  asked.clear();
  fail_printer_at(4);
  printnote();
  EXPECT_EQ(got, "     one\r\n     two\r\n     three\r\n");
}

TEST_F(AbortedPrintTest, CalendarStopsWithoutTheClosingLineFeedsAndRemovesTheScratch) {
  show_january_1992();
  fail_printer_at(200);
  printcal();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(cal::state().abort_flag);
  const std::string full = read_file(fixture("january1992.prn"));
  // At most 199 writes were taken, so the bound allows for CR LF and the indent but not for whole
  // lines in one write.
  EXPECT_LT(got.size(), 300u);
  EXPECT_EQ(got, full.substr(0, got.size())) << "what went out is the start of the month";
  EXPECT_FALSE(std::filesystem::exists(file(kPrintScratchFile)));
}

TEST_F(PrintTest, ScratchFileThatCannotBeCreatedIsSaidAndNothingPrinted) {
  show_january_1992();
  std::filesystem::create_directory(file(kPrintScratchFile));  // the name is taken by a folder
  dev.push_key(' ');
  printcal();
  EXPECT_TRUE(dev.showed("Could not create ctf!@#$%.(_). Press any key..."));
  EXPECT_FALSE(std::filesystem::exists(file("printer.out")));
  // Removing the scratch file must not take away a directory that holds its name.
  EXPECT_TRUE(std::filesystem::is_directory(file(kPrintScratchFile)));
}

TEST_F(PrintTest, RetriedNoteJobIsWhole) {
  store(note_lines({"one", "two"}));
  // Fails once after reading its input, then prints.
  const std::string script = file("flaky");
  // The first run reads all its input before it exits with 1, so the failure shows only in the
  // exit status, after the whole job was sent; the retry must therefore send it again from the
  // start.
  cal::testing::write_file(script, "#!/bin/sh\nif [ -e " + file("seen") + " ]; then cat > " +
                                       file("printer.out") + "; else touch " + file("seen") +
                                       "; cat > /dev/null; exit 1; fi\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("MORVANDA_PRINTER", ("|" + script).c_str(), 1);
  // Only one retry is scripted; a second question would get Abort.
  answers = {CriticalAnswer::retry};
  printnote();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(printed(), "     one\r\n     two\r\n\f");
}

}  // namespace
}  // namespace mv::transfer
