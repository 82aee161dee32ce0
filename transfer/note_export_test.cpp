// Export and Print note: the text lines of a note, the bytes of the file and of the printer,
// and what the user is told when something goes wrong.
#include "transfer/note_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "calendar/calendar_db_testutil.h"
#include "calendar/program_state.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "transfer/transfer_testutil.h"

namespace mv::transfer {
namespace {

using cal::testing::note_lines;
using cal::testing::read_file;
using testing::TransferTest;

TEST(NoteTextLines, TrailingBlanksCutLeadingKeptPartialLastLineWritten) {
  struct Case {
    std::string note;
    std::vector<std::string> lines;
  };
  // Fills a line to its last column, so the text after it must begin the next line with no empty
  // line between.
  const std::string full(74, 'x');
  // The partial line starts at byte 74 and is shorter than a full one. The last note is built with
  // its length, 5, because a plain literal would end at the zero byte and never test the cut.
  const std::vector<Case> cases = {
      {"", {}},
      {note_lines({"  indented  ", "", "last"}), {"  indented", "", "last"}},
      {note_lines({"one"}) + "partial \t ", {"one", "partial"}},
      {full + note_lines({"after full"}), {full, "after full"}},
      {note_lines({"", ""}), {"", ""}},
      {std::string("ab\0cd", 5), {"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(note_text_lines(c.note), c.lines) << c.note;
}

// The message of a file not written whole: with or without a reason, the file left as it was or
// cut short.
TEST(WriteFailureMessage, ReasonAndWhatBecameOfTheFile) {
  // The cases pair a known and an unknown reason with both states of the file, since each pair
  // puts its line feeds in different places.
  struct Case {
    int err;
    bool unchanged;
    const char* text;
  } cases[] = {
      {ENOSPC, true,
       "Could not write a.txt:\nThe disk is full. Nothing was changed.\nPress any key..."},
      {0, true, "Could not write a.txt.\nNothing was changed.\nPress any key..."},
      {EIO, false, "a.txt is incomplete:\nThe disk could not be written.\nPress any key..."},
      {0, false, "a.txt is incomplete.\nPress any key..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(write_failure_message("a.txt", c.err, c.unchanged), c.text) << c.err << c.unchanged;
}

// Drives exportnote through scripted keys. All keys are queued before the command starts, because
// it reads them while it runs and returns only when it is done.
class ExportTest : public TransferTest {
 protected:
  // Runs the Export command with the typed name and the keys after it.
  void export_as(const std::string& name, std::initializer_list<int> then = {}) {
    dev.type(name);
    dev.push_key(key::Enter);
    // These keys come after Enter, so they answer the windows that open once the name is accepted.
    dev.push_keys(then);
    exportnote();
  }
};

TEST_F(ExportTest, WritesTheLinesInTextModeToTheTypedDosPath) {
  // "end" is added without padding, so the note closes with a partial line, which must still get
  // its own CR LF.
  store(note_lines({"  Dentist at 9:30   ", "", "Call home"}) + "end");
  // The directory is "Out" but the typed path says "OUT": a DOS path has to be found without
  // regard to case.
  std::filesystem::create_directory(file("Out"));
  export_as("c:\\OUT\\note.txt");
  EXPECT_TRUE(dev.showed("Please enter the target file name:"));
  EXPECT_EQ(read_file(file("Out/note.txt")), "  Dentist at 9:30\r\n\r\nCall home\r\nend\r\n");
  EXPECT_EQ(export_name(), "c:\\OUT\\note.txt");
  EXPECT_FALSE(cal::state().abort_flag);
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExportTest, EmptyNoteGivesAnEmptyFileNoNoteGivesNoFile) {
  store("");
  export_as("empty.txt");
  EXPECT_EQ(read_file(file("empty.txt")), "");
  // Only the highlighted day before this has a note, so day 23 leads to the notice, and the blank
  // queued below closes it.
  cal::state().highlighted.day = 23;
  export_as("none.txt", {' '});
  EXPECT_TRUE(dev.showed(" Sorry, there is no"));
  EXPECT_TRUE(dev.showed(" note for this date."));
  EXPECT_FALSE(std::filesystem::exists(file("none.txt")));
}

TEST_F(ExportTest, EscAtTheNameWritesNothing) {
  // A note is stored so that the missing file can only come from Esc, not from a day without a
  // note.
  store(note_lines({"text"}));
  dev.type("x.txt");
  dev.push_key(key::Esc);
  exportnote();
  EXPECT_FALSE(std::filesystem::exists(file("x.txt")));
  EXPECT_FALSE(dev.showed("Sorry"));
}

TEST_F(ExportTest, NameInputKeepsFortyCharactersAndBackspaceErases) {
  store(note_lines({"text"}));
  dev.type("abX");
  dev.push_key(key::Backspace);
  dev.type(std::string(50, 'c'));
  dev.push_key(key::Enter);
  exportnote();
  // The X is erased, leaving "ab"; of the 50 typed c's, 38 fit up to the maximum of 40 and the
  // last 12 are ignored.
  const std::string name = "ab" + std::string(38, 'c');
  EXPECT_EQ(export_name(), name);
  EXPECT_EQ(read_file(file(name)), "text\r\n");
}

TEST_F(ExportTest, DestinationThatCannotBeWrittenSaysWhyAndChangesNothing) {
  store(note_lines({"text"}));
  std::filesystem::create_directory(file("adir"));
  std::filesystem::create_directory(file("locked"));
  std::ofstream(file("locked/old.txt")) << "old";
  // The old file is written first and locked afterwards. With the file read-only and its directory
  // without write permission, it can neither be overwritten nor replaced by a new one.
  std::filesystem::permissions(file("locked/old.txt"), std::filesystem::perms::owner_read);
  std::filesystem::permissions(
      file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root writes wherever it likes
  struct Case {
    std::string name;
    std::string why;
  };
  std::vector<Case> cases = {
      {"adir", "That is a directory or a device, not a file."},
      {"NUL", "No device but the printer takes an export."},
      {"nodir\\x.txt", "There is no such directory."},
  };
  // Permission bits do not hold root back, so these two cases would fail there and are left out.
  if (!root) {
    cases.push_back({"locked\\new.txt", "There is no permission to write there."});
    cases.push_back({"locked\\old.txt", "There is no permission to write there."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what earlier cases showed; otherwise "Press any key..." from the case before would
    // satisfy the check.
    dev.forget();
    export_as(c.name, {' '});
    EXPECT_TRUE(dev.showed("Could not write " + c.name + ":"));
    EXPECT_TRUE(dev.showed(c.why + " Nothing was changed."));
    EXPECT_TRUE(dev.showed("Press any key..."));
    // The blank was used up, so the message did wait for its key.
    EXPECT_EQ(dev.pending(), 0u);
  }
  // Gives the directory its write permission back, so that its contents can be removed again.
  std::filesystem::permissions(file("locked"), std::filesystem::perms::owner_all);
  EXPECT_EQ(read_file(file("locked/old.txt")), "old");
  EXPECT_FALSE(std::filesystem::exists(file("locked/new.txt")));
  // A file that cannot be opened is told in the message alone, without a critical error question.
  EXPECT_TRUE(asked.empty());
}

TEST_F(ExportTest, AFailedWriteAnsweredAbortLeavesTheOldFileAndSaysWhy) {
  store(note_lines({"one", "two", "three"}));
  struct Case {
    bool old_file;  // an old file of that name, which must stay as it was
    bool full;      // a full disk, else a failing disk
    const char* why;
  };
  const Case cases[] = {
      {true, true, "The disk is full. Nothing was changed."},
      {false, true, "The disk is full. Nothing was changed."},
      {true, false, "The disk could not be written. Nothing was changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dev.forget();
    asked.clear();
    // The case before may have left its old export here, and the second case needs to start with
    // no file of that name.
    std::filesystem::remove(file("cut.txt"));
    if (c.old_file) std::ofstream(file("cut.txt")) << "the old export";
    FaultFileSystem faults(posix_file_system());
    FileSystemOverride o(faults);
    // Only the export's writes count (the database was opened before): its second line fails
    // for good.
    dev.type("cut.txt");
    dev.push_keys({key::Enter, ' '});
    faults.reset_count();
    if (c.full) {
      // The fault sits at the second write because one line has then gone out already, which is
      // the state that could leave a half-written file. It lasts, so trying again could not help.
      faults.full_at(2, true);
    } else {
      faults.fail_at(2, true);
    }
    exportnote();
    // The faults end before the checks, which use the files themselves.
    faults.clear_faults();
    // One question for three lines: after the abort the third line is not tried. No answer is
    // queued here, and the test expects that to count as Abort.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].disk);
    EXPECT_TRUE(cal::state().abort_flag);
    EXPECT_TRUE(dev.showed("Could not write cut.txt:"));
    EXPECT_TRUE(dev.showed(c.why));
    EXPECT_EQ(dev.pending(), 0u);
    if (c.old_file) {
      EXPECT_EQ(read_file(file("cut.txt")), "the old export");
    } else {
      EXPECT_FALSE(std::filesystem::exists(file("cut.txt")));
    }
    // Two entries are in the directory anyway, and the old export makes three. A leftover
    // temporary file would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()),
                            std::filesystem::directory_iterator()),
              c.old_file ? 3 : 2)
        << "nothing half-written is left beside it";
  }
}

TEST_F(ExportTest, RetryAfterAFailedWriteGivesTheWholeFile) {
  store(note_lines({"one", "two"}));
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  // One Retry is queued to meet one passing fault: the first write fails once, and the same write
  // then succeeds.
  answers = {CriticalAnswer::retry};
  dev.type("whole.txt");
  dev.push_key(key::Enter);
  faults.reset_count();
  faults.fail_at(1, false);
  exportnote();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(cal::state().abort_flag);
  EXPECT_FALSE(dev.showed("incomplete"));
  // Both lines appear exactly once, so the retry neither lost nor doubled the line that failed.
  EXPECT_EQ(read_file(file("whole.txt")), "one\r\ntwo\r\n");
}

TEST_F(ExportTest, PrintedNoteHasFiveBlanksAndAFormFeed) {
  store(note_lines({"  Dentist", "", "Call home  "}));
  setenv("MORVANDA_PRINTER", file("print.txt").c_str(), 1);
  EXPECT_TRUE(writenote(kToPrinter));
  // The five blanks go in front of the line's own two, which makes seven before "Dentist".
  // Trailing blanks are cut before the margin is added, so the empty line prints as five blanks.
  // The form feed has no line end after it.
  EXPECT_EQ(read_file(file("print.txt")), "       Dentist\r\n     \r\n     Call home\r\n\f");
}

TEST_F(ExportTest, PrinterErrorAbortedEndsWithoutTheFormFeed) {
  store(note_lines({"one", "two"}));
  // Writes to this device fail as if the disk were full, so the printer opens but takes no text.
  setenv("MORVANDA_PRINTER", "/dev/full", 1);
  EXPECT_FALSE(writenote(kToPrinter));
  // A single question shows that neither the second line nor the form feed raised another one
  // after the abort.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].disk);
  // The question names the DOS device, not the host path set in the environment.
  EXPECT_EQ(asked[0].path, "lpt1");
  EXPECT_TRUE(cal::state().abort_flag);
  EXPECT_FALSE(dev.showed("incomplete"));
}

TEST_F(ExportTest, UnreachablePrinterAbortedPrintsNothing) {
  store(note_lines({"one"}));
  // Names a program that does not exist, so the failure lies in reaching the printer rather than
  // in the text sent to it.
  setenv("MORVANDA_PRINTER", "|/no/such/printer/program", 1);
  EXPECT_FALSE(writenote(kToPrinter));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(cal::state().abort_flag);
}

// A note with letters beyond ASCII ("Zo\x89 at caf\x82", code page 437): in a UTF-8 locale the
// file is UTF-8, the typed name ("Zo\x89.txt") the host's UTF-8 name; elsewhere, or with
// MORVANDA_CHARSET=cp437, the bytes as they are. The printer always gets code page 437.
TEST_F(ExportTest, LettersBeyondAsciiInTheExportCharacterSet) {
  struct Case {
    const char* ctype;
    const char* env;
    const char* file;
    const char* bytes;
  };
  // Byte 89h becomes C3 AB, 82h becomes C3 A9 and C4h, a line-drawing character, E2 94 80. The
  // second case shows that MORVANDA_CHARSET changes only the file's contents: the name still
  // follows the locale.
  const Case cases[] = {
      {"C.UTF-8", nullptr, "Zo\xC3\xAB.txt", "Zo\xC3\xAB at caf\xC3\xA9 \xE2\x94\x80\r\n"},
      {"C.UTF-8", "cp437", "Zo\xC3\xAB.txt", "Zo\x89 at caf\x82 \xC4\r\n"},
      {"C", nullptr, "Zo\x89.txt", "Zo\x89 at caf\x82 \xC4\r\n"},
  };
  store(note_lines({"Zo\x89 at caf\x82 \xC4"}));
  for (const Case& c : cases) {
    ASSERT_NE(std::setlocale(LC_CTYPE, c.ctype), nullptr) << c.ctype;
    if (c.env) setenv("MORVANDA_CHARSET", c.env, 1);
    dev.forget();
    export_as("Zo\x89.txt");
    EXPECT_EQ(read_file(file(c.file)), c.bytes) << c.ctype << " " << (c.env ? c.env : "");
    // Removed so that the next case cannot pass on this one's file; the first two cases share a
    // name.
    std::filesystem::remove(file(c.file));
    setenv("MORVANDA_PRINTER", file("print.txt").c_str(), 1);
    EXPECT_TRUE(writenote(kToPrinter));
    EXPECT_EQ(read_file(file("print.txt")), "     Zo\x89 at caf\x82 \xC4\r\n\f") << c.ctype;
    std::filesystem::remove(file("print.txt"));
    // The environment and the locale belong to the whole process, so both are set back before the
    // next case or test runs.
    unsetenv("MORVANDA_CHARSET");
    std::setlocale(LC_CTYPE, "C");
  }
}

}  // namespace
}  // namespace mv::transfer
