/*
 * Checks the daily carry-forward at two levels. The first tests call collect_nag_lines and
 * join_carried on plain strings, where the 74-character line, the eleven-line collection and the
 * 11901-character cut can be checked exactly. The fixture then runs carry_forward on a real
 * database in a temporary directory, with a stored configuration record, and reads notes and dates
 * back from the records. One test runs the carry in child processes with a file transfer failing
 * at a chosen point, then reopens the database in the parent to see what survived.
 */
#include "calendar/carry_forward.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "platform/fault_file.h"
#include "platform/headless.h"

namespace mv::cal {
namespace {

// Makes one note line of exactly kNoteLineLength characters: shorter text gets blanks, longer text
// would be cut. Notes in these tests are such lines joined without line ends, so a wrong length
// here would shift the start of each later line.
std::string line(const std::string& s) {
  std::string l = s;
  l.resize(kNoteLineLength, ' ');
  return l;
}

// The nag string counts only at the first character of a 74-character line, so the line with a
// blank before the stars and the line with a single star are both left out.
TEST(CarryCollect, TakesWholeLinesThatBeginWithTheNagString) {
  std::string note = line("** call the dentist") + line("buy milk") + line(" ** not at start") +
                     line("**") + line("*  one star");
  EXPECT_EQ(collect_nag_lines(note, "**"), line("** call the dentist") + line("**"));
  EXPECT_EQ(collect_nag_lines(note, "xx"), "");
  // Case-sensitive.
  EXPECT_EQ(collect_nag_lines(line("TODO a") + line("todo b"), "TODO"), line("TODO a"));
}

TEST(CarryCollect, StopsAtTheZeroAndPadsAShortLastLine) {
  // The second line is only 6 characters long; the collection must add 68 blanks, or text joined
  // after it would start in the middle of a line.
  std::string note = line("** one") + "** two";
  EXPECT_EQ(collect_nag_lines(note, "**"), line("** one") + line("** two"));
  // The zero byte sits at offset 74, just where the second line would begin, so the marked text
  // behind it must not be seen.
  std::string z = line("** one") + std::string(1, '\0') + line("** hidden");
  EXPECT_EQ(collect_nag_lines(z, "**"), line("** one"));
  // A line shorter than the nag string does not match.
  EXPECT_EQ(collect_nag_lines(line("** a") + "*", "**"), line("** a"));
}

TEST(CarryCollect, AtMostElevenLinesFitTheCollection) {
  // Fifteen marked lines make 1110 characters, but the collection stops after 11 x 74 = 814, which
  // leaves items 0 to 10.
  std::string note;
  for (int i = 0; i < 15; ++i) note += line("** item " + std::to_string(i));
  std::string got = collect_nag_lines(note, "**");
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kCarryCollectionSize));
  EXPECT_EQ(got.substr(0, kNoteLineLength), line("** item 0"));
  // substr without a length runs to the end, so this also proves that nothing follows item 10.
  EXPECT_EQ(got.substr(10 * kNoteLineLength), line("** item 10"));
  // An empty nag string matches every line.
  EXPECT_EQ(collect_nag_lines(line("a") + line("b"), ""), line("a") + line("b"));
}

TEST(CarryJoin, CarriedLinesGoOnTopAndTheLimitHolds) {
  EXPECT_EQ(join_carried(line("** x"), line("old")), line("** x") + line("old"));
  EXPECT_EQ(join_carried(line("** x"), ""), line("** x"));
  // 74 + 12000 = 12074 characters are over the limit. The cut comes off the end, so old text is
  // lost and the carried line stays whole.
  std::string big(12000, 'o');
  std::string j = join_carried(line("** x"), big);
  EXPECT_EQ(j.size(), static_cast<std::size_t>(kCarryJoinLimit - 1));
  EXPECT_EQ(j.substr(0, kNoteLineLength), line("** x"));
  // 11901 - 74 = 11827 characters of old text fill the limit exactly, so not one character may be
  // cut.
  std::string exact(kCarryJoinLimit - 1 - kNoteLineLength, 'o');
  EXPECT_EQ(join_carried(line("** x"), exact).size(), static_cast<std::size_t>(kCarryJoinLimit - 1));
  // The old text ends at its zero byte before the lengths are added, so the "zz" behind it neither
  // appears nor pushes the result over the limit.
  EXPECT_EQ(join_carried(line("** x"), exact + std::string(1, '\0') + "zz"), line("** x") + exact);
}

// ---- On the database ---------------------------------------------------------------------

class CarryForwardTest : public ::testing::Test {
 protected:
  // Builds a new database holding a configuration record, so that stored_config has something to
  // read back after a carry saves the configuration.
  void SetUp() override {
    create_database(st);
    ASSERT_NE(st.db, nullptr);
    st.config = ConfigArea::defaults(Palette::colour);
    CalendarRecord rec{kConfigDate, kTimeText, short_note_blanks(), "A", st.config.stored()};
    ASSERT_EQ(add_record(db(), nullptr, rec), ISAM_OK);
    // carry_forward takes the marker from st.nag_string, not from the configuration. Left empty,
    // it would match every line and the tests for unmarked notes would fail.
    st.nag_string = st.config.nag_string();
  }
  void TearDown() override { testing::close_database(st); }
  ISAMDB* db() { return database(st); }
  // Returns a marker text when the read fails, so that a missing note can be told from one with an
  // empty text.
  std::string note(const char* date) {
    std::string t;
    return read_note(db(), date, t) ? t : "<none>";
  }
  // Reads the configuration from its record instead of st.config, which shows whether the dates
  // were really saved. When the record can't be found or read, the result is a blank area, whose
  // carry date is eight blanks.
  ConfigArea stored_config() {
    ISAMIDX* idx = isamgetindex(db(), kDateIndex);
    CalendarRecord rec;
    if (!find_by_date(db(), idx, "A", kConfigDate) || read_current(db(), idx, rec) != ISAM_OK)
      return ConfigArea();
    return ConfigArea::from_stored(rec.note);
  }

  // Declared first, so the temporary directory is current before SetUp creates the database and is
  // removed only after the other members are gone. TearDown has closed the files by then.
  testing::TempCwd cwd;
  HeadlessScope hs;
  ProgramState st;
};

// Of four notes only that of 20261220 is the source: 20261210 is older, 20261222 is today's own
// and 20261230 lies in the future.
TEST_F(CarryForwardTest, TheMarkedLineLandsOnTopOfTodaysNoteOnce) {
  ASSERT_EQ(write_note(db(), "20261210", line("** old reminder")), ISAM_OK);
  ASSERT_EQ(write_note(db(), "20261220", line("** call home") + line("buy milk")), ISAM_OK);
  ASSERT_EQ(write_note(db(), "20261222", line("today's text")), ISAM_OK);
  ASSERT_EQ(write_note(db(), "20261230", line("** a later one")), ISAM_OK);

  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::carried);
  EXPECT_EQ(note("20261222"), line("** call home") + line("today's text"));
  EXPECT_EQ(note("20261220"), line("** call home") + line("buy milk"));  // stays behind too
  EXPECT_EQ(st.config.last_carry_date(), "20261222");
  EXPECT_EQ(st.config.last_note_save_date(), "20261222");
  EXPECT_EQ(stored_config().last_carry_date(), "20261222");

  // The same day again carries nothing.
  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::not_due);
  EXPECT_EQ(note("20261222"), line("** call home") + line("today's text"));
}

// With no note for today the lookup finds no exact match, yet the step back must still reach
// 20261220. The new note then holds the collected line alone.
TEST_F(CarryForwardTest, WithoutTodaysNoteANewOneIsAdded) {
  ASSERT_EQ(write_note(db(), "20261220", line("plain") + line("** keep")), ISAM_OK);
  EXPECT_EQ(carry_forward(st, "20261221"), CarryResult::carried);
  EXPECT_EQ(note("20261221"), line("** keep"));
  // The next day the most recent earlier note is the carried one.
  EXPECT_EQ(carry_forward(st, "20261223"), CarryResult::carried);
  EXPECT_EQ(note("20261223"), line("** keep"));
}

// Goes through the outcomes that carry nothing, in an order where each step adds to the state left
// by the one before.
TEST_F(CarryForwardTest, NothingToCarry) {
  // No earlier note at all (holidays and the configuration record come before the notes).
  ASSERT_EQ(write_note(db(), "20261225", line("** future")), ISAM_OK);
  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::no_source);
  EXPECT_EQ(note("20261222"), "<none>");
  // Eight blanks is the date of a new area. Blanks sort before digits, so the string comparison in
  // carry_forward treats such an area as due.
  EXPECT_EQ(st.config.last_carry_date(), "        ");
  // An earlier note without the nag string leaves the carry date alone.
  ASSERT_EQ(write_note(db(), "20261201", line("nothing marked")), ISAM_OK);
  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::nothing);
  EXPECT_EQ(st.config.last_carry_date(), "        ");
  // A carry date in the future makes it not due.
  st.config.set_last_carry_date("20270101");
  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::not_due);
}

// A transfer that fails anywhere in the carry: today's note is either as it was or carried
// whole, and the carry date is stored only with a carried note.
TEST_F(CarryForwardTest, AFailureAnywhereLosesNothing) {
  // One marked line and an existing note for today make the carry replace a record as well as save
  // the configuration, so faults can fall in either write.
  ASSERT_EQ(write_note(db(), "20261220", line("** call home")), ISAM_OK);
  ASSERT_EQ(write_note(db(), "20261222", line("today's text")), ISAM_OK);
  // Closed before the files are copied, so that the saved pair is complete and the parent has no
  // database open when it forks.
  testing::close_database(st);
  const std::string good_db = testing::read_file(cwd.file("MORVANDA.DB"));
  const std::string good_idx = testing::read_file(cwd.file("MORVANDA.IDX"));
  const std::string carried = line("** call home") + line("today's text");
  int failed = 0;
  // Each k starts from the same good files and fails a later transfer of the carry.
  for (int k = 1; k <= 40; ++k) {
    SCOPED_TRACE(k);
    testing::write_file(cwd.file("MORVANDA.DB"), good_db);
    testing::write_file(cwd.file("MORVANDA.IDX"), good_idx);
    // The carry runs in a child so that whatever the fault leaves in memory, such as cached
    // blocks, ends with that process. The parent then sees only what reached the disk, as after a
    // crash.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FaultFileSystem faults(posix_file_system());
      FileSystemOverride o(faults);
      ProgramState cs;
      cs.config = st.config;
      cs.nag_string = "**";
      cs.db = isamopen(kDatabaseName);
      // _exit skips destructors and the rest of the test run. A normal exit from the child could
      // remove the temporary directory that the parent still uses.
      if (cs.db == nullptr) _exit(20);
      // Transfers already made by isamopen are added in, so k = 1 means the first transfer of the
      // carry itself.
      faults.fail_at(faults.transfers() + k, true);
      CarryResult r = carry_forward(cs, "20261222");
      // A result other than carried must leave the dates for another try.
      if (r != CarryResult::carried && cs.config.last_carry_date() != "        ") _exit(21);
      // Passes the result through the exit status: not_due gives 10, carried 13 and failed 14,
      // clear of the special codes 20 and 21.
      _exit(10 + static_cast<int>(r));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status to decode, so this must hold before WEXITSTATUS
    // is used.
    ASSERT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    ASSERT_NE(code, 21) << "the dates changed without a carried note";
    ASSERT_NE(code, 20);
    if (code == 10 + static_cast<int>(CarryResult::failed)) ++failed;
    // The next start: checked, repaired when the failure left the pair in disagreement.
    for (int i = 0; i < 4; ++i) hs.dev().push_key(0x3920);
    ASSERT_NE(open_database(st), OpenOutcome::none);
    std::string t = note("20261222");
    EXPECT_TRUE(t == line("today's text") || t == carried) << t;
    // A stored carry date would stop any further try that day, so it may exist only beside the
    // complete carried text.
    if (stored_config().last_carry_date() == "20261222") {
      EXPECT_EQ(t, carried);
    }
    testing::close_database(st);
  }
  // Without at least one reported failure the loop would have passed without testing the error
  // path.
  EXPECT_GT(failed, 0);
}

TEST_F(CarryForwardTest, ManyMarkedLinesCarryTheFirstEleven) {
  std::string src;
  for (int i = 0; i < 14; ++i) src += line("** " + std::to_string(i));
  ASSERT_EQ(write_note(db(), "20261220", src), ISAM_OK);
  std::string big;
  // The old note is 159 x 74 = 11766 characters and fits by itself. With 814 carried characters
  // the text reaches 12580, so the last 679 are cut.
  for (int i = 0; i < 159; ++i) big += line("old " + std::to_string(i));
  ASSERT_EQ(write_note(db(), "20261222", big), ISAM_OK);
  EXPECT_EQ(carry_forward(st, "20261222"), CarryResult::carried);
  std::string t = note("20261222");
  EXPECT_EQ(t.size(), static_cast<std::size_t>(kCarryJoinLimit - 1));
  EXPECT_EQ(t.substr(0, 11 * kNoteLineLength), src.substr(0, 11 * kNoteLineLength));
  EXPECT_EQ(t.substr(11 * kNoteLineLength, kNoteLineLength), line("old 0"));
}

}  // namespace
}  // namespace mv::cal
