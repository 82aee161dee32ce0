// The day editor against a real database: what is stored, when, and the note mark.
#include "editor/edit_note.h"

#include <gtest/gtest.h>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "db/isam/isam.h"
#include "editor/edit_text.h"
#include "editor/editor_testutil.h"
#include "platform/fault_file.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace mv::ed {
namespace {

constexpr int W = kNoteWidth;

// Stored text has no line breaks: a line is W characters filled with blanks, so the lines "first",
// "" and "third" give 3 x 74 = 222 bytes. resize would cut a longer line, so keep the input within
// W.
std::string padded(const std::vector<std::string>& lines) {
  std::string s;
  for (std::string l : lines) {
    l.resize(W, ' ');
    s += l;
  }
  return s;
}

TEST(NoteText, TrailingBlankLinesCutBlankLinesBetweenKept) {
  std::string area = padded({"first", "", "third"});
  area.resize(kNoteLines * W, ' ');
  EXPECT_EQ(ednotetext(area, ""), padded({"first", "", "third"}));
  EXPECT_EQ(ednotetext(std::string(kNoteLines * W, ' '), ""), "");
}

TEST(NoteText, LongNoteKeepsAllLinesAndTheRest) {
  std::string area(kNoteLines * W, ' ');
  area.replace(0, 4, "head");
  EXPECT_EQ(ednotetext(area, "rest of it"), area + "rest of it");
}

TEST(NoteText, Title) {
  EXPECT_EQ(ednotetitle(1992, 3, 5),
            "\x10 Notes for March 5, 1992 - Press ESC to exit, F1 for help \x11");
}

class EditNote : public ::testing::Test {
 protected:
  // The order matters: the database must exist before the configuration record is added, and the
  // configuration record must be there because saving a note writes it back. The month is drawn
  // last, so that the day has a cell on the screen for its mark.
  void SetUp() override {
    cal::ProgramState& st = cal::state();
    st.config = ConfigArea::defaults(Palette::colour);
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    // The configuration record, as start-up writes it.
    ASSERT_EQ(cal::add_record(db(), nullptr,
                              cal::CalendarRecord{cal::kConfigDate, cal::kTimeText,
                                                  cal::short_note_blanks(), "A",
                                                  st.config.stored()}),
              1);
    st.highlighted = cal::Date{2026, 12, 22};
    cal::draw_month();
  }
  // The program state outlives a test, so the database is closed and its pointer cleared here. A
  // test that closes the database itself must set the pointer to null or open it again first.
  void TearDown() override {
    cal::ProgramState& st = cal::state();
    if (st.db) isamclose(db());
    st.db = nullptr;
    // The month view's window belongs to the kit's window list, which is gone at exit.
    st.calendar_window.reset();
  }
  static ISAMDB* db() { return cal::database(cal::state()); }
  // False means that the day has no note record, which is different from a record with empty text.
  // Tests that expect empty text therefore start with "x" in the string, to show that it was
  // really read.
  static bool stored(std::string* text) {
    return cal::read_note(db(), "20261222", *text);
  }
  void keys(std::initializer_list<int> k) { hs.dev().push_keys(k); }
  void text(const std::string& t) {
    for (unsigned char c : t) hs.dev().push_key(c);
  }
  int cell() const { return cal::cell_of_day(22); }

  cal::testing::TempCwd cwd;
  HeadlessScope hs;
};

TEST_F(EditNote, LeavingAtOnceStoresAndMarksNothing) {
  keys({key::Esc});
  editnote();
  std::string t;
  EXPECT_FALSE(stored(&t));
  EXPECT_FALSE(cal::cell_has_note(cell()));
}

// The entries of these keys in the key table leave the modified flag alone, so the Esc finds
// nothing to store.
TEST_F(EditNote, MovementAloneStoresNothing) {
  keys({key::Down, key::Right, key::Left, key::PgDn, key::Esc});
  editnote();
  std::string t;
  EXPECT_FALSE(stored(&t));
}

TEST_F(EditNote, TypedLinesAreStoredAsWholeLinesAndShownAgain) {
  text("Dentist at 9:30");
  keys({key::Ins, key::Enter, key::Enter});
  text("Call home");
  keys({key::Esc});
  editnote();
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, padded({"Dentist at 9:30", "", "Call home"}));
  EXPECT_TRUE(cal::cell_has_note(cell()));
  const cal::CellPos p = cal::cell_table()[cell()];
  EXPECT_EQ(screen().at(p.row + 2, p.col + 1), (Cell{13, 0x7E}));
  EXPECT_EQ(cal::state().config.last_note_save_date(), "20261222");
  // The configuration record was written back with it.
  ISAMIDX* idx = isamgetindex(db(), cal::kDateIndex);
  // The record is read back from the database, since the check on the state above would also pass
  // if the date had been set in memory alone.
  ASSERT_TRUE(cal::find_by_date(db(), idx, "A", cal::kConfigDate));
  cal::CalendarRecord rec;
  ASSERT_EQ(cal::read_current(db(), idx, rec), 1);
  EXPECT_EQ(ConfigArea::from_stored(rec.note).last_note_save_date(), "20261222");

  // Enter again shows the text; a change is written back in place of the old record.
  keys({key::End});
  text("!");
  keys({key::Esc});
  editnote();
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, padded({"Dentist at 9:30!", "", "Call home"}));
  // The physical index is used to walk through the records, whatever their date. One "N" record
  // after two saves proves that the second save rewrote the first record instead of adding
  // another.
  int notes = 0;
  ISAMIDX* phys = isamgetindex(db(), "Physical Index");
  for (int r = isamfirst(db(), phys); r == 1; r = isamnext(db(), phys)) {
    cal::CalendarRecord any;
    ASSERT_EQ(cal::read_current(db(), phys, any), 1);
    if (any.sw == "N") ++notes;
  }
  EXPECT_EQ(notes, 1);
}

// The disk fails (or is full) from the moment the first Esc is read until the failure's message
// is on the screen (the user frees space while it is shown).
class FailingDiskDevice : public HeadlessDevice {
 public:
  FailingDiskDevice(FaultFileSystem& faults, bool full) : faults_(faults), full_(full) {}
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    // The check runs before the event is handed out. With 15 characters and three keys queued, the
    // count falls to 3 when the last character has been taken, so the disk fails before the editor
    // sees Esc.
    if (!armed_ && pending() == kEventsFromFirstEsc) {
      armed_ = true;
      // Counting starts afresh, so that operation 1 is the first one after this point and not one
      // from opening the database.
      faults_.reset_count();
      if (full_)
        faults_.full_at(1, true);
      else
        faults_.fail_at(1, true);
    }
    const std::string row = screen().text(11, 25, 30);
    if (armed_ && message.empty() && row.find("Note not saved") != std::string::npos) {
      message = row;
      // The faults end while the message still waits for its key, so the save after the second Esc
      // can succeed.
      faults_.clear_faults();
    }
    return HeadlessDevice::wait_event(timeout_ms);
  }
  // Must equal the number of keys the test queues behind the text; with another number the faults
  // would start too early or too late.
  static constexpr std::size_t kEventsFromFirstEsc = 3;  // Esc, the message's key, Esc
  std::string message;

 private:
  FaultFileSystem& faults_;
  bool full_;
  bool armed_ = false;
};

// The message names the cause: a failing disk, or a full one.
class EditNoteFailingDisk : public EditNote, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(FailingAndFull, EditNoteFailingDisk, ::testing::Bool());

TEST_P(EditNoteFailingDisk, ANoteThatCannotBeStoredGoesBackToTheEditorAndIsStoredOnTheNextLeave) {
  const bool full = GetParam();
  // The database's files are opened again through the failing layer.
  cal::ProgramState& st = cal::state();
  // The files already open do not go through the failing layer, so the database is closed here and
  // opened again under the override.
  isamclose(db());
  FaultFileSystem faults(posix_file_system());
  FailingDiskDevice dev(faults, full);
  set_device(&dev);
  {
    FileSystemOverride o(faults);
    st.db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st.db, nullptr);
    for (unsigned char c : std::string("Dentist at 9:30")) dev.push_key(c);
    // The first Esc starts the save that fails, the blank answers the message, and the second Esc
    // leaves the editor again with the text still in it.
    dev.push_keys({key::Esc, ' ', key::Esc});
    editnote();
    // Closed while the override is still in force, because these files were opened through it. The
    // check below then opens the database without the failing layer and sees what was really
    // stored.
    isamclose(db());
    st.db = nullptr;
  }
  set_device(&hs.dev());
  st.db = isamopen(cal::kDatabaseName);
  ASSERT_NE(st.db, nullptr);
  EXPECT_NE(dev.message.find(full ? "Note not saved: no room left" : "Note not saved: Error"),
            std::string::npos)
      << dev.message;
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, padded({"Dentist at 9:30"}));
  EXPECT_TRUE(cal::cell_has_note(cell()));
  int notes = 0;
  ISAMIDX* phys = isamgetindex(db(), "Physical Index");
  for (int r = isamfirst(db(), phys); r == 1; r = isamnext(db(), phys)) {
    cal::CalendarRecord any;
    ASSERT_EQ(cal::read_current(db(), phys, any), 1);
    if (any.sw == "N") ++notes;
  }
  EXPECT_EQ(notes, 1) << "the failed add left no second record behind";
}

// edkey sets the modified flag from the key table before it calls the handler, so F9 counts even
// though no block is marked. The blank area is then stored as a record with empty text.
TEST_F(EditNote, ModifyingKeyStoresEvenWithoutChange) {
  keys({key::F9, key::Esc});  // F9 without a block: the bell, but it counts as a change
  editnote();
  std::string t = "x";
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(cal::cell_has_note(cell()));
}

// Erasing blanks the text but does not delete the record: the day still has a note, of length 0,
// and so keeps its mark.
TEST_F(EditNote, ErasedNoteIsStoredEmptyAndKeepsItsMark) {
  ASSERT_EQ(cal::write_note(db(), "20261222", padded({"old text"})), 1);
  keys({key::F3, 'y', key::Esc});
  editnote();
  std::string t = "x";
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, "");
  EXPECT_TRUE(cal::cell_has_note(cell()));
}

TEST_F(EditNote, NoteLongerThanTheEditorKeepsItsRest) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 170; ++i) lines.push_back("line " + std::to_string(i));
  const std::string note = padded(lines);
  ASSERT_EQ(cal::write_note(db(), "20261222", note), 1);
  keys({key::Del, key::Esc});  // "ine 1" on the first line
  editnote();
  std::string t;
  ASSERT_TRUE(stored(&t));
  std::string expected = note;
  expected.replace(0, W, padded({"ine 1"}));
  EXPECT_EQ(t, expected);
}

}  // namespace
}  // namespace mv::ed
