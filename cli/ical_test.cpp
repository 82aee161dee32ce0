// iCalendar out and in, as whole processes: the export parsed again by libical and taken by
// the real khal; files such as khal and other clients write imported and shown; a second
// import adds nothing; bad input refused with status 2 and the database unchanged.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <filesystem>

#include "cli/cli_testutil.h"

namespace mv::cli {
namespace {

using testing::read_file;
using testing::run_morvanda;
using testing::write_file;

// Every test starts with a fresh fixture database in dir_ and runs the program as a process of its
// own with work_ as its working directory, which is why files named without a path in the
// arguments are written to and read from work_. The tests see only exit status, output and file
// bytes: 0 for work done, 1 for an import that added nothing, 2 for a refusal.
class IcalTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::make_fixture(dir_.path()); }
  // The bytes of both database files in one string. Comparing two such strings is stricter than
  // comparing notes: a rewrite that leaves every note the same but touches one byte still counts
  // as a change.
  std::string database() const {
    return read_file(dir_.file("MORVANDA.DB")) + read_file(dir_.file("MORVANDA.IDX"));
  }
  // Zone and moment are fixed because expected clock times depend on Berlin and an import expands
  // series around today. args is taken by value, since --dir and its path are put in front of the
  // caller's arguments.
  testing::Result morvanda(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--dir", dir_.path()});
    return run_morvanda(args, work_.path(), {"TZ=Europe/Berlin"}, input, "2024-12-23 10:00:00");
  }
  // The khal command line of a khal configuration in the work directory: one calendar (the
  // vdir cal/), local time Berlin, new events in New York's zone unless they name one.
  std::string khal_command() {
    // The result is only the start of a shell command and ends in a blank; callers append the
    // subcommand and redirections. The cd makes their relative names (out.ics, list.txt) land in
    // the work directory, and HOME and XDG_DATA_HOME point there too, so that the user's own khal
    // data stays out of the test.
    const std::string w = work_.path();
    std::filesystem::create_directories(w + "/cal");
    write_file(w + "/khal.conf",
               "[calendars]\n[[m]]\npath = " + w +
                   "/cal\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                   "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                   "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = Europe/Berlin\n"
                   "default_timezone = America/New_York\n"
                   "[default]\ndefault_calendar = m\n[sqlite]\npath = " +
                   w + "/khal.db\n");
    return "cd " + w + " && HOME=" + w + " XDG_DATA_HOME=" + w + " TZ=Europe/Berlin khal -c " + w +
           "/khal.conf ";
  }
  testing::TempDir dir_, work_;
};

TEST_F(IcalTest, TheExportIsWellFormedAndStable) {
  testing::Result r = morvanda({"export-ics", "out.ics"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ics = read_file(work_.file("out.ics"));
  // CR LF everywhere, no line over 75 octets.
  std::size_t start = 0;
  // Walks the raw bytes line by line before any parser sees them, as libical would also accept
  // plain LF. For "AB\r\n" end is 2 and start becomes 4, the size, which ends the loop; text after
  // the last CR LF makes the search return npos and fails the test.
  while (start < ics.size()) {
    std::size_t end = ics.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    // The limit counts octets without the line break, so a two-byte UTF-8 letter counts as two.
    EXPECT_LE(end - start, 75u);
    // The search above stops only at a CR LF pair and would run past a lone LF, so each line is
    // checked for one separately.
    EXPECT_EQ(ics.substr(start, end - start).find('\n'), std::string::npos);
    start = end + 2;
  }
  icalcomponent* c = icalparser_parse_string(ics.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(icalcomponent_isa(c), ICAL_VCALENDAR_COMPONENT);
  int notes = 0, holidays = 0;
  // libical keeps the position of this walk inside c itself, so the loop body must not start
  // another walk over the components of c.
  for (icalcomponent* e = icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT); e;
       e = icalcomponent_get_next_component(c, ICAL_VEVENT_COMPONENT)) {
    const std::string uid = icalcomponent_get_uid(e);
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    if (uid.rfind("morvanda-note-", 0) == 0) ++notes;
    if (uid.rfind("morvanda-holiday-", 0) == 0) ++holidays;
    // The summary is the note's first line alone, while the description repeats the whole text,
    // with the two blanks that indent its second line.
    if (uid == "morvanda-note-20241225") {
      EXPECT_STREQ(icalcomponent_get_summary(e), "Buy presents");
      EXPECT_STREQ(icalcomponent_get_description(e), "Buy presents\n  for the kids");
    }
    if (uid == "morvanda-holiday-11-4-5") {
      EXPECT_STREQ(icalcomponent_get_summary(e), "Thanksgiving");
    }
  }
  icalcomponent_free(c);
  EXPECT_EQ(notes, 4);
  EXPECT_EQ(holidays, 6);
  // These are searched for in the raw text, so the order of the rule parts matters too. 4TH is the
  // fourth Thursday (TH is the weekday) and -1MO the last Monday. DTEND of an all-day event is the
  // day after its last, hence the 26th for a note on the 25th.
  for (const char* want :
       {"RRULE:FREQ=YEARLY;BYDAY=4TH;BYMONTH=11", "RRULE:FREQ=YEARLY;BYDAY=-1MO;BYMONTH=5",
        "RRULE:FREQ=YEARLY;BYMONTHDAY=25;BYMONTH=12", "CATEGORIES:HOLIDAY",
        "SUMMARY:Caf\xc3\xa9 with Zo\xc3\xab", "PRODID:-//Morvanda//Morvanda " MORVANDA_VERSION,
        "DTSTART;VALUE=DATE:20241225", "DTEND;VALUE=DATE:20241226", "TRANSP:TRANSPARENT"})
    EXPECT_NE(ics.find(want), std::string::npos) << want;
  // The range and the holidays left out; standard output.
  r = morvanda({"export-ics", "-", "--from", "2024-03-02", "--to", "2024-03-31", "--no-holidays"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The note of 1 March lies one day before --from and must be missing, while those of the 4th and
  // 10th are inside the range. With the holidays left out, no CATEGORIES:HOLIDAY line may remain
  // either.
  EXPECT_NE(r.out.find("morvanda-note-20240304"), std::string::npos);
  EXPECT_NE(r.out.find("morvanda-note-20240310"), std::string::npos);
  EXPECT_EQ(r.out.find("morvanda-note-20240301"), std::string::npos);
  EXPECT_EQ(r.out.find("HOLIDAY"), std::string::npos);
  // Re-importing the export adds nothing.
  const std::string before = database();
  r = morvanda({"import-ics", "out.ics"});
  // Status 1 sets "nothing new" apart from a refusal, which is 2.
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  EXPECT_NE(r.out.find("0 items added"), std::string::npos) << r.out;
  EXPECT_EQ(database(), before);
}

TEST_F(IcalTest, KhalTakesTheExport) {
  // The shell's command -v fails when khal is not on the PATH; the test is then skipped, not
  // failed, as khal is an optional tool.
  if (system("command -v khal >/dev/null 2>&1") != 0) GTEST_SKIP() << "khal is not installed";
  ASSERT_EQ(morvanda({"export-ics", "out.ics", "--from", "2024-01-01"}).status, 0);
  const std::string w = work_.path();
  const std::string khal = khal_command();
  ASSERT_EQ(system((khal + "import --batch out.ics > import.log 2>&1").c_str()), 0)
      << read_file(w + "/import.log");
  // Two days from the 24th take in the 25th, which has both a note and a holiday.
  ASSERT_EQ(system((khal + "list 2024-12-24 2d > list.txt 2> list.err").c_str()), 0)
      << read_file(w + "/list.err");
  const std::string list = read_file(w + "/list.txt");
  EXPECT_NE(list.find("Buy presents"), std::string::npos) << list;
  EXPECT_NE(list.find("Christmas Day"), std::string::npos) << list;
  ASSERT_EQ(system((khal + "list 2024-03-01 1d > list.txt 2> list.err").c_str()), 0);
  EXPECT_NE(read_file(w + "/list.txt").find("Caf\xc3\xa9 with Zo\xc3\xab"), std::string::npos)
      << read_file(w + "/list.txt");
  // 27 November 2025 is the fourth Thursday of that month (6, 13, 20, 27), so khal must have
  // worked out the day from the yearly rule.
  ASSERT_EQ(system((khal + "list 2025-11-27 1d > list.txt 2> list.err").c_str()), 0);
  EXPECT_NE(read_file(w + "/list.txt").find("Thanksgiving"), std::string::npos)
      << read_file(w + "/list.txt");
}

TEST_F(IcalTest, WhatKhalAndVobjectWriteIsImportedAndShown) {
  if (system("command -v khal >/dev/null 2>&1") != 0 ||
      system("/usr/bin/python3 -c 'import vobject' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "khal or python3-vobject is not installed";
  // khal's own files: a timed event in New York's zone with a description, an all-day event
  // over three days, a weekly rule with an end.
  const std::string khal = khal_command();
  // Each string completes one khal command; the text after :: becomes the description. Yoga
  // repeats on Mondays until 10 January 2025, so 6 January is its last day and the 13th must show
  // nothing.
  for (const char* args :
       {"new 2024-12-05 09:00 10:30 America/New_York 'Call with Bob' :: 'Agenda: budget, plans'",
        "new 2024-12-26 2024-12-28 Trip",
        "new -r weekly -u 2025-01-10 2024-12-02 12:00 13:00 America/New_York Yoga"})
    ASSERT_EQ(system((khal + args + " > new.log 2>&1").c_str()), 0)
        << read_file(work_.file("new.log"));
  // khal keeps each event in a file of its own, so joining them gives one text with several
  // VCALENDARs. libical then puts them under an XROOT component, a path of read_ics that a single
  // calendar does not take. The order of the directory walk is not defined, so no expected output
  // may depend on it.
  std::string from_khal;
  for (const auto& f : std::filesystem::directory_iterator(work_.file("cal")))
    from_khal += read_file(f.path().string());
  // Makes sure that khal really wrote a rule with an end; otherwise the cases below would no
  // longer test one.
  ASSERT_NE(from_khal.find("RRULE:FREQ=WEEKLY;UNTIL="), std::string::npos) << from_khal;
  // vobject's: a time zone of the document, an all-day event over three days with an empty
  // DESCRIPTION (which libical marks as an error), a yearly birthday, a weekly rule with an
  // RDATE, an occurrence moved by a RECURRENCE-ID and one cancelled.
  write_file(work_.file("vo.py"), R"(import vobject, datetime
from dateutil import tz
cal = vobject.iCalendar()
la, ny = tz.gettz('America/Los_Angeles'), tz.gettz('America/New_York')
def ev(uid, summary, start, end, rrule=None, desc=None):
  e = cal.add('vevent')
  e.add('uid').value = uid
  e.add('dtstamp').value = datetime.datetime(2024, 12, 1, tzinfo=tz.UTC)
  e.add('summary').value = summary
  e.add('dtstart').value = start
  e.add('dtend').value = end
  if rrule: e.add('rrule').value = rrule
  if desc is not None: e.add('description').value = desc
  return e
D, T = datetime.date, datetime.datetime
ev('v1', 'Standup', T(2024,12,6,9,0,tzinfo=la), T(2024,12,6,9,15,tzinfo=la))
ev('v2', 'Conference', D(2024,12,16), D(2024,12,19), desc='')
ev('v3', "Ann's birthday", D(1980,2,14), D(1980,2,15), rrule='FREQ=YEARLY')
p = ev('v4', 'Piano', T(2024,12,2,12,0,tzinfo=ny), T(2024,12,2,13,0,tzinfo=ny), rrule='FREQ=WEEKLY;COUNT=4')
p.add('rdate').value = [T(2024,12,4,12,0,tzinfo=ny)]
m = ev('v4', 'Piano (moved)', T(2024,12,10,12,0,tzinfo=ny), T(2024,12,10,13,0,tzinfo=ny))
m.add('recurrence-id').value = T(2024,12,9,12,0,tzinfo=ny)
c = ev('v4', 'Piano', T(2024,12,16,12,0,tzinfo=ny), T(2024,12,16,13,0,tzinfo=ny))
c.add('recurrence-id').value = T(2024,12,16,12,0,tzinfo=ny)
c.add('status').value = 'CANCELLED'
open('vo.ics', 'w', newline='').write(cal.serialize())
)");
  ASSERT_EQ(system(("cd " + work_.path() + " && /usr/bin/python3 vo.py 2> vo.err").c_str()), 0)
      << read_file(work_.file("vo.err"));
  const std::string from_vobject = read_file(work_.file("vo.ics"));
  // The empty DESCRIPTION has to be in the file for the import to meet libical's error mark.
  // first_error lets that mark pass, as only a value is lost and it is neither a time nor a rule.
  ASSERT_NE(from_vobject.find("DESCRIPTION:\r\n"), std::string::npos) << from_vobject;
  testing::Result r = morvanda({"import-ics", "-"}, from_khal);
  ASSERT_EQ(r.status, 0) << r.err;
  // This import comes second, so on 2 December Piano stands below Yoga, after an empty line.
  r = morvanda({"import-ics", "vo.ics"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Berlin is 6 hours ahead of New York and 9 of Los Angeles.
  const struct {
    // Piano's rule gives 2, 9, 16 and 23 December. The RDATE adds the 4th, and the RECURRENCE-IDs
    // take out the 9th (moved to the 10th) and the 16th (cancelled: note_overrides does not look
    // at STATUS, so the day goes, and collect adds nothing for it). Conference ends before the
    // 19th, so the 18th is its last day. An empty out means that show prints nothing for that day.
    const char* date;
    std::string out;
  } cases[] = {
      {"2024-12-05", "2024-12-05 Thursday\n  15:00-16:30 Call with Bob\n  Agenda: budget, plans\n"},
      {"2024-12-26", "2024-12-26 Thursday\n  Trip\n"},
      {"2024-12-28", "2024-12-28 Saturday\n  Trip\n"},
      {"2024-12-29", ""},
      {"2024-12-02", "2024-12-02 Monday\n  18:00-19:00 Yoga\n  \n  18:00-19:00 Piano\n"},
      {"2025-01-06", "2025-01-06 Monday\n  18:00-19:00 Yoga\n"},
      {"2025-01-13", ""},
      {"2024-12-06", "2024-12-06 Friday\n  18:00-18:15 Standup\n"},
      {"2024-12-16", "2024-12-16 Monday\n  18:00-19:00 Yoga\n  \n  Conference\n"},
      {"2024-12-18", "2024-12-18 Wednesday\n  Conference\n"},
      {"2026-02-14", "2026-02-14 Saturday\n  Ann's birthday (holiday)\n"},
      {"2024-12-04", "2024-12-04 Wednesday\n  18:00-19:00 Piano\n"},
      {"2024-12-09", "2024-12-09 Monday\n  18:00-19:00 Yoga\n"},
      {"2024-12-10", "2024-12-10 Tuesday\n  18:00-19:00 Piano (moved)\n"},
      {"2024-12-23", "2024-12-23 Monday\n  18:00-19:00 Yoga\n  \n  18:00-19:00 Piano\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(morvanda({"show", c.date}).out, c.out) << c.date;
  // Both again: nothing new.
  const std::string before = database();
  EXPECT_EQ(morvanda({"import-ics", "-"}, from_khal).status, 1);
  EXPECT_EQ(morvanda({"import-ics", "vo.ics"}).status, 1);
  EXPECT_EQ(database(), before);
}

TEST_F(IcalTest, WhatOtherClientsWriteIsImportedAndShown) {
  // Written out by hand, so this test needs neither khal nor Python. The event a1 takes its zone
  // from the VTIMEZONE here: in December 09:00 at -0500 is 14:00 UTC, 15:00 in Berlin. Yoga is in
  // UTC and moves by one hour; its COUNT=3 ends it on the 16th. The birthday has no DTEND, so it
  // counts as one day and its yearly rule can become a holiday.
  const std::string file =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//PIMUTILS.ORG//NONSGML khal / icalendar //EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:STANDARD\r\nDTSTART:20001029T020000\r\n"
      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:"
      "STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20000402T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\n"
      "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
      // 09:00 in New York is 15:00 in Berlin.
      "BEGIN:VEVENT\r\nUID:a1\r\nDTSTAMP:20241201T000000Z\r\nSUMMARY:Call with Bob\r\n"
      "DTSTART;TZID=America/New_York:20241205T090000\r\nDTEND;TZID=America/"
      "New_York:20241205T093000\r\n"
      "DESCRIPTION:Agenda:\\n- budget\\, plans\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a2\r\nDTSTAMP:20241201T000000Z\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:"
      "20241209\r\n"
      "DTEND;VALUE=DATE:20241212\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a3\r\nDTSTAMP:20241201T000000Z\r\nSUMMARY:Ann's birthday\r\n"
      "DTSTART;VALUE=DATE:19800214\r\nRRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:a4\r\nDTSTAMP:20241201T000000Z\r\nSUMMARY:Yoga\r\nDTSTART:"
      "20241202T180000Z\r\n"
      "DTEND:20241202T190000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
      "BEGIN:VJOURNAL\r\nUID:a5\r\nDTSTAMP:20241201T000000Z\r\nDTSTART;VALUE=DATE:20241206\r\n"
      "SUMMARY:Diary\r\nDESCRIPTION:A quiet day \xe2\x82\xac\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n";
  write_file(work_.file("in.ics"), file);
  testing::Result r = morvanda({"import-ics", "in.ics"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The euro sign in the diary entry is three bytes but one character. It does not stop the
  // import: it is reported on standard error and stored as a question mark.
  EXPECT_NE(r.err.find("1 character without a code page 437 form"), std::string::npos) << r.err;
  struct Case {
    const char* date;
    std::string out;
  } cases[] = {
      {"2024-12-05",
       "2024-12-05 Thursday\n  15:00-15:30 Call with Bob\n  Agenda:\n  - budget, plans\n"},
      {"2024-12-09", "2024-12-09 Monday\n  Trip\n  \n  19:00-20:00 Yoga\n"},
      {"2024-12-11", "2024-12-11 Wednesday\n  Trip\n"},
      {"2024-12-12", ""},
      {"2025-02-14", "2025-02-14 Friday\n  Ann's birthday (holiday)\n"},
      {"2024-12-16", "2024-12-16 Monday\n  19:00-20:00 Yoga\n"},
      {"2024-12-23", ""},
      {"2024-12-06", "2024-12-06 Friday\n  Diary\n  A quiet day ?\n"},
  };
  for (const Case& c : cases) {
    testing::Result s = morvanda({"show", c.date});
    EXPECT_EQ(s.out, c.out) << c.date;
  }
  // The same file again adds nothing.
  const std::string before = database();
  r = morvanda({"import-ics", "in.ics"});
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  EXPECT_EQ(database(), before);
  // A note that has text keeps it, the import below an empty line.
  write_file(work_.file("two.ics"),
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTAMP:"
             "20241201T000000Z\r\n"
             "DTSTART;VALUE=DATE:20241225\r\nSUMMARY:Church\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // The fixture already has a note and a holiday on this day, and the text comes in through
  // standard input this time.
  ASSERT_EQ(morvanda({"import-ics", "-"}, read_file(work_.file("two.ics"))).status, 0);
  EXPECT_EQ(morvanda({"show", "2024-12-25"}).out,
            "2024-12-25 Wednesday\n  Christmas Day (holiday)\n  Buy presents\n    for the kids\n  "
            "\n  Church\n");
}

TEST_F(IcalTest, BadInputIsRefusedAndChangesNothing) {
  // Ends inside an open VEVENT: each case adds its own properties and the END lines, except
  // "truncated", which leaves them out on purpose.
  const std::string good_head =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:c\r\n";
  std::string random(4096, '\0');
  // Looks random but is the same on every run. As 251 is prime and does not divide 7919, every
  // value from 0 to 250 turns up, zero included, so read_ics already stops at its NUL check.
  for (std::size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<char>((i * 7919 + 13) % 251);
  // error is a part of the message that must appear. Where only "in.ics:" is given, the test asks
  // just that the file is named and leaves the wording open.
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "no VCALENDAR"},
      {"random", random, "in.ics:"},
      {"truncated", good_head + "DTSTART;VALUE=DATE:20241201\r\nSUMMARY:cut", "in.ics:"},
      {"nul",
       good_head + "DTSTART;VALUE=DATE:20241201\r\nSUMMARY:a" + std::string(1, '\0') +
           "b\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "NUL byte"},
      {"impossible",
       good_head + "DTSTART;VALUE=DATE:20230230\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "no such day"},
      // libical drops what it cannot read: a rule or a time lost is no valid file; a line it
      // cannot read at all neither.
      {"bad rule",
       good_head +
           "DTSTART;VALUE=DATE:20241201\r\nRRULE:FREQ=SOMETIMES\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "RRULE"},
      {"empty start", good_head + "DTSTART:\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "DTSTART"},
      {"bad line",
       good_head + "DTSTART;VALUE=DATE:20241201\r\nhello world\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "hello world"},
      // Rules every second: more steps of libical's iterator than an import may take.
      {"endless rules",
       [&] {
         std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n";
         // One such rule is cut off at 200,000 steps without a refusal, as those cover less than
         // three days and reach no other limit. Five items use up the 1,000,000 steps of the
         // document, and the first step of the sixth is refused; eight leave some room.
         for (int i = 0; i < 8; ++i)
           s += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
                "\r\nDTSTART:20241201T000000Z\r\nRRULE:FREQ=SECONDLY\r\nSUMMARY:s\r\n"
                "END:VEVENT\r\n";
         return s + "END:VCALENDAR\r\n";
       }(),
       "more occurrences than can be worked out"},
      {"huge",
       good_head + "DTSTART;VALUE=DATE:20241201\r\nDESCRIPTION:" + std::string(20u << 20, 'x') +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
       "longer than 16 MB"},
  };
  // Taken once and compared after the last command, so it covers all the cases together but does
  // not tell which of them made a change.
  const std::string before = database();
  for (const Case& c : cases) {
    // Every case uses the same file name, so only this trace tells in a failure which one it was.
    SCOPED_TRACE(c.name);
    write_file(work_.file("in.ics"), c.bytes);
    testing::Result r = morvanda({"import-ics", "in.ics"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // The first line break must also be the last character: the message is exactly one line. An
    // empty text would pass this check too, since npos equals 0 - 1, but the check before it
    // already asks for some text.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  testing::Result r = morvanda({"import-ics", "missing.ics"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.ics: cannot be read"), std::string::npos) << r.err;
  // Failing to write the output counts as a refusal like bad input, with status 2 and the path in
  // the message.
  r = morvanda({"export-ics", "/nonexistent/dir/out.ics"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/nonexistent/dir/out.ics: cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(database(), before);
}

}  // namespace
}  // namespace mv::cli
