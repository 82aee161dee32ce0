// The phone list driven by keys on a headless screen against a real database: what each key
// shows, what reaches the records, and that a refused store or delete loses nothing.
#include "lists/phone_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/program_state.h"
#include "lists/phone_entry.h"
#include "platform/fault_file.h"
#include "platform/headless.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv {
namespace {

constexpr int kGreyPlus = 0x4E2B;
constexpr int kGreyMinus = 0x4A2D;

// Before each scripted event is taken: the card's name and telephone fields as shown, and the
// text of the screen's rows 14 and 15 (the question and search windows).
class CardDevice : public HeadlessDevice {
 public:
  struct Shot {
    std::string name, phone, dialog;
  };
  std::optional<InputEvent> wait_event(int timeout_ms) override {
    if (pending() != last_) {
      last_ = pending();
      shots.push_back({kit_trim(screen().text(12, 27, 30)), kit_trim(screen().text(16, 27, 22)),
                       screen().text(14, 23, 31) + "|" + screen().text(15, 23, 31)});
      if (before_shot) before_shot(shots.size() - 1);
    }
    return HeadlessDevice::wait_event(timeout_ms);
  }
  static std::string kit_trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void reset() {
    shots.clear();
    last_ = static_cast<std::size_t>(-1);
  }
  std::vector<Shot> shots;
  std::function<void(std::size_t)> before_shot;  // called with the index of the shot taken

 private:
  std::size_t last_ = static_cast<std::size_t>(-1);
};

class PhoneListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cal::ProgramState& st = cal::state();
    st = cal::ProgramState{};
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    set_device(&dev);
  }
  void TearDown() override {
    set_device(nullptr);
    cal::testing::close_database(cal::state());
    cal::state() = cal::ProgramState{};
  }
  static ISAMDB* db() { return cal::database(cal::state()); }
  void type(std::string_view s) {
    for (char c : s) dev.push_key(bios_code_for_char(static_cast<std::uint8_t>(c)));
  }
  void keys(std::initializer_list<int> k) { dev.push_keys(k); }
  // Name, then Enter through the three address lines to the telephone field, the number and
  // Enter: a whole entry stored.
  void entry(std::string_view name, std::string_view phone = "") {
    type(name);
    keys({key::Enter, key::Enter, key::Enter, key::Enter});
    type(phone);
    keys({key::Enter});
  }
  void add(std::string_view name, std::string_view addr = "", std::string_view phone = "") {
    PhoneEntry e{std::string(name), {std::string(addr), "", ""}, std::string(phone)};
    ASSERT_EQ(cal::add_record(db(), nullptr, phone_record(e)), 1);
  }
  void run() {
    keys({key::Esc});
    phone_list();
    EXPECT_EQ(dev.pending(), 0u) << "the list ended before its keys were used up";
  }
  static std::string kit_trim(std::string s) { return CardDevice::kit_trim(std::move(s)); }
  std::vector<cal::CalendarRecord> phones() {
    std::vector<cal::CalendarRecord> out;
    for (const auto& r : cal::testing::all_records(db()))
      if (r.sw == "P") out.push_back(r);
    return out;
  }
  // The names shown before each event, from the first one on.
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (const auto& s : dev.shots) v.push_back(s.name);
    return v;
  }

  cal::testing::TempCwd cwd;
  CardDevice dev;
};

TEST_F(PhoneListTest, EmptyListOpensEmptyAndEnterStoresTheFirstEntry) {
  entry("Ann Smith", "555-1234");
  run();
  ASSERT_FALSE(dev.shots.empty());
  EXPECT_EQ(dev.shots[0].name, "");
  EXPECT_EQ(screen().text(12, 27, 9), "         ") << "the card is closed again";
  const auto p = phones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].short_note, "Ann Smith" + std::string(21, ' '));
  EXPECT_EQ(parse_phone_note(p[0].note).phone, "555-1234" + std::string(12, ' '));
  EXPECT_EQ(p[0].date, "");
  EXPECT_EQ(p[0].time, "");

  // Reopened, it shows the entry.
  dev.reset();
  run();
  EXPECT_EQ(dev.shots[0].name, "Ann Smith");
  EXPECT_EQ(dev.shots[0].phone, "555-1234");
}

TEST_F(PhoneListTest, PagingInNameOrderShowsEntriesThatDifferOnlyInCase) {
  add("Baker");
  add("adams", "first");
  add("Clark");
  add("Adams", "second");
  // PgUp on the first entry stays there; PgDn past the last shows empty forms (the variable
  // holidays follow in the index); PgUp from there is no phone entry: the first one.
  keys({key::PgUp, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgUp, key::CtrlHome,
        key::CtrlEnd});
  run();
  EXPECT_EQ(names(), (std::vector<std::string>{"adams", "adams", "Adams", "Baker", "Clark", "", "",
                                               "adams", "adams", "Clark"}));
}

TEST_F(PhoneListTest, StoreChangesOnlyTheShownOfTwoCaseOnlyTwins) {
  add("adams", "first");
  add("Adams", "second");
  keys({key::PgDn, key::Down});  // the second twin, its first address line
  keys({key::CtrlBackspace});
  type("changed");
  keys({key::CtrlEnter});
  run();
  const auto p = phones();
  ASSERT_EQ(p.size(), 2u);
  std::vector<std::string> seen;
  for (const auto& r : p) {
    const PhoneEntry e = parse_phone_note(r.note);
    seen.push_back(dev.kit_trim(e.name) + ":" + dev.kit_trim(e.address[0]));
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Adams:changed", "adams:first"}));
}

TEST_F(PhoneListTest, SearchShowsTheFirstNameNotSmaller) {
  add("Baker");
  add("Barnes");
  add("Clark");
  keys({key::AltS});
  type("bar");
  keys({key::Enter, 0x2106});  // Ctrl+F
  type("Bz");
  keys({key::Enter, key::AltS});
  type("Zz");
  keys({key::Esc, 0x1F13});  // Esc keeps the entry; Ctrl+S past every name
  type("zz");
  keys({key::Enter});
  run();
  const auto& s = dev.shots;
  EXPECT_NE(s[1].dialog.find("Please enter search name:"), std::string::npos) << s[1].dialog;
  EXPECT_EQ(s[5].name, "Barnes");
  EXPECT_EQ(s[9].name, "Clark");
  EXPECT_EQ(s[13].name, "Clark") << "Esc in the search shows the entry again";
  EXPECT_EQ(s.back().name, "") << "no name at or after zz: an empty form";
}

TEST_F(PhoneListTest, NewEntryAfterTheLastChangesNoOtherRecord) {
  add("Baker", "x", "1");
  add("Clark", "y", "2");
  const auto before = cal::testing::all_records(db());
  keys({key::CtrlEnd, key::PgDn});
  entry("Young", "1234567890123456789012");
  run();
  EXPECT_EQ(dev.shots[2].name, "") << "PgDn on the last entry shows an empty form";
  const auto after = cal::testing::all_records(db());
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const auto& r : before)
    EXPECT_NE(std::find(after.begin(), after.end(), r), after.end()) << r.short_note;
  const auto p = phones();
  const auto young = std::find_if(
      p.begin(), p.end(), [](const auto& r) { return r.short_note.rfind("Young", 0) == 0; });
  ASSERT_NE(young, p.end());
  EXPECT_EQ(young->note.substr(124), "12345678901234567890");
}

TEST_F(PhoneListTest, GreyPlusGivesAnEmptyFormAndEnterThereAdds) {
  add("Baker");
  keys({kGreyPlus});
  entry("Adams");
  run();
  EXPECT_EQ(dev.shots[0].name, "Baker");
  EXPECT_EQ(dev.shots[1].name, "");
  EXPECT_EQ(phones().size(), 2u);
}

TEST_F(PhoneListTest, DeleteAsksUntilYOrNAndLeavesTheHolidaysAlone) {
  add("Baker");
  add("Clark");
  const auto holidays_before = cal::testing::count_by_switch(db());
  const auto all_before = cal::testing::all_records(db());
  // Grey - on an empty form does nothing; then on Clark: x and Esc ask again, N keeps it;
  // then Y deletes it.
  keys({kGreyPlus, kGreyMinus, key::CtrlEnd, kGreyMinus, 'x', key::Enter, key::Esc, key::Enter, 'n',
        key::Enter, key::CtrlEnd, kGreyMinus, 'y', key::Enter});
  run();
  const auto& s = dev.shots;
  EXPECT_EQ(s[2].dialog.find("Delete this entry?"), std::string::npos) << "no question";
  EXPECT_NE(s[4].dialog.find("Delete this entry? (Y or N)"), std::string::npos) << s[4].dialog;
  EXPECT_NE(s[8].dialog.find("Delete this entry?"), std::string::npos) << "Esc asks again";
  EXPECT_EQ(s[10].name, "Clark") << "after N: the entry stays";
  EXPECT_EQ(s.back().name, "Baker") << "after Y: the first entry";
  const auto p = phones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].short_note.substr(0, 5), "Baker");
  auto counts = cal::testing::count_by_switch(db());
  EXPECT_EQ(counts["F"], holidays_before.at("F"));
  EXPECT_EQ(counts["V"], holidays_before.at("V"));
  for (const auto& r : all_before)
    if (r.sw == "F" || r.sw == "V") {
      const auto after = cal::testing::all_records(db());
      EXPECT_NE(std::find(after.begin(), after.end(), r), after.end());
    }
}

// Neither an empty form nor one with only an address and a number is stored: the bell rings,
// the form keeps what was typed with the cursor back on the name, and a name typed then stores
// the whole entry.
TEST_F(PhoneListTest, AnEntryWithoutANameIsRefusedWithTheBell) {
  keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter, key::CtrlEnter});
  keys({key::Enter});
  type("Main Street");
  keys({key::Enter, key::Enter, key::Enter});
  type("555");
  keys({key::Enter});
  type("  ");  // blanks are no name
  keys({key::CtrlEnter});
  type("Adams");
  keys({key::CtrlEnter});
  run();
  EXPECT_GE(dev.bells(), 3);
  const auto p = phones();
  ASSERT_EQ(p.size(), 1u);
  const PhoneEntry e = parse_phone_note(p[0].note);
  EXPECT_EQ(kit_trim(e.name), "Adams");
  EXPECT_EQ(kit_trim(e.address[0]), "Main Street");
  EXPECT_EQ(kit_trim(e.phone), "555");
}

// Ctrl+W, Ctrl+N and Ctrl+D act as Ctrl+Enter, Grey + and Grey -, which many terminals
// cannot send.
TEST_F(PhoneListTest, EveryTerminalHasAKeyForStoreNewAndDelete) {
  constexpr int kCtrlW = 0x1117, kCtrlN = 0x310E, kCtrlD = 0x2004;
  add("Baker");
  add("Clark");
  keys({kCtrlN});  // an empty form
  type("Adams");
  keys({kCtrlW});                                 // stored from the name field
  keys({key::CtrlEnd, kCtrlD, 'y', key::Enter});  // Clark deleted
  run();
  EXPECT_EQ(dev.shots[0].name, "Baker");
  EXPECT_EQ(dev.shots[1].name, "");
  std::vector<std::string> left;
  for (const auto& r : phones()) left.push_back(kit_trim(r.short_note));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Adams", "Baker"}));
  EXPECT_EQ(dev.bells(), 0);
}

TEST_F(PhoneListTest, SeparatorAndZeroBytesAreRefusedByTheForm) {
  type("Ab");
  keys({0x00FF, 0x0300});  // a pasted FFh (code page 437 for U+00A0) and Ctrl+@ (NUL)
  type("c");
  keys({key::Enter, key::Enter, key::Enter, key::Enter});
  type("12");
  keys({0x00FF, key::Enter});
  run();
  const auto p = phones();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].short_note.substr(0, 4), "Abc ");
  EXPECT_EQ(std::count(p[0].note.begin(), p[0].note.end(), '\xFF'), 4);
  EXPECT_EQ(p[0].note.size(), 144u);
  EXPECT_GE(dev.bells(), 2);
}

TEST_F(PhoneListTest, NotesWrittenAfterwardsKeepTheirFieldValues) {
  add("Baker");
  keys({key::AltS});
  type("B");
  keys({key::Enter});
  entry("Clark");
  run();
  ASSERT_EQ(cal::write_note(db(), "20261224", "text"), 1);
  ISAMIDX* idx = isamgetindex(db(), cal::kDateIndex);
  ASSERT_TRUE(cal::find_by_date(db(), idx, "N", "20261224"));
  cal::CalendarRecord rec;
  ASSERT_EQ(cal::read_current(db(), idx, rec), 1);
  EXPECT_EQ(rec.time, "hhmmss");
  EXPECT_EQ(rec.short_note, std::string(77, ' '));
}

// The database's files opened again through a layer that fails every transfer while armed.
class PhoneListFaults : public PhoneListTest {
 protected:
  void SetUp() override {
    PhoneListTest::SetUp();
    isamclose(db());
    over_ = std::make_unique<FileSystemOverride>(faults_);
    cal::state().db = isamopen(cal::kDatabaseName);
    ASSERT_NE(cal::state().db, nullptr);
  }
  void TearDown() override {
    faults_.clear_faults();
    cal::testing::close_database(cal::state());
    over_.reset();
    PhoneListTest::TearDown();
  }
  // Fails every transfer from the shot `from` on until a shot shows msg on row 12 (the
  // message window), then lets them succeed again.
  void fail_until_message(std::size_t from, const std::string& msg) {
    dev.before_shot = [this, from, msg](std::size_t i) {
      if (i == from) {
        faults_.reset_count();
        faults_.fail_at(1, true);
      }
      const std::string row = screen().text(11, 25, 30);
      if (i > from && message.empty() && row.find(msg) != std::string::npos) {
        message = row;
        faults_.clear_faults();
      }
    };
  }
  FaultFileSystem faults_{posix_file_system()};
  std::unique_ptr<FileSystemOverride> over_;
  std::string message;
};

TEST_F(PhoneListFaults, AStoreThatFailsKeepsTheTypedEntryAndEnterTriesAgain) {
  entry("Ann Smith", "555");  // its last Enter fails
  const std::size_t store = dev.pending() - 1;
  fail_until_message(store, "Entry not stored");
  keys({' '});                                                         // the message's key
  keys({key::Enter, key::Enter, key::Enter, key::Enter, key::Enter});  // the form as it was
  run();
  EXPECT_NE(message.find("Entry not stored: Error"), std::string::npos) << message;
  ASSERT_GT(dev.shots.size(), store + 2);
  EXPECT_EQ(dev.shots[store + 2].name, "Ann Smith") << "the typed entry is still in the form";
  EXPECT_EQ(dev.shots[store + 2].phone, "555");
  isamclose(db());
  cal::state().db = isamopen(cal::kDatabaseName);
  const auto p = phones();
  ASSERT_EQ(p.size(), 1u) << "stored once";
  EXPECT_EQ(p[0].short_note.substr(0, 9), "Ann Smith");
}

TEST_F(PhoneListFaults, ADeleteThatFailsKeepsTheEntryAndCanBeTriedAgain) {
  add("Baker");
  ASSERT_EQ(isamflush(db()), 1);
  keys({kGreyMinus, 'y', key::Enter});  // the delete fails
  fail_until_message(2, "Entry not deleted");
  keys({' ', kGreyMinus, 'y', key::Enter});
  run();
  EXPECT_NE(message.find("Entry not deleted: Error"), std::string::npos) << message;
  EXPECT_EQ(dev.shots[4].name, "Baker");
  isamclose(db());
  cal::state().db = isamopen(cal::kDatabaseName);
  EXPECT_TRUE(phones().empty());
}

}  // namespace
}  // namespace mv
