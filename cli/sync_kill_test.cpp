// A pass killed at each of its writes in turn (a child process ends itself with SIGKILL just
// before that write): the database checks clean, the next pass completes, and the calendar
// and the vdir end exactly as after a pass that was never stopped: no note, holiday or file
// lost or doubled. The pass does every kind of change at once, to notes, holidays and the
// phone list.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "cli/sync_note_blocks.h"
#include "cli/sync_testutil.h"
#include "cli/uids.h"
#include "db/isam/check.h"

namespace mv::cli {
namespace {

using testing::event_text;
using testing::Lines;
using testing::SyncFixture;
using testing::TestEvent;
namespace fs = std::filesystem;

struct Outcome {
  std::map<std::string, Lines> notes;
  std::vector<std::string> holidays;
  std::vector<std::string> entries;
  std::map<std::string, std::string> files;  // name -> description (own) or bytes (foreign)
  std::map<std::string, std::string> cards;  // name -> bytes
  bool operator==(const Outcome&) const = default;
};

Outcome outcome(const SyncFixture& f) {
  Outcome o{f.notes(), f.holidays(), f.entries(), {}, {}};
  for (const std::string& n : f.card_files()) o.cards[n] = testing::read_file(f.cfile(n));
  for (const std::string& n : f.files()) {
    std::string s, d;
    if (n.rfind("morvanda-", 0) == 0 && f.event_of(n, &s, &d))
      o.files[n] = s + "|" + d;
    else
      o.files[n] = testing::read_file(f.vfile(n));
  }
  return o;
}

std::vector<std::string> check_faults(const std::string& dir) {
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  const isamcheckresult r = isamcheck("morvanda");
  fs::current_path(old);
  return r.faults;
}

// The fixture after a first pass, then changed on both sides in every way a pass handles.
void prepare(const SyncFixture& f) {
  ASSERT_EQ(f.pass().log.problems, std::vector<std::string>{});
  f.put("old.ics", event_text({TestEvent{"old", "20241228", "Concert", "at 8"}}));
  f.put("gone.ics", event_text({TestEvent{"gone", "20241229", "Visit", ""}}));
  f.put_card("gone.vcf", testing::card_text("gone", "Gone, Al", "", "1"));
  ASSERT_TRUE(f.pass().log.problems.empty());
  auto own = [](const std::string& date, const std::string& text) {
    return event_text({TestEvent{"morvanda-note-" + date, date, text, text}});
  };
  f.set_note("20241201", {"changed here"});                               // file written
  f.put("morvanda-note-20241202.ics", own("20241202", "changed there"));  // note takes it
  f.set_note("20241203", {"here"});                                       // both: merged
  f.put("morvanda-note-20241203.ics", own("20241203", "there"));
  f.set_note("20241204", {});                 // file removed
  f.put("morvanda-note-20241205.ics", "");    // note deleted
  f.set_note("20241206", {"a new note"});     // new file
  f.set_fixed_holiday(7, 4, "July 4th", "");  // holiday file rewritten
  f.put("new.ics", event_text({TestEvent{"new", "20241201", "Lunch", "with Bo"}}));
  f.put("old.ics", event_text({TestEvent{"old", "20241228", "Concert", "at 9"}}));
  f.put("gone.ics", "");
  f.put("bday.ics", event_text({TestEvent{"bday", "19800312", "Anna", "", "FREQ=YEARLY"}}));
  // The phone list: an entry changed here, one there, one on both sides, one deleted here, a
  // foreign card added and one deleted.
  f.remove_entries("Ann");
  f.add_entry({"Ann", "", "", "", "222"});
  f.put_card(phone_uid("Bob") + ".vcf", testing::card_text(phone_uid("Bob"), "Bob", "", "333"));
  f.remove_entries("Cy");
  f.add_entry({"Cy", "here", "", "", "4"});
  f.put_card(phone_uid("Cy") + ".vcf", testing::card_text(phone_uid("Cy"), "Cy", "there", "4"));
  f.remove_entries("Di");
  f.put_card("new.vcf", testing::card_text("new", "New, Ed", "", "5"));
  f.put_card("gone.vcf", "");
}

TEST(SyncKill, APassKilledAtAnyWriteLosesNothingAndTheNextFinishesIt) {
  const std::map<std::string, Lines> notes{{"20241201", {"one"}},
                                           {"20241202", {"two"}},
                                           {"20241203", {"three"}},
                                           {"20241204", {"four"}},
                                           {"20241205", {"five"}}};
  const std::vector<testing::PhoneFixture> phones{{"Ann", "", "", "", "1"},
                                                  {"Bob", "", "", "", "3"},
                                                  {"Cy", "", "", "", "4"},
                                                  {"Di", "", "", "", "6"}};
  Outcome want;
  int writes = 0;
  {
    SyncFixture f(notes, phones, true);
    prepare(f);
    SyncResult r = f.pass([&](const std::string&) { ++writes; });
    ASSERT_TRUE(r.log.problems.empty());
    want = outcome(f);
  }
  ASSERT_GE(writes, 20);
  EXPECT_EQ(want.notes.at("20241203"), (Lines{"here", "", kChangedElsewhere, "there"}));
  EXPECT_EQ(want.notes.at("20241201"), (Lines{"changed here", "", "Lunch", "with Bo"}));
  EXPECT_EQ(want.notes.count("20241204") + want.notes.count("20241205"), 0u);
  EXPECT_EQ(want.entries, (std::vector<std::string>{"Ann||||222", "Bob||||333", "Cy|here|||4",
                                                    "Cy|there|||4", "New, Ed||||5"}));
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE("killed before write " + std::to_string(k));
    SyncFixture f(notes, phones, true);
    prepare(f);
    // A temporary of a pass killed in the middle of a file's write.
    testing::write_file(f.vfile(".morvanda-0123456789ab"), "half a file");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int n = 0;
      try {
        f.pass([&](const std::string&) {
          if (++n == k) raise(SIGKILL);
        });
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(check_faults(f.db_dir()), std::vector<std::string>{});
    const SyncResult r = f.pass();
    EXPECT_TRUE(r.log.problems.empty());
    EXPECT_EQ(outcome(f), want);
    EXPECT_FALSE(fs::exists(f.vfile(".morvanda-0123456789ab")));
    // And then all is in step.
    const auto before = f.snapshot();
    f.pass();
    EXPECT_EQ(f.snapshot(), before);
  }
}

}  // namespace
}  // namespace mv::cli
