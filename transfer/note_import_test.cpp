// Import: the text a file gives, the questions, and that no failure loses the day's note.
#include "transfer/note_import.h"

#include <gtest/gtest.h>

#include <clocale>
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

// Runs each row through import_text, where a line feed shows up as blanks: "one" uses 3 columns,
// so its line feed adds 71.
TEST(ImportText, LinesTabsLineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
  };
  const std::string s74(74, 'a');
  const std::string s100 = std::string(74, 'b') + std::string(26, 'c');
  // After 74 characters the column count is already back at 74, so the line feed behind a full
  // line adds 74 blanks, while a line of 100 goes on in the next note line with 26 characters and
  // 48 blanks. The NUL case gives its length because the literal would otherwise end at the NUL,
  // and the 1Ah case is split so that the "d" of "dropped" is not taken into the hex escape.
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
  // A text of exactly kImportMax characters still fits; only going over it sets too_long.
  std::string at_limit(kImportMax, 'x');
  EXPECT_FALSE(import_text(at_limit).too_long);
  EXPECT_TRUE(import_text(at_limit + "y").too_long);
  // 160 line feeds fill 160 x 74 = 11840 blanks; 62 more characters fit, 63 do not.
  const std::string lfs(160, '\n');
  EXPECT_FALSE(import_text(lfs + std::string(62, 'z')).too_long);
  EXPECT_TRUE(import_text(lfs + std::string(63, 'z')).too_long);
  // 200 line feeds alone would need 14800 blanks, so a file of 200 bytes can be too long.
  EXPECT_TRUE(import_text(std::string(200, '\n')).too_long);
}

// UTF-8 files are decoded to code page 437, any other file is taken byte for byte.
TEST(ImportBytes, WellFormedUtf8IsDecodedAnythingElseKept) {
  struct Case {
    const char* what;
    std::string file;
    bool whole, utf8;
    std::string text;
    std::size_t unmapped;
  };
  // The same cut character appears twice. With whole false, 94h and its lead byte E2h are dropped
  // before the UTF-8 check and the rest is decoded; with whole true the two bytes make the file
  // malformed, so even the good C3h A9h stays as it is. The unmapped count is by character, not
  // byte: a three-byte and a four-byte sequence give 2.
  const std::vector<Case> cases = {
      {"UTF-8 letters", "Zo\xC3\xAB at caf\xC3\xA9\r\n", true, true, "Zo\x89 at caf\x82\r\n", 0},
      {"ASCII", "plain\ttext\r\n", true, true, "plain\ttext\r\n", 0},
      {"a line character", "\xE2\x94\x80\xE2\x95\x90", true, true, "\xC4\xCD", 0},
      {"byte-order mark dropped", "\xEF\xBB\xBFhi", true, true, "hi", 0},
      {"no code page 437 form", "5 \xE2\x82\xAC, \xF0\x9F\x98\x80", true, true, "5 ?, ?", 2},
      {"code page 437 bytes", "Zo\x89 \x81\xE1", true, true, "Zo\x89 \x81\xE1", 0},
      {"code page 437 that looks half UTF-8", "\xC3\xAB\x89", true, true, "\xC3\xAB\x89", 0},
      {"UTF-8, but every file code page 437", "caf\xC3\xA9", true, false, "caf\xC3\xA9", 0},
      {"the part after 1Ah does not count", "caf\xC3\xA9\x1a\x81\x82", true, true, "caf\x82", 0},
      {"a character cut at the end of a part", "caf\xC3\xA9 \xE2\x94", false, true, "caf\x82 ", 0},
      {"cut at the end of a whole file", "caf\xC3\xA9 \xE2\x94", true, true, "caf\xC3\xA9 \xE2\x94",
       0},
  };
  for (const Case& c : cases) {
    // Starts at a wrong value so that the test notices if import_bytes leaves the count unset when
    // it takes the bytes as they are.
    std::size_t unmapped = 99;
    EXPECT_EQ(import_bytes(c.file, c.whole, c.utf8, &unmapped), c.text) << c.what;
    EXPECT_EQ(unmapped, c.unmapped) << c.what;
  }
}

// The note lines a text takes, also when it is too long.
TEST(ImportText, CountsTheNoteLinesOfTheWholeFile) {
  struct Case {
    std::string file;
    long lines;
    bool too_long;
  };
  std::string short300;
  for (int i = 0; i < 300; ++i) short300 += "line " + std::to_string(i) + "\r\n";
  // Lines are the full size divided by 74, rounded up, and the size goes on counting after the
  // text stops growing: 20000 characters give 271. The limit itself is on characters, so 160 empty
  // lines (11840 blanks) still fit.
  const Case cases[] = {
      {"", 0, false},
      {"one", 1, false},
      {"one\r\n", 1, false},
      {std::string(74, 'a') + "\r\n", 2, false},
      {std::string(160, '\n'), 160, false},
      {short300, 300, true},
      {std::string(20000, 'w'), 271, true},
  };
  for (const Case& c : cases) {
    ImportedText r = import_text(c.file);
    EXPECT_EQ(r.lines, c.lines) << c.file.size();
    EXPECT_EQ(r.too_long, c.too_long) << c.file.size();
  }
  EXPECT_EQ(import_too_long_message(300, false),
            "The file has 300 lines; a note holds at most 159.");
  EXPECT_EQ(import_too_long_message(226000, true),
            "The file has more than 226000 lines; a note holds at most 159.");
}

// Drives the whole Import command with scripted keys, then checks the stored note, the screens
// shown and the day's mark.
class ImportTest : public TransferTest {
 protected:
  // All keys must be queued before importnote runs, since it returns only when the command is
  // over. The keys in then answer whatever follows the file name: the overwrite question first if
  // the day has a note, then any message.
  void import(const std::string& name, std::initializer_list<int> then = {}) {
    dev.type(name);
    dev.push_key(key::Enter);
    dev.push_keys(then);
    importnote();
  }
  // True only when both traces of a successful import are there: the flag of the day's cell and
  // character 13 in colours 7Eh on the screen, at the same offsets importnote uses. The
  // highlighted day must have a cell, as the index is not checked here.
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
  EXPECT_EQ(t, note_lines({"Dentist", "", " Call home"}));
  EXPECT_TRUE(marked());
  // The day had no note, so the command goes straight from the name to the file.
  EXPECT_FALSE(dev.showed("Overwrite"));
}

// Three imports over one old note: N keeps it, Esc counts as N, and a wrong letter or an empty
// answer asks again until y, which is accepted in lower case.
TEST_F(ImportTest, OverwriteQuestionNKeepsYReplacesOtherKeysAskAgain) {
  store(note_lines({"old"}));
  write_file(file("new.txt"), "new\r\n");
  import("new.txt", {'n', key::Enter});
  EXPECT_TRUE(dev.showed("There is already a note for December 22, 2026."));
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
  // The old record is rewritten in place of adding a second one, so the day still has a single "N"
  // record.
  EXPECT_EQ(cal::testing::count_by_switch(db())["N"], 1);
}

TEST_F(ImportTest, CancelledNameAndUnopenableFileStoreNothing) {
  store(note_lines({"old"}));
  dev.type("x");
  dev.push_key(key::Esc);
  importnote();
  std::filesystem::create_directory(file("folder"));
  // A missing file and a directory fail to open; NUL and PRN are turned away as device names
  // before any open is tried. All four end in the same message, which the queued Enter closes.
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

// The window of the too-long message: rows 10 to 13, colours 30h, as wide as the text needs.
TEST_F(ImportTest, TooLongFileSaysSoAndKeepsTheOldNote) {
  store(note_lines({"old"}));
  struct Case {
    std::string file;
    std::string message;
  };
  // The first read stops at 47616 bytes. big has 60000, so that read alone would count 15872
  // lines, and only the second, longer read gives 20000. The other two files fit in the first
  // read.
  std::string short300, big;
  for (int i = 0; i < 300; ++i) short300 += "Line " + std::to_string(i) + "\r\n";
  // Longer than what is read at first: the count goes on to the file's end.
  for (int i = 0; i < 20000; ++i) big += "x\r\n";
  const Case cases[] = {
      {short300, "The file has 300 lines; a note holds at most 159."},
      {std::string(20000, 'w'), "The file has 271 lines; a note holds at most 159."},
      {big, "The file has 20000 lines; a note holds at most 159."},
  };
  // The overwrite question comes before the file is read, so each round answers y first and then
  // closes the message with Enter. The old note must survive even that y.
  for (const Case& c : cases) {
    write_file(file("big.txt"), c.file);
    dev.forget();
    import("big.txt", {'y', key::Enter, key::Enter});
    const std::string shown = dev.screen_with(c.message);
    ASSERT_FALSE(shown.empty()) << c.message;
    EXPECT_TRUE(dev.showed("Press ENTER..."));
    EXPECT_FALSE(dev.showed("Not enough memory"));
    // Follows ask_fitted: a message of 49 characters needs 51 columns inside the border, which
    // puts the left edge at 40 - 53 / 2 = 14 and the right edge at 66, that is left + 49 + 3.
    const std::size_t left = 40 - (c.message.size() + 4) / 2;
    // Rows lie 81 bytes apart in the captured screen, one more than its 80 columns.
    auto at = [&](int row, std::size_t col) { return shown[row * 81 + col]; };
    EXPECT_EQ(at(10, left), '\xC9') << c.message;
    EXPECT_EQ(shown.substr(11 * 81 + left + 1, c.message.size()), c.message);
    EXPECT_EQ(at(11, left + c.message.size() + 3), '\xBA') << c.message;
    EXPECT_EQ(shown.substr(12 * 81 + left + 1, 14), "Press ENTER...");
    std::string t;
    ASSERT_TRUE(stored(&t));
    EXPECT_EQ(t, note_lines({"old"}));
  }
}

// The question names the highlighted day.
TEST_F(ImportTest, OverwriteQuestionNamesTheDay) {
  EXPECT_EQ(import_overwrite_question(2026, 9, 30),
            "There is already a note for September 30, 2026.\nOverwrite it (Y or N) ");
  // importnote takes its day from the highlighted date, so this must be set before the import.
  cal::state().highlighted = cal::Date{2026, 5, 7};
  store(note_lines({"old"}));
  write_file(file("new.txt"), "new\r\n");
  import("new.txt", {'n', key::Enter});
  EXPECT_TRUE(dev.showed("There is already a note for May 7, 2026."));
  EXPECT_FALSE(dev.showed("today"));
}

// A UTF-8 file's letters are the note's code page 437 letters; a character without a form
// is stored as '?' and the user is told.
TEST_F(ImportTest, Utf8FileIsDecoded) {
  write_file(file("caf\xC3\xA9.txt"), "Zo\xC3\xAB at caf\xC3\xA9\r\n5 \xE2\x82\xAC\r\n");
  // The typed name holds the code page 437 byte 82h and the file on disk the UTF-8 bytes C3h A9h;
  // the UTF-8 locale is set for this import and put back to C right after it.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  import("caf\x82.txt", {key::Enter});  // the name typed as the terminal gives it
  std::setlocale(LC_CTYPE, "C");
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"Zo\x89 at caf\x82", "5 ?"}));
  EXPECT_TRUE(dev.showed("1 character of the file had no form here and became \"?\"."));
}

TEST_F(ImportTest, ExportedNoteComesBackTheSame) {
  // No line is longer than 73 characters, because a full line of 74 would come back with a blank
  // line after it. With the 150 added below there are 156 lines, 11544 characters, which stays
  // under kImportMax.
  std::vector<std::string> lines = {"  leading blanks",   "", "trailing blanks    ",
                                    std::string(73, 'f'), "", "last"};
  for (int i = 0; i < 150; ++i) lines.push_back("line " + std::to_string(i));
  const std::string note = note_lines(lines);
  store(note);
  export_name() = "round.txt";
  ASSERT_TRUE(writenote(kToFile));
  // Imports into another day, so the result cannot be the note that was exported, and no overwrite
  // question takes up keys.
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
  // Every wait for a key is a chance to look at the screen, which lets the faults start and stop
  // in the middle of importnote.
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    const std::string all = screen().text(11, 0, 80) + screen().text(12, 0, 80);
    // Two events are left when y has been taken and only its Enter and the closing blank remain,
    // so this is the last wait before the file is read.
    if (!armed_ && all.find("Overwrite it") != std::string::npos && pending() == 2) {
      armed_ = true;
      // The 1 stands for the single transfer that reads the short import file; n = 1 then hits the
      // first transfer after it.
      faults_.fail_at(faults_.transfers() + 1 + n_, true);
    }
    // Looks again at each later wait until the store's message is up, then ends the faults so that
    // the database can be closed. If the store succeeds, message stays empty, which tells the test
    // that nothing failed.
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
  // 3000 characters fill 40 lines and 40 columns of the next, so 34 blanks bring the text to 3034.
  const std::string fresh = import_text(std::string(3000, 'n') + "\n").text;
  cal::ProgramState& st = cal::state();
  int failed_stores = 0;
  // Moves the failure one transfer further each round until a store gets through untouched; 60
  // only bounds the search.
  for (int n = 1; n < 60; ++n) {
    store(old);
    // The database is reopened under the override below, so that its transfers pass through the
    // faulty file system and are counted.
    isamclose(db());
    FaultFileSystem faults(posix_file_system());
    FailAfterReadDevice failing(faults, n);
    set_device(&failing);
    {
      FileSystemOverride o(faults);
      st.db = isamopen(cal::kDatabaseName);
      ASSERT_NE(st.db, nullptr);
      failing.type("new.txt");
      failing.push_keys({key::Enter, 'y', key::Enter, ' '});
      importnote();
      // Must be closed while the override and the fault file system still exist.
      isamclose(db());
      st.db = nullptr;
    }
    set_device(&dev);
    // Reopens through the normal file system to judge what really reached the disk.
    st.db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st.db, nullptr);
    std::string t;
    ASSERT_TRUE(stored(&t)) << "the day lost its note, failure at write " << n;
    // Either text is accepted after a failure, but it must be complete: a mixture or a shortened
    // note fails here.
    EXPECT_TRUE(t == old || t == fresh) << n;
    if (failing.message.empty()) {
      EXPECT_EQ(t, fresh) << n;
      EXPECT_TRUE(marked());
      break;
    }
    ++failed_stores;
    EXPECT_NE(failing.message.find("Note not imported:"), std::string::npos) << failing.message;
  }
  // Without at least one failed store the loop would have proved nothing.
  EXPECT_GT(failed_stores, 0);
}

TEST_F(ImportTest, ReadFaultAbortedStoresNothing) {
  store(note_lines({"old"}));
  write_file(file("bad.txt"), "new\r\n");
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  faults.reset_count();
  // The database was opened before the override, so the first transfer counted here is the read of
  // the import file.
  faults.fail_at(1, true);
  import("bad.txt", {'y', key::Enter});
  faults.clear_faults();
  // One question only: Abort leaves the retry loop in read_prefix, where another answer would read
  // again and ask again.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].code, kCritReadFault);
  EXPECT_TRUE(cal::state().abort_flag);
  std::string t;
  ASSERT_TRUE(stored(&t));
  EXPECT_EQ(t, note_lines({"old"}));
}

}  // namespace
}  // namespace mv::transfer
