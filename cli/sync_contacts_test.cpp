// The phone list's side of a pass (--contacts) on a fixture: every row of the table for an
// entry, a card changed on both sides kept twice, foreign cards added, changed and deleted, and
// a second pass that writes nothing.
#include <gtest/gtest.h>

#include <optional>

#include "cli/sync_testutil.h"
#include "cli/uids.h"

namespace mv::cli {
namespace {

using testing::card_text;
using testing::PhoneFixture;
using testing::SyncFixture;

const PhoneFixture kJohn{"Smith, John", "1 Main Street", "Springfield", "IL", "555-1234"};
const PhoneFixture kJane{"Doe, Jane", "", "", "", "555-9876"};
const std::string kJohnLine = "Smith, John|1 Main Street|Springfield|IL|555-1234";
const std::string kJaneLine = "Doe, Jane||||555-9876";

std::string john_file() { return phone_uid("Smith, John") + ".vcf"; }

TEST(SyncContacts, AFirstPassWritesExportVcfsCardsAndASecondOneNothing) {
  SyncFixture f({}, {kJohn, kJane, kJane}, true);
  SyncResult r = f.pass();
  ASSERT_TRUE(r.log.problems.empty());
  const std::vector<std::string> cards = f.card_files();
  const std::string jane = phone_uid("Doe, Jane");
  EXPECT_EQ(cards, (std::vector<std::string>{jane + "-2.vcf", jane + ".vcf", john_file()}));
  // Each card is the card export-vcf writes for the entry.
  testing::Result ex = testing::run_morvanda({"--dir", f.db_dir(), "export-vcf", "-"});
  ASSERT_EQ(ex.status, 0) << ex.err;
  for (const std::string& c : cards) {
    const std::string text = testing::read_file(f.cfile(c));
    EXPECT_NE(ex.out.find(text), std::string::npos) << c;
  }
  const auto before = f.snapshot();
  r = f.pass();
  EXPECT_EQ(r.files_written + r.files_removed + r.entries_changed, 0);
  EXPECT_FALSE(r.state_written);
  EXPECT_EQ(f.snapshot(), before);
}

struct EntryRow {
  const char* name;
  std::optional<PhoneFixture> db;    // the entry changed to (name empty: deleted)
  std::optional<std::string> card;   // the card's new number ("": the file deleted)
  std::vector<std::string> entries;  // John's entries after the pass (Jane stays)
  std::vector<std::string> numbers;  // the numbers of the cards of the vdir after the pass
};

TEST(SyncContacts, EveryRowOfTheTableForAnEntry) {
  const PhoneFixture moved{"Smith, John", "2 Elm Road", "Springfield", "IL", "555-1234"};
  const std::string moved_line = "Smith, John|2 Elm Road|Springfield|IL|555-1234";
  const std::string phone_line = "Smith, John|1 Main Street|||555-0000";
  const EntryRow rows[] = {
      {"entry changed, card unchanged: the card is written",
       moved,
       std::nullopt,
       {moved_line},
       {"555-1234", "555-9876"}},
      {"entry unchanged, card changed: the entry takes the card",
       std::nullopt,
       "555-0000",
       {phone_line},
       {"555-0000", "555-9876"}},
      {"both changed: the entry stays and the card's version is a second entry",
       moved,
       "555-0000",
       {phone_line, moved_line},
       {"555-0000", "555-1234", "555-9876"}},
      {"entry deleted, card unchanged: the card is removed",
       PhoneFixture{},
       std::nullopt,
       {},
       {"555-9876"}},
      {"entry unchanged, card deleted: the entry is deleted", std::nullopt, "", {}, {"555-9876"}},
      {"entry deleted, card changed: the card's entry comes back",
       PhoneFixture{},
       "555-0000",
       {phone_line},
       {"555-0000", "555-9876"}},
      {"entry changed, card deleted: the card comes back",
       moved,
       "",
       {moved_line},
       {"555-1234", "555-9876"}},
  };
  for (const EntryRow& row : rows) {
    SCOPED_TRACE(row.name);
    SyncFixture f({}, {kJohn, kJane}, true);
    ASSERT_TRUE(f.pass().log.problems.empty());
    if (row.db) {
      f.remove_entries("Smith, John");
      if (!row.db->name.empty()) f.add_entry(*row.db);
    }
    if (row.card)
      f.put_card(john_file(), row.card->empty() ? ""
                                                : card_text(phone_uid("Smith, John"), "Smith, John",
                                                            "1 Main Street", *row.card));
    SyncResult r = f.pass();
    EXPECT_TRUE(r.log.problems.empty());
    std::vector<std::string> want = row.entries;
    want.insert(want.begin(), kJaneLine);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(f.entries(), want);
    std::vector<std::string> numbers;
    for (const std::string& c : f.card_files()) {
      const std::string t = testing::read_file(f.cfile(c));
      const std::size_t at = t.find("TEL");
      numbers.push_back(at == std::string::npos ? "" : t.substr(t.find(':', at) + 1, 8));
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, row.numbers);
    const auto before = f.snapshot();
    r = f.pass();
    EXPECT_EQ(r.files_written + r.files_removed + r.entries_changed, 0);
    EXPECT_EQ(f.snapshot(), before);
  }
}

TEST(SyncContacts, ForeignCardsAreImportedRememberedAndNeverWritten) {
  SyncFixture f({}, {kJohn}, true);
  ASSERT_TRUE(f.pass().log.problems.empty());
  const std::string bo = card_text("phone-1", "Bo Berg", "Hill 3", "555-7777");
  f.put_card("phone-1.vcf", bo);
  // A card of an entry the list has already adds nothing.
  f.put_card("phone-2.vcf", card_text("phone-2", "Smith, John", "", "555-1234"));
  SyncResult r = f.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(f.entries(), (std::vector<std::string>{"Bo Berg|Hill 3|||555-7777", kJohnLine}));
  EXPECT_EQ(r.files_written, 0);  // Bo's entry is no own item
  // Changed: the entry that stands is replaced; deleted: it goes. The file is never touched.
  f.put_card("phone-1.vcf", card_text("phone-1", "Bo Berg", "Hill 4", "555-7777"));
  r = f.pass();
  EXPECT_EQ(f.entries(), (std::vector<std::string>{"Bo Berg|Hill 4|||555-7777", kJohnLine}));
  EXPECT_EQ(testing::read_file(f.cfile("phone-1.vcf")),
            card_text("phone-1", "Bo Berg", "Hill 4", "555-7777"));
  f.put_card("phone-1.vcf", "");
  f.put_card("phone-2.vcf", "");
  r = f.pass();
  EXPECT_EQ(f.entries(), (std::vector<std::string>{kJohnLine}));
  // A card without a name passes its file over, said.
  f.put_card("bad.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nEND:VCARD\r\n");
  r = f.pass();
  ASSERT_EQ(r.log.problems.size(), 1u);
  EXPECT_NE(r.log.problems[0].find("bad.vcf"), std::string::npos);
  EXPECT_EQ(f.entries(), (std::vector<std::string>{kJohnLine}));
}

TEST(SyncContacts, AnEntryGoesThoughAnotherDiffersFromItsNameInLetterCaseAlone) {
  SyncFixture f({}, {{"bo", "", "", "", "1"}, {"Bo", "", "", "", "2"}}, true);
  ASSERT_TRUE(f.pass().log.problems.empty());
  f.put_card(phone_uid("Bo") + ".vcf", "");
  f.pass();
  EXPECT_EQ(f.entries(), (std::vector<std::string>{"bo||||1"}));
  const auto before = f.snapshot();
  f.pass();
  EXPECT_EQ(f.snapshot(), before);
}

TEST(SyncContacts, EveryCharacterWithoutACodePage437FormIsCounted) {
  SyncFixture f({}, {}, true);
  f.put_card("c.vcf", card_text("c", "Bo \xF0\x9F\x8E\x84", "Hill 3", "555"));
  EXPECT_EQ(f.pass().log.unmapped, 1u);
  EXPECT_EQ(f.entries(), (std::vector<std::string>{"Bo ?|Hill 3|||555"}));
}

TEST(SyncContacts, ACardFromAnotherMachineJoinsTheSameEntry) {
  // A second calendar synced with the same server finds John's card there already.
  SyncFixture f({}, {kJohn}, true);
  f.put_card(john_file(),
             card_text(phone_uid("Smith, John"), "Smith, John", "1 Main Street", "555-1234"));
  SyncFixture g({}, {}, true);
  g.put_card(john_file(), testing::read_file(f.cfile(john_file())));
  // Different text on the first side: the entry changed on both sides is kept twice.
  SyncResult r = f.pass();
  EXPECT_TRUE(r.log.problems.empty());
  EXPECT_EQ(f.entries().size(), 2u);
  r = g.pass();
  EXPECT_EQ(g.entries(), (std::vector<std::string>{"Smith, John|1 Main Street|||555-1234"}));
}

}  // namespace
}  // namespace mv::cli
