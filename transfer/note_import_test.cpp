// Import: the text a file gives, the questions, and that no failure loses the day's note.
#include "transfer/note_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "transfer/note_export.h"
#include "transfer/transfer_testutil.h"

namespace mv::transfer {
namespace {

using cal::testing::note_lines;
using cal::testing::write_file;
using testing::TransferTest;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(ImportText, LinesTabsLineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
  };
  const std::string s74(74, 'a');
  // The 74 b's fill a line and the 26 c's continue on the next, where the line feed adds 48
  // blanks. After a line of exactly 74, the column count has already started again, so the line
  // feed adds 74 blanks, a whole empty line.
  const std::string s100 = std::string(74, 'b') + std::string(26, 'c');
  const std::vector<Case> cases = {
      {"lines of at most 74, an empty one", "one\r\n\r\ntwo\r\n", note_lines({"one", "", "two"})},
      {"no final line feed", "one\r\nlast", note_lines({"one"}) + "last"},
      {"leading blanks kept", "   in\n", note_lines({"   in"})},
      {"line of exactly 74", s74 + "\r\nx\r\n", s74 + blanks(74) + note_lines({"x"})},
      {"line of 100", s100 + "\r\n", std::string(74, 'b') + note_lines({std::string(26, 'c')})},
      {"tabs are one blank", "a\tb\t\tc", "a b  c"},
      {"NUL bytes are blanks", std::string("a\0b", 3), "a b"},
      {"1Ah ends the file",
       "kept\x1a"
       "dropped\r\n",
       "kept"},
      {"lone CR kept, LF alone ends a line", "a\rb\nc", std::string("a\rb") + blanks(71) + "c"},
      {"code page 437 bytes kept", "\x81\xe1\xfe", "\x81\xe1\xfe"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    ImportedText r = import_text(c.file);
    EXPECT_EQ(r.text, c.text) << c.what;
    EXPECT_FALSE(r.too_long) << c.what;
  }
}

TEST(ImportText, LimitCountsTheFillingBlanks) {
  // The limit itself is still allowed; one character more sets too_long.
  std::string at_limit(kImportMax, 'x');
  EXPECT_FALSE(import_text(at_limit).too_long);
  EXPECT_TRUE(import_text(at_limit + "y").too_long);
  // 160 line feeds fill 160 x 74 = 11840 blanks; 62 more characters fit, 63 do not.
  const std::string lfs(160, '\n');
  EXPECT_FALSE(import_text(lfs + std::string(62, 'z')).too_long);
  EXPECT_TRUE(import_text(lfs + std::string(63, 'z')).too_long);
  // Blanks alone can exceed the limit: 160 line feeds make 11840, and the 74 of the next would
  // give 11914, above 11902.
  EXPECT_TRUE(import_text(std::string(200, '\n')).too_long);
}

class ImportTest : public TransferTest {
 protected:
  // The keys in then answer the windows after the name prompt, in the order importnote opens them:
  // first the overwrite question if the day has a note, then any message.
  void import(const std::string& name, std::initializer_list<int> then = {}) {
    dev.type(name);
    dev.push_key(key::Enter);
    dev.push_keys(then);
    importnote();
  }
  // The mark lives in two places, the cell's note flag and the character on the screen, and both
  // must agree. The offsets are the ones importnote draws with.
  bool marked() {
    const int cell = cal::cell_of_day(cal::state().highlighted.day);
    const cal::CellPos p = cal::cell_table()[cell];
    return cal::cell_has_note(cell) && screen().at(p.row + 2, p.col + 1) == (Cell{13, 0x7E});
  }
};

TEST_F(ImportTest, FileBecomesTheDaysNoteWithItsMark) {
  write_file(file("Plan.TXT"), "Dentist\r\n\r\n\tCall home\r\n");
  import("c:\\plan.txt");
  EXPECT_TRUE(dev.showed("Please enter the ASCII file name:"));
  std::string t;
  ASSERT_TRUE(stored(&t));
  // The tab becomes a single blank, and the empty file line becomes 74 blanks.
  EXPECT_EQ(t, note_lines({"Dentist", "", " Call home"}));
  EXPECT_TRUE(marked());
  EXPECT_FALSE(dev.showed("Overwrite"));
}

TEST_F(ImportTest, OverwriteQuestionNKeepsYReplacesOtherKeysAskAgain) {
  // The three imports cover N, Esc, and answers that ask again: 'x' and a bare Enter are both
  // refused before 'y' is taken. Small letters count as capitals.
  store(note_lines({"old"}));
  write_file(file("new.txt"), "new\r\n");
  import("new.txt", {'n', key::Enter});
  EXPECT_TRUE(dev.showed("There is already a note for today."));
  EXPECT_TRUE(dev.showed("Overwrite it (Y or N)"));
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
  import("new.txt", {key::Esc});
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
  import("new.txt", {'x', key::Enter, key::Enter, 'y', key::Enter});
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"new"}));
  // The old record must be rewritten, not joined by a second note for the same day.
  EXPECT_EQ(cal::testing::count_by_switch(db())["N"], 1);
}

TEST_F(ImportTest, CancelledNameAndUnopenableFileStoreNothing) {
  store(note_lines({"old"}));
  dev.type("x");
  dev.push_key(key::Esc);
  importnote();
  // Opening must fail for a missing file, a directory and two device names; importnote turns
  // devices away before it tries the file system.
  std::filesystem::create_directory(file("folder"));
  for (const std::string name : {"missing.txt", "folder", "NUL", "PRN"}) {
    dev.forget();
    import(name, {key::Enter});
    EXPECT_TRUE(dev.showed("Could not open " + name)) << name;
    EXPECT_TRUE(dev.showed("Press ENTER...")) << name;
  }
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
}

TEST_F(ImportTest, TooLongFileSaysSoAndKeepsTheOldNote) {
  store(note_lines({"old"}));
  // The overwrite question comes before the file is read, so 'y' is needed even though the text is
  // then refused; the last Enter closes the message.
  write_file(file("big.txt"), std::string(20000, 'w'));
  import("big.txt", {'y', key::Enter, key::Enter});
  EXPECT_TRUE(dev.showed("Not enough memory for file."));
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
}

TEST_F(ImportTest, ExportedNoteComesBackTheSame) {
  // Trailing blanks are cut on export and come back as filling blanks on import, so the note
  // matches exactly. The longest line has 73 characters, because a full one would gain a blank
  // line. The 156 lines take 11544 characters, within the limit.
  std::vector<std::string> lines = {"  leading blanks",   "", "trailing blanks    ",
                                    std::string(73, 'f'), "", "last"};
  for (int i = 0; i < 150; ++i) lines.push_back("line " + std::to_string(i));
  const std::string note = note_lines(lines);
  store(note);
  export_name() = "round.txt";
  ASSERT_TRUE(writenote(kToFile));
  // Another day without a note, so no overwrite question needs a key.
  cal::state().highlighted.day = 23;
  import("round.txt");
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note);
}

TEST_F(ImportTest, FullLineComesBackFollowedByABlankLine) {
  // A 74-character file line fills its note line; the line feed after it fills another.
  store(note_lines({std::string(74, 'f'), "next"}));
  export_name() = "full.txt";
  ASSERT_TRUE(writenote(kToFile));
  cal::state().highlighted.day = 23;
  import("full.txt");
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({std::string(74, 'f'), "", "next"}));
}

// The disk fails for good from the n-th transfer after the import file was read, until the
// store's message is on the screen.
class FailAfterReadDevice : public testing::RecordingDevice {
 public:
  FailAfterReadDevice(FaultFileSystem& f, int n) : faults_(f), n_(n) {}
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    const std::string all = screen().text(11, 20, 40) + screen().text(12, 20, 40);
    // Two keys left means 'y' has been taken and the Enter that confirms it is next. The import
    // file is read right after that.
    if (!armed_ && all.find("Overwrite it") != std::string::npos && pending() == 2) {
      armed_ = true;
      // The extra 1 lets the read of the import file through: with n = 1, the first transfer after
      // that read fails, and so do those that follow.
      faults_.fail_at(faults_.transfers() + 1 + n_, true);
    }
    // Once armed, each wait looks for the store's message. When it is found, the text is kept and
    // the faults are cleared, so that closing the database works again. A store that succeeds
    // leaves message empty, which the test uses to end its loop.
    if (armed_ && message.empty()) {
      for (int r = 10; r < 16; ++r) message += screen().text(r, 24, 32);
      if (message.find("Note not imported") == std::string::npos)
        message.clear();
      else
        faults_.clear_faults();
    }
    return RecordingDevice::wait_event(timeout_ms);
  }
  std::string message;

 private:
  FaultFileSystem& faults_;
  int n_;
  bool armed_ = false;
};

TEST_F(ImportTest, StoreFailingAtAnyWriteShowsTheMessageAndNeverLosesTheNote) {
  const std::string old = note_lines({"old note", "", "kept whole"});
  // Longer than the old record: the new text cannot simply overwrite it in place.
  write_file(file("new.txt"), std::string(3000, 'n') + "\r\n");
  const std::string fresh = import_text(std::string(3000, 'n') + "\n").text;
  cal::ProgramState& st = cal::state();
  int failed_stores = 0;
  // Each pass moves the failure one transfer later, until n lies beyond the last transfer of the
  // store and the import succeeds; 60 only bounds the search.
  for (int n = 1; n < 60; ++n) {
    store(old);
    isamclose(db());
    FaultFileSystem faults(posix_file_system());
    FailAfterReadDevice failing(faults, n);
    set_device(&failing);
    {
      FileSystemOverride o(faults);
      // The database is opened again under the failing layer, so that its own transfers are
      // counted and can fail.
      st.db = isamopen(cal::kDatabaseName);
      ASSERT_NE(st.db, nullptr);
      failing.type("new.txt");
      failing.push_keys({key::Enter, 'y', key::Enter, ' '});
      importnote();
      isamclose(db());
      st.db = nullptr;
    }
    // The recording device must be back before failing goes out of scope at the end of the pass.
    // The database is then reopened without faults, to check what really reached the disk.
    set_device(&dev);
    st.db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st.db, nullptr);
    std::string t;
    ASSERT_TRUE(stored(&t)) << "the day lost its note, failure at write " << n;
    // Either text is accepted after a failure, because the fault may strike after the new record
    // is already in place; a mixture or a cut text is not.
    EXPECT_TRUE(t == old || t == fresh) << n;
    if (failing.message.empty()) {
      EXPECT_EQ(t, fresh) << n;
      EXPECT_TRUE(marked());
      break;
    }
    ++failed_stores;
    EXPECT_NE(failing.message.find("Note not imported:"), std::string::npos) << failing.message;
  }
  // Guards against a loop that passes because no fault ever hit the store.
  EXPECT_GT(failed_stores, 0);
}

TEST_F(ImportTest, ReadFaultAbortedStoresNothing) {
  store(note_lines({"old"}));
  write_file(file("bad.txt"), "new\r\n");
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  faults.reset_count();
  // The database was opened before the faulty layer, so transfer 1 is the read of the import file.
  faults.fail_at(1, true);
  import("bad.txt", {'y', key::Enter});
  faults.clear_faults();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].code, kCritReadFault);
  EXPECT_TRUE(cal::state().abort_flag);
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
}

}  // namespace
}  // namespace mv::transfer
