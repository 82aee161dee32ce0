// The range run: which days it visits, the files and printer text it writes, the question
// before many files, and the count of days that could not be written.
#include "transfer/range_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/dates.h"
#include "calendar/modes.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "transfer/note_export.h"
#include "transfer/transfer_testutil.h"

namespace mv::transfer {
namespace {

using cal::testing::note_lines;
using cal::testing::read_file;
using testing::TransferTest;

class RangeRunTest : public TransferTest {
 protected:
  void note_on(int y, int m, int d, const std::string& first_line) {
    ASSERT_EQ(cal::write_note(db(), cal::date_text(cal::Date{y, m, d}), note_lines({first_line})),
              1);
  }
  // Range mode as the selection leaves it, then the run through the export command.
  void run(cal::Date a, cal::Date b, char action) {
    cal::ProgramState& st = cal::state();
    cal::set_mode_saved_help(9);
    kit::set_help_category(48);
    st.range_mode = true;
    st.range_start = cal::day_number(a);
    st.range_end = cal::day_number(b);
    st.range_action = action;
    st.range_run_due = true;
    exportnote();
  }
  std::vector<std::string> exp_files() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir()))
      if (e.path().extension() == ".EXP") v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST(RangeFileName, MonthDayYear) {
  // Month and day are padded to two digits, so a four-digit year gives a name of 12 characters.
  EXPECT_EQ(range_file_name(1992, 3, 5), "03051992.EXP");
  EXPECT_EQ(range_file_name(2026, 12, 31), "12312026.EXP");
}

TEST_F(RangeRunTest, ExportVisitsEveryDayOfTheRange) {
  note_on(1992, 2, 27, "before the range");
  note_on(1992, 2, 28, "Feb 28");
  note_on(1992, 2, 29, "leap day");
  note_on(1992, 3, 1, "March");
  note_on(1992, 12, 31, "New Year's Eve");
  note_on(1993, 1, 1, "New Year");
  note_on(1993, 1, 3, "after the range");
  // The range crosses a leap day, two month ends and a year end, with one note just before it and
  // one just after. Its last day, 2 January, has no note, which separates the last day visited
  // from the last one written.
  run({1992, 2, 28}, {1993, 1, 2}, 'E');
  EXPECT_EQ(exp_files(), (std::vector<std::string>{"01011993.EXP", "02281992.EXP", "02291992.EXP",
                                                   "03011992.EXP", "12311992.EXP"}));
  EXPECT_EQ(read_file(file("02291992.EXP")), "leap day\r\n");
  EXPECT_EQ(read_file(file("01011993.EXP")), "New Year\r\n");
  cal::ProgramState& st = cal::state();
  EXPECT_FALSE(st.range_mode);
  EXPECT_EQ(kit::help_category(), 1);  // the category of before the mode, then 1
  EXPECT_EQ(cal::mode_saved_help(), 9);
  // Highlight and export name both stand on 2 January although no file was written for it, since
  // they move before the note is looked for.
  EXPECT_EQ(st.highlighted, (cal::Date{1993, 1, 2}));
  EXPECT_EQ(export_name(), "01021993.EXP");
  // The month of the last day is drawn with it highlighted.
  EXPECT_NE(screen().text(1, 0, 80).find("January 1993"), std::string::npos);
  EXPECT_FALSE(dev.showed("could not be"));
}

TEST_F(RangeRunTest, SmallRanges) {
  // The range of the last case holds both notes, so its empty list comes from the action 0 alone;
  // in the second case the days themselves have no notes.
  struct Case {
    const char* what;
    cal::Date from, to;
    char action;
    std::vector<std::string> files;
  } cases[] = {
      {"one day", {2026, 5, 6}, {2026, 5, 6}, 'E', {"05062026.EXP"}},
      {"no notes", {2026, 5, 7}, {2026, 5, 9}, 'E', {}},
      {"two days with notes", {2026, 5, 4}, {2026, 5, 10}, 'E', {"05042026.EXP", "05062026.EXP"}},
      {"Esc at the question", {2026, 5, 1}, {2026, 5, 31}, 0, {}},
  };
  note_on(2026, 5, 4, "fourth");
  note_on(2026, 5, 6, "sixth");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files left by the case before would otherwise be counted for this one.
    for (const std::string& f : exp_files()) std::filesystem::remove(file(f));
    run(c.from, c.to, c.action);
    EXPECT_EQ(exp_files(), c.files);
    for (const std::string& f : c.files)
      EXPECT_EQ(read_file(file(f)), f == "05042026.EXP" ? "fourth\r\n" : "sixth\r\n");
    EXPECT_FALSE(cal::state().range_mode);
  }
}

TEST_F(RangeRunTest, PrintSendsEveryNoteOnAPageOfItsOwn) {
  setenv("MORVANDA_PRINTER", file("print.txt").c_str(), 1);
  note_on(2026, 5, 4, "fourth");
  note_on(2026, 5, 6, "sixth");
  run({2026, 5, 1}, {2026, 5, 31}, 'P');
  // The second note is added after the first rather than replacing it. The 29 days without a note
  // leave nothing, not even a form feed.
  EXPECT_EQ(read_file(file("print.txt")), "     fourth\r\n\f     sixth\r\n\f");
  EXPECT_TRUE(exp_files().empty());
}

TEST_F(RangeRunTest, MoreThanThirtyOneFilesAsksFirst) {
  for (int d = 1; d <= 31; ++d) note_on(2026, 1, d, "day " + std::to_string(d));
  note_on(2026, 2, 1, "one more");
  // 31 files: no question.
  run({2026, 1, 1}, {2026, 1, 31}, 'E');
  EXPECT_EQ(exp_files().size(), 31u);
  EXPECT_FALSE(dev.showed("Continue?"));
  for (const std::string& f : exp_files()) std::filesystem::remove(file(f));
  // 32: asked; Enter takes N, Esc gives no answer: nothing is written, and that is said.
  for (int no : {int(key::Enter), int(key::Esc)}) {
    dev.forget();
    dev.push_keys({no, ' '});
    run({2026, 1, 1}, {2026, 2, 1}, 'E');
    EXPECT_TRUE(dev.showed(" This writes 32 files. Continue? (Y/N) N"));
    EXPECT_TRUE(dev.showed("Nothing was written. Press any key..."));
    EXPECT_EQ(dev.pending(), 0u);
    EXPECT_TRUE(exp_files().empty());
    EXPECT_FALSE(cal::state().range_mode);
  }
  dev.push_key(0x1579);  // y
  run({2026, 1, 1}, {2026, 2, 1}, 'E');
  EXPECT_EQ(exp_files().size(), 32u);
  EXPECT_EQ(dev.pending(), 0u);
}

// Files there already, of another case or longer than the new note, are written over: found
// without regard to case, each cut to the note it gets, and each file is one write.
TEST_F(RangeRunTest, ExistingFilesAreFoundWithoutRegardToCaseAndWrittenInOneWriteEach) {
  cal::write_note(db(), cal::date_text(cal::Date{2026, 6, 1}), note_lines({"one", "two", "three"}));
  note_on(2026, 6, 2, "second");
  note_on(2026, 6, 3, "third");
  cal::testing::write_file(file("06012026.exp"), std::string(500, 'o'));
  cal::testing::write_file(file("06022026.EXP"), std::string(500, 'p'));
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  faults.record(true);
  run({2026, 6, 1}, {2026, 6, 3}, 'E');
  faults.record(false);
  EXPECT_EQ(read_file(file("06012026.exp")), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(std::filesystem::exists(file("06012026.EXP")));
  EXPECT_EQ(read_file(file("06022026.EXP")), "second\r\n");
  EXPECT_EQ(read_file(file("06032026.EXP")), "third\r\n");
  // Each written beside its file first (the name and ".~" with the process id), as exports are.
  std::map<std::string, int> writes;
  for (const RecordedWrite& w : faults.writes()) {
    if (w.truncate || w.removed) continue;
    const std::string name = std::filesystem::path(w.path).filename().string();
    ++writes[name.substr(0, name.find(".~"))];
  }
  EXPECT_EQ(writes, (std::map<std::string, int>{
                        {"06012026.exp", 1}, {"06022026.EXP", 1}, {"06032026.EXP", 1}}));
}

TEST_F(RangeRunTest, ADayThatCannotBeWrittenStopsThatDayOnly) {
  note_on(2026, 5, 4, "fourth");
  note_on(2026, 5, 5, "fifth");
  note_on(2026, 5, 6, "sixth");
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  // The first file's only write fails and is answered Abort; the other two are written.
  faults.reset_count();
  faults.fail_at(1, false);
  dev.push_key(' ');  // the message at the end
  run({2026, 5, 4}, {2026, 5, 6}, 'E');
  faults.clear_faults();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(read_file(file("05052026.EXP")), "fifth\r\n");
  EXPECT_EQ(read_file(file("05062026.EXP")), "sixth\r\n");
  EXPECT_FALSE(std::filesystem::exists(file("05042026.EXP"))) << "no part of it is left";
  EXPECT_TRUE(dev.showed("1 of 3 days could not be written:"));
  EXPECT_TRUE(dev.showed("The disk could not be written. Its file was not changed."));
  EXPECT_FALSE(dev.showed("incomplete"));
  EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(RangeRunTest, AFullDiskLeavesTheOldFilesAsTheyWereAndSaysSo) {
  note_on(2026, 5, 4, "fourth");
  note_on(2026, 5, 5, "fifth");
  note_on(2026, 5, 6, "sixth");
  for (const char* f : {"05042026.EXP", "05052026.EXP", "05062026.EXP"})
    std::ofstream(file(f)) << "old " << f;
  FaultFileSystem faults(posix_file_system());
  FileSystemOverride o(faults);
  // The second file's write meets a full disk, which stays full: the second and third fail.
  faults.full_at(2, true);
  dev.push_key(' ');
  run({2026, 5, 4}, {2026, 5, 6}, 'E');
  faults.clear_faults();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(read_file(file("05042026.EXP")), "fourth\r\n");
  EXPECT_EQ(read_file(file("05052026.EXP")), "old 05052026.EXP");
  EXPECT_EQ(read_file(file("05062026.EXP")), "old 05062026.EXP");
  EXPECT_EQ(exp_files().size(), 3u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()),
                          std::filesystem::directory_iterator()),
            5)
      << "the three files and the database pair, nothing half-written beside them";
  EXPECT_TRUE(dev.showed("2 of 3 days could not be written:"));
  EXPECT_TRUE(dev.showed("The disk is full. Their files were not changed."));
  EXPECT_EQ(dev.pending(), 0u);
}

TEST_F(RangeRunTest, FilesThatCannotBeCreatedAreCountedNotAskedOneByOne) {
  note_on(2026, 5, 4, "fourth");
  note_on(2026, 5, 6, "sixth");
  // Names that are directories cannot be created as files.
  std::filesystem::create_directory(file("05042026.EXP"));
  std::filesystem::create_directory(file("05062026.EXP"));
  dev.push_key(' ');
  run({2026, 5, 1}, {2026, 5, 31}, 'E');
  EXPECT_TRUE(dev.showed("2 of 2 days could not be written:"));
  EXPECT_TRUE(dev.showed("That is a directory or a device, not a file. Their files were not"));
  EXPECT_FALSE(dev.showed("Could not write"));
  EXPECT_EQ(dev.pending(), 0u);
}

}  // namespace
}  // namespace mv::transfer
