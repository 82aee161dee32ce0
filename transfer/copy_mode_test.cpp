// Copy mode driven by keys on a headless screen against a real database.
#include "transfer/copy_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/modes.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::transfer {
namespace {

using cal::testing::note_lines;

// Gives each copy mode case a new database and a headless screen showing March 2026 with the 5th
// highlighted, the day the cases use as the source. The cases call copystart, copyto and copyend
// directly, move between days with go, and check three things that must agree: the stored text
// (note), the number of note records (notes) and the drawn mark (mark_of). cwd and hs are members,
// so both exist before SetUp creates the database and draws.
class CopyModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cal::ProgramState& st = cal::state();
    // The program state is shared by the whole process, so whatever an earlier case left in it has
    // to go before the database is created.
    st = cal::ProgramState{};
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    cal::build_cell_table();
    show(2026, 3, 5);
    kit::set_help_category(1);
  }
  void TearDown() override {
    cal::ProgramState& st = cal::state();
    // A failed ASSERT can leave a case with the mode still on. The source text lives outside the
    // program state, so resetting the state below would not release it; copyend does.
    if (st.copy_mode) copyend();
    cal::testing::close_database(st);
    st = cal::ProgramState{};
  }
  ISAMDB* db() { return cal::database(cal::state()); }
  void show(int y, int m, int d) {
    cal::state().highlighted = cal::Date{y, m, d};
    cal::full_redraw();
  }
  // Moves the highlight within the shown month, as the arrow keys do.
  void go(int day) {
    // Neither drawing call takes a day, so the order matters: the old cell is restored while the
    // state still names it, and the new one is drawn after the change.
    cal::unhighlight_current();
    cal::state().highlighted.day = day;
    cal::highlight_day();
  }
  std::string note(const char* date) {
    std::string t;
    return cal::read_note(db(), date, t) ? t : "<none>";
  }
  int notes() { return cal::testing::count_by_switch(db())["N"]; }
  // The mark cell of day d of the shown month (screen coordinates).
  Cell mark_of(int d) {
    const cal::CellPos& p = cal::cell_table()[cal::cell_of_day(d)];
    // The table's position is not the mark's own: the mark is drawn two rows below it and one
    // column to the right.
    return screen().at(p.row + 2, p.col + 1);
  }
  std::uint8_t highlight_attr() {
    return cal::state().config.attribute(ColorField::calendar_highlight);
  }

  cal::testing::TempCwd cwd;
  HeadlessScope hs;
};

const std::string kSource = note_lines({"Dentist at 9:30", "bring the X-rays"});

TEST_F(CopyModeTest, CopiesToSeveralDaysWithTheirMarks) {
  ASSERT_EQ(cal::write_note(db(), "20260305", kSource), 1);
  cal::full_redraw();
  // Category 5 differs from both 47 and 1, so the saved value checked after copyend can only have
  // come from here.
  kit::set_help_category(5);
  copystart();
  cal::ProgramState& st = cal::state();
  ASSERT_TRUE(st.copy_mode);
  EXPECT_EQ(kit::help_category(), kCopyHelp);
  EXPECT_EQ(screen().text(4, 12, 50), " Highlight the target date and press ENTER to copy");
  EXPECT_EQ(screen().text(3, 23, 29), "[ Press ESC to end the copy ]");
  EXPECT_EQ(screen().at(3, 11), (Cell{0xC9, 0x06}));
  EXPECT_EQ(copy_source(), kSource);

  // A command that takes the note buffer meanwhile does not change the source.
  st.note_buffer.assign(12000, 'x');
  go(6);
  copyto();
  st.note_buffer.clear();
  go(17);
  copyto();
  go(24);  // the marks stay when the highlight moves on
  EXPECT_EQ(note("20260306"), kSource);
  EXPECT_EQ(note("20260317"), kSource);
  // The source and two copies make three; the 24th was highlighted without a copyto, so it has no
  // record and its mark cell stays blank.
  EXPECT_EQ(notes(), 3);
  EXPECT_EQ(mark_of(6).ch, 0x0D);
  EXPECT_EQ(mark_of(17).ch, 0x0D);
  EXPECT_EQ(mark_of(24).ch, ' ');
  EXPECT_TRUE(cal::cell_has_note(cal::cell_of_day(6)));
  // The record has the values every note has.
  ISAMIDX* idx = isamgetindex(db(), cal::kDateIndex);
  // Positions the index on the copied record; read_current below reads whatever entry the index
  // stands on.
  ASSERT_TRUE(cal::find_by_date(db(), idx, "N", "20260306"));
  cal::CalendarRecord rec;
  ASSERT_EQ(cal::read_current(db(), idx, rec), 1);
  EXPECT_EQ(rec, cal::note_record("20260306", kSource));
  EXPECT_EQ(kit::Window::active(), st.mode_window.get());

  copyend();
  EXPECT_FALSE(st.copy_mode);
  EXPECT_FALSE(st.mode_window);
  EXPECT_EQ(copy_source(), "");
  // copyend puts 5 back and then sets 1, so the 5 shows in the saved value while the current
  // category is already 1.
  EXPECT_EQ(cal::mode_saved_help(), 5);
  EXPECT_EQ(kit::help_category(), 1);
  EXPECT_NE(screen().text(4, 12, 20), " Highlight the targe");
  EXPECT_TRUE(cal::index_agrees(db()));
}

TEST_F(CopyModeTest, TheMarkIsDrawnAtOnceInTheHighlightColours) {
  ASSERT_EQ(cal::write_note(db(), "20260305", kSource), 1);
  copystart();
  go(10);
  EXPECT_EQ(mark_of(10).ch, ' ');
  copyto();
  EXPECT_EQ(mark_of(10), (Cell{0x0D, highlight_attr()}));
}

TEST_F(CopyModeTest, OverwriteAsksWithNAsTheDefault) {
  const std::string old = note_lines({"Old first line", "old second", "old third line"});
  ASSERT_EQ(cal::write_note(db(), "20260305", kSource), 1);
  ASSERT_EQ(cal::write_note(db(), "20260312", old), 1);
  copystart();
  go(12);
  struct Case {
    const char* what;
    int key;
    const std::string& after;
  } cases[] = {
      {"Enter takes N", key::Enter, old},
      {"Esc gives no answer", key::Esc, old},
      {"N keeps it", 0x316E, old},
      {"Y replaces the whole text", 0x1579, kSource},
  };
  // The rows share one note on the 12th, so their order matters: the three refusals expect the old
  // text, and the Y row, which replaces it, has to come last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hs.dev().push_key(c.key);
    copyto();
    // An empty queue shows that the question was asked and took exactly this key; without a
    // question the key would still be waiting.
    EXPECT_EQ(hs.dev().pending(), 0u);
    EXPECT_EQ(note("20260312"), c.after);
    // The source and the 12th. A third record would mean that the overwrite added a note instead
    // of rewriting the existing one.
    EXPECT_EQ(notes(), 2);
    EXPECT_TRUE(cal::state().copy_mode);
  }
  // The source day itself, answered Y, keeps its text; the question showed the offered N.
  go(5);
  std::string question;
  // copyto does not return until the question is answered, so the screen is captured from a hot
  // key that runs while the question waits.
  kit::set_hot_key(key::F1, [&] { question = screen().text(13, 17, 43); });
  hs.dev().push_keys({key::F1, 0x1559});
  copyto();
  // The handler refers to the local string question, so it must be removed before that string goes
  // out of scope.
  kit::set_hot_key(key::F1, {});
  EXPECT_EQ(question, "           Continue? (Y/N) N               ");
  EXPECT_EQ(note("20260305"), kSource);
  EXPECT_EQ(notes(), 2);
  EXPECT_TRUE(cal::index_agrees(db()));
}

TEST_F(CopyModeTest, ADayWithoutANoteIsNoSource) {
  kit::set_help_category(7);
  std::string message;
  kit::set_hot_key(key::F1, [&] {
    message = screen().text(12, 27, 20) + "|" + screen().text(13, 27, 20) + "|" +
              screen().text(14, 27, 17);
  });
  // F1 captures the message while it is on the screen, then Space dismisses it; in the other order
  // nothing would be captured.
  hs.dev().push_keys({key::F1, key::Space});
  copystart();
  kit::set_hot_key(key::F1, {});
  EXPECT_EQ(message, " Sorry, there is no | note for this date.| Press any key...");
  EXPECT_FALSE(cal::state().copy_mode);
  EXPECT_FALSE(cal::state().mode_window);
  EXPECT_EQ(copy_source(), "");
  EXPECT_EQ(kit::help_category(), 7);
  EXPECT_EQ(hs.dev().pending(), 0u);
}

// Shows what the screen's message row says when the copy could not be stored, then lets the
// disk work again.
class FailingDiskDevice : public HeadlessDevice {
 public:
  explicit FailingDiskDevice(FaultFileSystem& faults) : faults_(faults) {}
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    // The program waits for a key once its message is drawn, so the row is examined here, before
    // the base class hands over the next event.
    const std::string row = screen().text(11, 25, 30);
    // Records the first sighting only. The test has to clear message between two failing copies,
    // or the second would be neither recorded nor followed by clear_faults.
    if (message.empty() && row.find("Note not copied") != std::string::npos) {
      message = row;
      faults_.clear_faults();
    }
    return HeadlessDevice::wait_event(timeout_ms);
  }
  std::string message;

 private:
  FaultFileSystem& faults_;
};

TEST_F(CopyModeTest, ACopyThatCannotBeStoredLeavesTheDayAsItWasAndTheModeOn) {
  const std::string old = note_lines({"Keep me"});
  ASSERT_EQ(cal::write_note(db(), "20260305", kSource), 1);
  ASSERT_EQ(cal::write_note(db(), "20260320", old), 1);
  cal::ProgramState& st = cal::state();
  // Closed here so that the isamopen inside the block below opens the files through the faulty
  // file system.
  isamclose(db());
  FaultFileSystem faults(posix_file_system());
  FailingDiskDevice dev(faults);
  set_device(&dev);
  {
    FileSystemOverride o(faults);
    st.db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st.db, nullptr);
    cal::full_redraw();
    copystart();
    ASSERT_TRUE(st.copy_mode);
    // Overwriting the 20th, and a new note on the 21st, with every transfer failing.
    go(20);
    dev.push_keys({0x1559, key::Space});
    // Restarts the count so that fail_at(1) means the next transfer from here, not one already
    // made while opening the database or loading the source.
    faults.reset_count();
    faults.fail_at(1, true);
    copyto();
    EXPECT_NE(dev.message.find("Note not copied: "), std::string::npos) << dev.message;
    dev.message.clear();
    go(21);
    // The 21st has no note, so no question comes and a single key, for the message, is enough; the
    // 20th needed a Y first.
    dev.push_key(key::Space);
    faults.fail_at(1, true);
    copyto();
    EXPECT_NE(dev.message.find("Note not copied: "), std::string::npos) << dev.message;
    EXPECT_FALSE(cal::cell_has_note(cal::cell_of_day(21)));
    EXPECT_TRUE(st.copy_mode);
    EXPECT_EQ(dev.pending(), 0u);
    // The disk works again: the next copy goes through.
    go(22);
    copyto();
    copyend();
    // The database was opened through the override, so it is closed before the block ends and the
    // override goes away.
    isamclose(db());
    st.db = nullptr;
  }
  // dev is a local of this test, while TearDown still runs after it, so the fixture's own device
  // is put back.
  set_device(&hs.dev());
  // A new handle on the normal file system makes the checks below read what reached the disk, not
  // what the earlier handle held in memory.
  st.db = isamopen(cal::kDatabaseName);
  ASSERT_NE(st.db, nullptr);
  EXPECT_EQ(note("20260320"), old);
  EXPECT_EQ(note("20260321"), "<none>");
  EXPECT_EQ(note("20260322"), kSource);
  EXPECT_TRUE(cal::index_agrees(db()));
}

}  // namespace
}  // namespace mv::transfer
