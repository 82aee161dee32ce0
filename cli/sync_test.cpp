// The sync pass on a fixture database and vdir, in the test's process: every row of the own
// items' table for notes and holidays, foreign items added, changed and deleted (their block
// standing or edited), moved events, files passed over, a second pass that writes nothing,
// the emptied vdir, the calendar's lock, and the state file's format.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "cli/command_error.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_state.h"
#include "cli/sync_testutil.h"
#include "cli/sync_vdir.h"
#include "platform/dir_lock.h"

namespace mv::cli {
namespace {

using testing::event_text;
using testing::Lines;
using testing::SyncFixture;
using testing::TestEvent;

const char kXmas[] = "20241225";
const char kXmasFile[] = "morvanda-note-20241225.ics";

// An own note's event as a client writes it back: the summary its first line.
std::string own_event(const std::string& date, const std::string& description) {
  return event_text({TestEvent{"morvanda-note-" + date, date,
                               description.substr(0, description.find('\n')), description}});
}

class SyncTest : public ::testing::Test {
 protected:
  SyncTest() : f_({{kXmas, {"Buy presents", "  for the kids"}}, {"20240301", {"Dentist"}}}) {}
  std::optional<Lines> note(const std::string& date) const {
    const auto n = f_.notes();
    auto it = n.find(date);
    return it == n.end() ? std::nullopt : std::optional(it->second);
  }
  std::string description(const std::string& name) const {
    std::string s, d;
    return f_.event_of(name, &s, &d) ? d : "(none)";
  }
  SyncFixture f_;
};

TEST_F(SyncTest, AFirstPassWritesEveryOwnItemAndASecondOneNothing) {
  SyncResult r = f_.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(r.files_written, 8);  // two notes, six holidays
  EXPECT_EQ(r.notes_changed + r.holidays_changed, 0);
  const std::vector<std::string> want{"morvanda-holiday-0101.ics",   "morvanda-holiday-0704.ics",
                                      "morvanda-holiday-05-5-2.ics", "morvanda-holiday-09-1-2.ics",
                                      "morvanda-holiday-11-4-5.ics", "morvanda-holiday-1225.ics",
                                      "morvanda-note-20240301.ics",  kXmasFile};
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(f_.files(), sorted);
  // The contents of export-ics: the same event, byte for byte.
  testing::Result ex = testing::run_morvanda({"--dir", f_.db_dir(), "export-ics", "-", "--from",
                                              "2024-12-25", "--to", "2024-12-25", "--no-holidays"},
                                             ".", {}, "", "2024-12-23 10:00:00");
  ASSERT_EQ(ex.status, 0) << ex.err;
  const std::string own = testing::read_file(f_.vfile(kXmasFile));
  EXPECT_EQ(own.substr(own.find("BEGIN:VEVENT")), ex.out.substr(ex.out.find("BEGIN:VEVENT")));
  EXPECT_EQ(description(kXmasFile), "Buy presents\n  for the kids");
  // Nothing changed: nothing is written, not even the state.
  const auto before = f_.snapshot();
  r = f_.pass();
  EXPECT_EQ(r.files_written + r.files_removed + r.notes_changed + r.holidays_changed, 0);
  EXPECT_FALSE(r.state_written);
  EXPECT_EQ(f_.snapshot(), before);
}

// Each row of the table for a note, after a pass that left both sides in step.
struct NoteRow {
  const char* name;
  std::optional<Lines> db;          // the note changed to (empty: deleted), nullopt: unchanged
  std::optional<std::string> file;  // the own file's new description ("": deleted)
  std::optional<Lines> note;        // the note after the pass (nullopt: none)
  std::string file_after;           // the description of the file after the pass, "(none)": gone
};

TEST_F(SyncTest, EveryRowOfTheTableForANote) {
  const NoteRow rows[] = {
      {"database changed, file unchanged: the file is written", Lines{"Buy a tree"}, std::nullopt,
       Lines{"Buy a tree"}, "Buy a tree"},
      {"database unchanged, file changed: the note takes the file's text", std::nullopt,
       "Buy presents\nand wrap them", Lines{"Buy presents", "and wrap them"},
       "Buy presents\nand wrap them"},
      {"both changed: the note keeps its text and the file's below the line", Lines{"Buy a tree"},
       "Buy presents\nand wrap them",
       Lines{"Buy a tree", "", kChangedElsewhere, "Buy presents", "and wrap them"},
       std::string("Buy a tree\n\n") + kChangedElsewhere + "\nBuy presents\nand wrap them"},
      {"both changed alike: in step", Lines{"Buy a tree"}, "Buy a tree", Lines{"Buy a tree"},
       "Buy a tree"},
      {"database deleted, file unchanged: the file is removed", Lines{}, std::nullopt, std::nullopt,
       "(none)"},
      {"database unchanged, file deleted: the note is deleted", std::nullopt, "", std::nullopt,
       "(none)"},
      {"database deleted, file changed: the file's text comes back", Lines{}, "Wrap them",
       Lines{"Wrap them"}, "Wrap them"},
      {"database changed, file deleted: the file comes back", Lines{"Buy a tree"}, "",
       Lines{"Buy a tree"}, "Buy a tree"},
  };
  for (const NoteRow& row : rows) {
    SCOPED_TRACE(row.name);
    SyncFixture f({{kXmas, {"Buy presents", "  for the kids"}}});
    ASSERT_TRUE(f.pass().log.problems.empty());
    if (row.db) f.set_note(kXmas, *row.db);
    if (row.file) f.put(kXmasFile, row.file->empty() ? "" : own_event(kXmas, *row.file));
    const std::string file_before = testing::read_file(f.vfile(kXmasFile));
    SyncResult r = f.pass();
    EXPECT_TRUE(r.log.problems.empty());
    const auto notes = f.notes();
    auto it = notes.find(kXmas);
    EXPECT_EQ(it == notes.end() ? std::nullopt : std::optional(it->second), row.note);
    std::string s, d;
    EXPECT_EQ(f.event_of(kXmasFile, &s, &d) ? d : "(none)", row.file_after);
    // A file the note took as it is stays as the other side wrote it.
    if (row.file && !row.file->empty() && !row.db) {
      EXPECT_EQ(testing::read_file(f.vfile(kXmasFile)), file_before);
    }
    // And the next pass finds both sides in step.
    const auto before = f.snapshot();
    r = f.pass();
    EXPECT_EQ(r.files_written + r.files_removed + r.notes_changed, 0);
    EXPECT_EQ(f.snapshot(), before);
  }
}

TEST_F(SyncTest, ANewNoteOrANewOwnFileReachesTheOtherSide) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  f_.set_note("20241230", {"Party"});
  f_.put("morvanda-note-20241231.ics", own_event("20241231", "Fireworks"));
  const SyncResult r = f_.pass();
  EXPECT_EQ(r.files_written, 1);
  EXPECT_EQ(r.notes_changed, 1);
  EXPECT_EQ(description("morvanda-note-20241230.ics"), "Party");
  EXPECT_EQ(note("20241231"), (Lines{"Fireworks"}));
}

TEST_F(SyncTest, EveryRowOfTheTableForAHoliday) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  const std::string xmas = "morvanda-holiday-1225.ics", july = "morvanda-holiday-0704.ics",
                    year = "morvanda-holiday-0101.ics", labor = "morvanda-holiday-09-1-2.ics";
  auto holiday = [](const std::string& uid, const std::string& date, const std::string& name,
                    const std::string& rule) {
    return event_text({TestEvent{uid, date, name, "", rule}});
  };
  // The file renamed: the holiday takes the name. The calendar renamed: the file follows.
  f_.put(xmas, holiday("morvanda-holiday-1225", "10001225", "Xmas Day", "FREQ=YEARLY"));
  f_.set_fixed_holiday(7, 4, "July 4th", "");
  // The file deleted: the holiday goes. The calendar deleted it: the file goes.
  f_.put(labor, "");
  f_.set_fixed_holiday(1, 1, "", "");
  SyncResult r = f_.pass();
  EXPECT_TRUE(r.log.problems.empty());
  const std::vector<std::string> want{"07/04 July 4th", "12/25 Xmas Day", "11 3 4 Thanksgiving",
                                      "05 4 1 Memorial Day"};
  std::vector<std::string> got = f_.holidays();
  std::sort(got.begin(), got.end());
  std::vector<std::string> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(got, sorted);
  std::string s, d;
  ASSERT_TRUE(f_.event_of(july, &s, &d));
  EXPECT_EQ(s, "July 4th");
  EXPECT_FALSE(f_.event_of(year, &s, &d));
  EXPECT_FALSE(f_.event_of(labor, &s, &d));
  // Renamed on both sides: the calendar's name stays, the file is rewritten, the user told.
  f_.put(july, holiday("morvanda-holiday-0704", "10000704", "Freedom", "FREQ=YEARLY"));
  f_.set_fixed_holiday(7, 4, "Fourth of", "July");
  r = f_.pass();
  ASSERT_EQ(r.log.notices.size(), 1u);
  EXPECT_NE(r.log.notices[0].find("\"Freedom\""), std::string::npos) << r.log.notices[0];
  ASSERT_TRUE(f_.event_of(july, &s, &d));
  EXPECT_EQ(s, "Fourth of July");
  // Deleted in the calendar, changed in the file: the file's holiday comes back.
  f_.set_fixed_holiday(7, 4, "", "");
  f_.put(july, holiday("morvanda-holiday-0704", "10000704", "Freedom", "FREQ=YEARLY"));
  f_.pass();
  got = f_.holidays();
  EXPECT_NE(std::find(got.begin(), got.end(), "07/04 Freedom"), got.end());
  // A name that fits no holiday is passed over and said; the holiday stays.
  f_.put(july,
         holiday("morvanda-holiday-0704", "10000704", "A name far too long for it", "FREQ=YEARLY"));
  r = f_.pass();
  ASSERT_EQ(r.log.problems.size(), 1u);
  EXPECT_NE(r.log.problems[0].find(july), std::string::npos);
  got = f_.holidays();
  EXPECT_NE(std::find(got.begin(), got.end(), "07/04 Freedom"), got.end());
}

TEST_F(SyncTest, AForeignItemIsImportedRememberedAndLeftOutOfTheOwnItem) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  const std::string own_before = testing::read_file(f_.vfile(kXmasFile));
  const std::string phone = event_text({TestEvent{"abc-1", kXmas, "Church", "at 10"}});
  f_.put("abc-1.ics", phone);
  SyncResult r = f_.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(note(kXmas), (Lines{"Buy presents", "  for the kids", "", "Church", "at 10"}));
  // The own item leaves the foreign lines out: its file is not rewritten.
  EXPECT_EQ(r.files_written, 0);
  EXPECT_EQ(testing::read_file(f_.vfile(kXmasFile)), own_before);
  // Changed, its block standing: the block is replaced where it stands.
  f_.set_note(kXmas, {"Buy presents", "  for the kids", "", "Church", "at 10", "", "Dinner"});
  f_.put("abc-1.ics", event_text({TestEvent{"abc-1", kXmas, "Church", "at 11"}}));
  r = f_.pass();
  EXPECT_EQ(note(kXmas),
            (Lines{"Buy presents", "  for the kids", "", "Church", "at 11", "", "Dinner"}));
  EXPECT_EQ(description(kXmasFile), "Buy presents\n  for the kids\n\nDinner");
  // The user edits the block: it is the user's from then on; a change of the item adds its
  // new block, and the own item carries the edited one.
  f_.set_note(kXmas, {"Buy presents", "  for the kids", "", "Church", "at 11 sharp", "", "Dinner"});
  f_.put("abc-1.ics", event_text({TestEvent{"abc-1", kXmas, "Church", "at 12"}}));
  r = f_.pass();
  EXPECT_EQ(note(kXmas), (Lines{"Buy presents", "  for the kids", "", "Church", "at 11 sharp", "",
                                "Dinner", "", "Church", "at 12"}));
  EXPECT_EQ(description(kXmasFile),
            "Buy presents\n  for the kids\n\nChurch\nat 11 sharp\n\nDinner");
  // Deleted: its standing block goes, the edited text stays.
  f_.put("abc-1.ics", "");
  r = f_.pass();
  EXPECT_EQ(note(kXmas),
            (Lines{"Buy presents", "  for the kids", "", "Church", "at 11 sharp", "", "Dinner"}));
  // A foreign file is never written: a second foreign file stays byte for byte.
  f_.put("def.ics", event_text({TestEvent{"def", "20241226", "Boxing day walk", ""}}));
  const std::string def = testing::read_file(f_.vfile("def.ics"));
  f_.pass();
  f_.set_note("20241226", {});
  f_.pass();
  EXPECT_EQ(testing::read_file(f_.vfile("def.ics")), def);
}

TEST_F(SyncTest, EveryCharacterWithoutACodePage437FormIsCounted) {
  f_.put("tree.ics",
         event_text({TestEvent{"tree", "20241224", "Tree \xF0\x9F\x8E\x84", "Bring the lights"}}));
  SyncResult r = f_.pass();
  EXPECT_EQ(r.log.unmapped, 1u);
  EXPECT_EQ(note("20241224"), (Lines{"Tree ?", "Bring the lights"}));
}

TEST_F(SyncTest, AForeignItemOnADayWithoutANoteAndItsDeletion) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  f_.put("walk.ics", event_text({TestEvent{"walk", "20241226", "Walk", "", "", "093000"}}));
  SyncResult r = f_.pass();
  EXPECT_EQ(note("20241226"), (Lines{"09:30 Walk"}));
  // A note of foreign blocks alone is no own item.
  EXPECT_EQ(f_.files().size(), 9u);  // eight own files and walk.ics
  f_.put("walk.ics", "");
  r = f_.pass();
  EXPECT_EQ(note("20241226"), std::nullopt);
  EXPECT_EQ(r.files_written + r.files_removed, 0);
}

TEST_F(SyncTest, AForeignYearlyItemBecomesAHolidayThatIsNoOwnItem) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  f_.put("bday.ics",
         event_text({TestEvent{"bday", "19800312", "Anna", "", "FREQ=YEARLY;BYMONTH=3"}}));
  SyncResult r = f_.pass();
  std::vector<std::string> h = f_.holidays();
  EXPECT_NE(std::find(h.begin(), h.end(), "03/12 Anna"), h.end());
  EXPECT_EQ(r.files_written, 0);
  // Renamed on the phone: the holiday follows; deleted: it goes.
  f_.put("bday.ics",
         event_text({TestEvent{"bday", "19800312", "Anna B.", "", "FREQ=YEARLY;BYMONTH=3"}}));
  f_.pass();
  h = f_.holidays();
  EXPECT_NE(std::find(h.begin(), h.end(), "03/12 Anna B."), h.end());
  f_.put("bday.ics", "");
  f_.pass();
  h = f_.holidays();
  EXPECT_EQ(std::find_if(h.begin(), h.end(),
                         [](const std::string& s) { return s[0] == '0' && s[1] == '3'; }),
            h.end());
}

TEST_F(SyncTest, AnOwnEventMovedElsewhereMovesTheNote) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  f_.put(kXmasFile, event_text({TestEvent{"morvanda-note-20241225", "20241227", "Buy presents",
                                          "Buy presents\n  for the kids"}}));
  SyncResult r = f_.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(note(kXmas), std::nullopt);
  EXPECT_EQ(note("20241227"), (Lines{"Buy presents", "  for the kids"}));
  std::string s, d;
  EXPECT_FALSE(f_.event_of(kXmasFile, &s, &d));
  EXPECT_EQ(description("morvanda-note-20241227.ics"), "Buy presents\n  for the kids");
  const auto before = f_.snapshot();
  f_.pass();
  EXPECT_EQ(f_.snapshot(), before);
}

TEST_F(SyncTest, AFileThatCannotBeParsedIsPassedOverAndTakenOnceMended) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  f_.put("bad.ics", "BEGIN:VCALENDAR\r\nthis is no calendar\r\n");
  f_.put(kXmasFile, "not even close");
  f_.set_note(kXmas, {"Changed here"});
  SyncResult r = f_.pass();
  ASSERT_EQ(r.log.problems.size(), 2u);
  EXPECT_NE(r.log.problems[0].find("bad.ics"), std::string::npos) << r.log.problems[0];
  EXPECT_NE(r.log.problems[1].find(kXmasFile), std::string::npos) << r.log.problems[1];
  // Neither side of the item was touched.
  EXPECT_EQ(note(kXmas), (Lines{"Changed here"}));
  EXPECT_EQ(testing::read_file(f_.vfile(kXmasFile)), "not even close");
  f_.put("bad.ics", event_text({TestEvent{"bad", "20241228", "Mended", ""}}));
  f_.put(kXmasFile, own_event(kXmas, "From the phone"));
  r = f_.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(note("20241228"), (Lines{"Mended"}));
  EXPECT_EQ(note(kXmas), (Lines{"Changed here", "", kChangedElsewhere, "From the phone"}));
}

TEST_F(SyncTest, AnEmptiedVdirIsRefusedUnlessForced) {
  ASSERT_TRUE(f_.pass().log.problems.empty());
  for (const std::string& n : f_.files()) f_.put(n, "");
  try {
    f_.pass();
    ADD_FAILURE() << "an emptied vdir was taken";
  } catch (const CommandError& e) {
    EXPECT_EQ(e.status(), 2);
    EXPECT_NE(std::string(e.what()).find("--force-delete"), std::string::npos);
  }
  EXPECT_EQ(f_.notes().size(), 2u);
  f_.pass({}, true);
  EXPECT_TRUE(f_.notes().empty());
  EXPECT_TRUE(f_.holidays().empty());
}

TEST_F(SyncTest, APassIsRefusedWhileTheCalendarIsOpen) {
  std::unique_ptr<DirectoryLock> calendar;
  ASSERT_EQ(DirectoryLock::take(f_.db_dir(), &calendar), DirectoryLock::Result::taken);
  try {
    f_.pass();
    ADD_FAILURE() << "the pass ran beside the calendar";
  } catch (const CommandError& e) {
    EXPECT_EQ(e.status(), 3);
  }
  EXPECT_TRUE(f_.files().empty());
}

TEST(SyncState, ItsTextReadsBackAndADamagedOneIsRefused) {
  SyncState s;
  s.calendar.path = "/home/a b/cal%";
  s.calendar.own["morvanda-note-20241225"] = OwnEntry{0x1234, FileStamp{0xabcdef, 99, -5, 7}};
  ForeignPiece block;
  block.date = "20241225";
  block.lines = {"", "  two  blanks", "100% \x01\x7f\x82"};
  ForeignPiece fixed;
  fixed.kind = ForeignPiece::Kind::fixed;
  fixed.month = 3, fixed.a = 12, fixed.lines = {"Anna", ""};
  ForeignPiece var;
  var.kind = ForeignPiece::Kind::variable;
  var.month = 5, var.a = 4, var.b = 1, var.lines = {"x", "y"};
  s.calendar.foreign["a file\nname.ics"] = ForeignEntry{FileStamp{1, 2, 3, 4}, {block, fixed, var}};
  s.contacts.path = "/c";
  s.contacts.own["morvanda-phone-0123456789abcdef-2"] =
      OwnEntry{5, FileStamp{6, 7, 8, 9}, "Doe, Jane"};
  ForeignPiece phone;
  phone.kind = ForeignPiece::Kind::phone;
  phone.lines = {"Doe, Jane", "", "", "", "555"};
  s.contacts.foreign["j.vcf"] = ForeignEntry{FileStamp{}, {phone}};
  const std::string text = state_text(s);
  SyncState back;
  std::string error;
  ASSERT_TRUE(parse_state(text, &back, &error)) << error;
  EXPECT_EQ(back, s);
  // Cut anywhere before its end, or changed, it is refused.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, text.size() / 2, text.size() - 4})
    EXPECT_FALSE(parse_state(text.substr(0, cut), &back, &error)) << cut;
  std::string bad = text;
  bad.replace(bad.find("own "), 4, "owm ");
  EXPECT_FALSE(parse_state(bad, &back, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(SyncVdir, NoNameFromAVdirLeavesIt) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {{"a.ics", true},    {"morvanda-note-20241225.ics", true},
               {"", false},        {".", false},
               {"..", false},      {"../x.ics", false},
               {"a/b.ics", false}, {".morvanda-123", false},
               {"..ics", true}};
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.name), c.plain) << c.name;
  testing::TempDir d;
  Vdir v(d.path());
  EXPECT_THROW(v.write("../escape.ics", "x"), CommandError);
  EXPECT_FALSE(std::filesystem::exists(d.path() + "/../escape.ics"));
  // A link in the vdir is not followed.
  testing::TempDir outside;
  testing::write_file(outside.file("secret.ics"), "x");
  std::filesystem::create_symlink(outside.file("secret.ics"), d.file("link.ics"));
  EXPECT_TRUE(v.list(".ics").empty());
  std::string bytes, error;
  FileStamp st;
  EXPECT_FALSE(v.read("link.ics", 100, &bytes, &st, &error));
}

}  // namespace
}  // namespace mv::cli
