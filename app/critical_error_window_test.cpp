// The Abort or Retry window, reached through a write that the fault-injecting file layer makes
// fail.
#include "app/critical_error_window.h"

#include <gtest/gtest.h>

#include "app/program_testutil.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

TEST(CriticalErrorTitle, DiskAndPrinter) {
  struct Case {
    bool disk;
    int code, drive;
    const char* title;
  };
  const Case cases[] = {
      {true, 0, 2, " Write protect error on drive C"},
      {true, 10, 0, " Write fault error on drive A"},
      {true, 15, 3, " Invalid disk change error on drive D"},
      {true, 40, 2, " General failure error on drive C"},  // no such code
      {false, 9, 2, " Printer error "},
  };
  for (const Case& c : cases) {
    CriticalError e;
    e.disk = c.disk;
    e.code = c.code;
    e.drive = c.drive;
    EXPECT_EQ(critical_error_title(e), c.title);
  }
}

class CriticalWindow : public testing::CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    old_ = set_critical_handler(&ask_abort_or_retry);
  }
  void TearDown() override {
    set_critical_handler(old_);
    CalendarTest::TearDown();
  }
  // Writes "text" to OUT.TXT through the failing layer, asking the handler on each failure.
  bool write_out() {
    FileSystemOverride o(faults_);
    std::unique_ptr<File> f = file_system().open(dir_.path() + "/OUT.TXT", OpenMode::create);
    if (!f) return false;
    CriticalError err;
    err.path = "OUT.TXT";
    return retry_critical(err, [&] { return f->write_at(0, "text", 4) == 4; });
  }
  FaultFileSystem faults_{posix_file_system()};
  CriticalHandler old_;
};

TEST_F(CriticalWindow, RetrySucceedsWhenTheFaultIsLifted) {
  faults_.fail_at(1, true);
  const std::vector<Cell> before = screen().save();
  look([this] {
    // " Write fault error on drive C" (29 characters): rows 10-13, columns 25-57, the title
    // in 0Eh on the top border, the question centred on the inside's row 1.
    const std::string top = screen().text(10, 25, 33);
    const std::size_t at = top.find(" Write fault error on drive C");
    ASSERT_NE(at, std::string::npos) << top;
    EXPECT_EQ(screen().at(10, 25 + static_cast<int>(at) + 1).attr, 0x0E);
    EXPECT_EQ(screen().at(13, 57).ch, 0xBC);  // the double frame's corner
    EXPECT_EQ(screen().text(12, 30, 23), " Abort or Retry? (A/R) ");
    EXPECT_TRUE(screen().cursor_visible());
    faults_.clear_faults();
  });
  keys({0x1372 /* r */});
  EXPECT_TRUE(write_out());
  EXPECT_EQ(testing::read_file(dir_.path() + "/OUT.TXT"), "text");
  EXPECT_FALSE(state().abort_flag);
  EXPECT_EQ(screen().save(), before);
  EXPECT_EQ(dev().pending(), 0u);
}

TEST_F(CriticalWindow, APrinterErrorShowsTheWholeQuestion) {
  look([] {
    const std::string row = screen().text(12, 26, 24);
    EXPECT_NE(row.find(" Abort or Retry? (A/R) "), std::string::npos) << row;
    EXPECT_NE(screen().text(10, 25, 26).find(" Printer error "), std::string::npos);
  });
  keys({0x1E61 /* a */});
  CriticalError err;
  err.disk = false;
  EXPECT_EQ(report_critical_error(err), CriticalAnswer::abort);
  EXPECT_TRUE(state().abort_flag);
}

TEST_F(CriticalWindow, RetryWhileTheFaultStaysAsksAgainThenAbortReportsIt) {
  faults_.fail_at(1, true);
  keys({0x1372 /* r */, kMouseLeftRelease /* no answer */, 0x1E41 /* A */});
  EXPECT_FALSE(write_out());
  EXPECT_TRUE(state().abort_flag);
  EXPECT_EQ(dev().pending(), 0u);
}

// The question of a print job that has not ended: the critical-error window's place and
// colours, its answers, and the keys taken while the job is awaited.
class PrinterWait : public testing::CalendarTest {};

TEST_F(PrinterWait, AsksInTheCriticalErrorWindowsPlaceAndColours) {
  struct Case {
    int key;
    bool wait_on;
  };
  const Case cases[] = {{0x1E61 /* a */, false},
                        {0x1E41 /* A */, false},
                        {0x1177 /* w */, true},
                        {key::Enter, true},
                        {key::Esc, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<Cell> before = screen().save();
    look([] {
      // " Printing has not finished " (27 characters): rows 10-13, columns 25-55.
      const std::string top = screen().text(10, 25, 31);
      const std::size_t at = top.find(kPrinterWaitTitle);
      ASSERT_NE(at, std::string::npos) << top;
      EXPECT_EQ(screen().at(10, 25 + static_cast<int>(at) + 1).attr, 0x0E);
      EXPECT_EQ(screen().at(10, 25).attr, 0x04);
      EXPECT_EQ(screen().at(13, 55).ch, 0xBC);
      EXPECT_EQ(screen().text(12, 28, 25), kPrinterWaitQuestion);
      EXPECT_EQ(screen().at(12, 30).attr, 0x0F);
      EXPECT_TRUE(screen().cursor_visible());
    });
    keys({kMouseLeftRelease /* no answer */, c.key});
    EXPECT_EQ(ask_wait_or_abort([] { return false; }), c.wait_on);
    EXPECT_EQ(screen().save(), before);
    EXPECT_EQ(dev().pending(), 0u);
  }
}

TEST_F(PrinterWait, AnEndMeanwhileClosesTheQuestionAsAWaitOn) {
  const std::vector<Cell> before = screen().save();
  int looks = 0, ticks = 0;
  kit::set_idle([&ticks] { ++ticks; });
  // No key comes: the device's waits return nothing five times, the program ends at the third
  // look.
  dev().set_idle_waits(5);
  EXPECT_TRUE(ask_wait_or_abort([&looks] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(ticks, 2);  // the clock goes on between the looks
  EXPECT_EQ(screen().save(), before);
}

TEST_F(PrinterWait, KeysTypedMeanwhileAreDroppedAndEscAsksAtOnce) {
  int ticks = 0;
  kit::set_idle([&ticks] { ++ticks; });
  keys({0x1C0D /* Enter */, 0x2064 /* d */});
  EXPECT_FALSE(printer_wait_idle());
  EXPECT_EQ(dev().pending(), 0u);
  EXPECT_GE(ticks, 1);
  keys({0x2064, key::Esc, 0x2064});
  EXPECT_TRUE(printer_wait_idle());
  EXPECT_EQ(dev().pending(), 1u);  // what follows Esc stays for the question
  keys({});
  // The right button, as Esc (its press is taken at one look, its release at the next).
  dev().push_click(12, 40, MouseButton::right);
  EXPECT_TRUE(printer_wait_idle() || printer_wait_idle());
}

}  // namespace
}  // namespace mv::cal
