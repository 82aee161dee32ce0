// The holiday dialogs driven by keys on a headless screen: each change reaches the grid, the
// table and the database.
#include "lists/holiday_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv {
namespace {

class HolidayDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "hdlgXXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    dir_ = t;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    cal::ProgramState& st = cal::state();
    st = cal::ProgramState{};
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    load_holiday_tables(db(), holiday_tables());
    cal::build_cell_table();
  }
  void TearDown() override {
    cal::ProgramState& st = cal::state();
    if (st.db) isamclose(db());
    st = cal::ProgramState{};
    holiday_tables().clear();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  ISAMDB* db() { return cal::database(cal::state()); }
  void show(int year, int month, int day) {
    cal::state().highlighted = cal::Date{year, month, day};
    cal::full_redraw();
  }
  void type(std::string_view s) {
    for (char c : s) hs.dev().push_key(bios_code_for_char(static_cast<std::uint8_t>(c)));
  }
  void key(int k) { hs.dev().push_key(k); }
  // The two name lines of the cell of day d of the shown month (first weekday w of the 1st).
  std::string cell_names(int d) {
    const cal::CellPos& p = cal::cell_table()[cal::cell_of_day(d)];
    // Window column c is screen column c + 1; names start at column c - 1.
    return screen().text(p.row, p.col, 10) + "|" + screen().text(p.row + 1, p.col, 10);
  }
  int records(const char* sw) {
    int n = 0;
    ISAMIDX* phys = isamgetindex(db(), "Physical Index");
    for (int r = isamfirst(db(), phys); r == ISAM_OK; r = isamnext(db(), phys)) {
      cal::CalendarRecord rec;
      if (cal::read_current(db(), phys, rec) == ISAM_OK && rec.sw == sw) ++n;
    }
    return n;
  }

  HeadlessScope hs;
  std::filesystem::path dir_, old_;
};

TEST_F(HolidayDialogTest, FixedAddRenameRemove) {
  show(2026, 3, 1);
  // Add 03/17.
  type("0317");
  key(key::Enter);
  type("St Patrick");
  key(key::Enter);
  type("Day");
  key(key::Enter);
  fixed_holiday_dialog();
  ASSERT_NE(holiday_tables().find_fixed(3, 17), nullptr);
  EXPECT_EQ(cell_names(17), "St Patrick|Day       ");
  EXPECT_EQ(records("F"), 4);

  // Rename it: one entry, one record.
  type("0317");
  key(key::Enter);
  type("Paddy");
  key(key::Enter);
  type("Feast");
  key(key::Enter);
  fixed_holiday_dialog();
  EXPECT_EQ(cell_names(17), "Paddy     |Feast     ");
  EXPECT_EQ(holiday_tables().fixed().size(), 4u);
  EXPECT_EQ(records("F"), 4);

  // Remove it with both name lines blank.
  type("0317");
  key(key::Enter);
  key(key::Enter);
  key(key::Enter);
  fixed_holiday_dialog();
  EXPECT_EQ(holiday_tables().find_fixed(3, 17), nullptr);
  EXPECT_EQ(cell_names(17), "          |          ");
  EXPECT_EQ(records("F"), 3);
  EXPECT_EQ(hs.dev().pending(), 0u);
}

TEST_F(HolidayDialogTest, FixedRefusesABadDateAndAsksAgain) {
  show(2026, 3, 1);
  type("1340");  // month 13
  key(key::Enter);
  type("Bad");
  key(key::Enter);
  key(key::Enter);
  key(key::Space);  // the message's key
  // The form comes back with what was typed: a day out of range is refused too.
  key(key::Home);
  type("0230");
  key(key::Enter);
  key(key::Enter);
  key(key::Enter);
  key(key::Space);
  EXPECT_EQ(holiday_tables().fixed().size(), 3u);
  // Corrected, the name typed first is kept.
  key(key::Home);
  type("0401");
  key(key::Enter);
  key(key::Enter);
  key(key::Enter);
  fixed_holiday_dialog();
  ASSERT_NE(holiday_tables().find_fixed(4, 1), nullptr);
  EXPECT_EQ(holiday_tables().find_fixed(4, 1)->first, "Bad       ");
  EXPECT_EQ(records("F"), 4);
  EXPECT_EQ(hs.dev().pending(), 0u);
}

TEST_F(HolidayDialogTest, FixedEscStoresNothing) {
  show(2026, 7, 1);
  type("0704");
  key(key::Esc);
  fixed_holiday_dialog();
  EXPECT_EQ(cell_names(4), "Independce|Day       ");
  EXPECT_EQ(records("F"), 3);
}

// F1 while a dialog waits keeps a copy of the screen.
struct ScreenShots {
  std::vector<std::vector<Cell>> shots;
  ScreenShots() {
    kit::set_hot_key(key::F1, [this] { shots.push_back(screen().save()); });
  }
  ~ScreenShots() { kit::set_hot_key(key::F1, {}); }
  std::string text(std::size_t shot, int row, int col, int n) const {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(shots.at(shot)[row * 80 + col + i].ch));
    return t;
  }
  std::uint8_t ch(std::size_t shot, int row, int col) const { return shots.at(shot)[row * 80 + col].ch; }
};

// Runs first: the dialog's choices are kept from one use to the next.
TEST_F(HolidayDialogTest, VariableAcceptWithoutChoicesSaysWhatIsMissing) {
  ScreenShots ss;
  key(bios_code_for_char('A'));  // Accept at once
  key(key::F1);
  key(key::Space);  // the message
  key(key::Enter);  // the bar went back to " Day of week"
  key(bios_code_for_char('M'));
  key(bios_code_for_char('A'));  // Accept with the weekday only
  key(key::F1);
  key(key::Space);
  key(key::Esc);  // the bar on " which One": Esc leaves
  variable_holiday_dialog();
  ASSERT_EQ(ss.shots.size(), 2u);
  const std::string all = "Choose the day of the week, which one and the month. Press any key...";
  // The message window is centred, the text one column inside its double frame.
  auto at = [](const std::string& m) { return (80 - int(m.size()) - 4) / 2 + 2; };
  EXPECT_EQ(ss.text(0, 12, at(all), int(all.size())), all);
  EXPECT_EQ(ss.ch(0, 11, at(all) - 2), 0xC9);
  const std::string two = "Choose which one and the month. Press any key...";
  EXPECT_EQ(ss.text(1, 12, at(two), int(two.size())), two);
  EXPECT_EQ(holiday_tables().variable().size(), 3u);
  EXPECT_EQ(records("V"), 3);
  EXPECT_EQ(hs.dev().pending(), 0u);
}

TEST_F(HolidayDialogTest, VariableEscInTheWeekdayMenuStoresNothing) {
  ScreenShots ss;
  key(key::Enter);  // Day of week
  key(key::F1);
  key(key::Esc);
  variable_holiday_dialog();
  EXPECT_EQ(records("V"), 3);
  EXPECT_EQ(hs.dev().pending(), 0u);
  // Frames as the dialog gives their border types: the phrase window double (type 1), the
  // dialog's menu and the weekday menu single (type 0), their items inside the frame.
  ASSERT_EQ(ss.shots.size(), 1u);
  EXPECT_EQ(ss.ch(0, 18, 22), 0xC9);
  EXPECT_EQ(ss.ch(0, 20, 57), 0xBC);
  EXPECT_EQ(ss.ch(0, 10, 32), 0xDA);
  EXPECT_EQ(ss.ch(0, 16, 47), 0xD9);
  EXPECT_EQ(ss.text(0, 11, 33, 12), " Day of week");
  EXPECT_EQ(ss.text(0, 15, 33, 7), " Accept");
  EXPECT_EQ(ss.ch(0, 6, 23), 0xDA);
  EXPECT_EQ(ss.ch(0, 8, 57), 0xD9);
  EXPECT_EQ(ss.text(0, 7, 24, 33), "Sun  Mon  Tue  Wed  tHu  Fri  sAt");
}

TEST_F(HolidayDialogTest, VariableSecondSundayOfMay) {
  show(2024, 5, 1);
  key(key::Enter);
  key(bios_code_for_char('S'));  // Sun; the bar moves on to " which One"
  key(key::Enter);
  key(bios_code_for_char('2'));
  key(key::Enter);
  key(bios_code_for_char('Y'));  // maY
  key(key::Enter);
  type("Mothers");
  key(key::Enter);
  type("Day");
  key(key::Enter);
  key(key::Enter);  // Accept
  variable_holiday_dialog();
  EXPECT_EQ(hs.dev().pending(), 0u);
  ASSERT_NE(holiday_tables().find_variable(5, 0, 1), nullptr);
  EXPECT_EQ(cell_names(12), "Mothers   |Day       ");  // 12 May 2024
  EXPECT_EQ(records("V"), 4);
  show(2023, 5, 1);
  EXPECT_EQ(cell_names(14), "Mothers   |Day       ");  // 14 May 2023

  // Renamed through the same rule (the choices are kept): one record.
  key(bios_code_for_char('N'));
  key(key::Home);
  type("Mum's     ");
  key(key::Enter);
  key(key::Enter);
  key(key::Enter);  // the bar moved to Accept
  variable_holiday_dialog();
  EXPECT_EQ(cell_names(14), "Mum's     |Day       ");
  EXPECT_EQ(records("V"), 4);
  EXPECT_EQ(holiday_tables().variable().size(), 4u);
}

// "Last" in the occurrence menu: the last Friday of October, stored as occurrence 5.
TEST_F(HolidayDialogTest, VariableLastFridayOfOctober) {
  ScreenShots ss;
  show(2026, 10, 1);
  key(key::Enter);
  key(bios_code_for_char('F'));  // Fri
  key(key::Enter);
  key(key::F1);
  key(bios_code_for_char('l'));  // Last
  key(key::Enter);
  key(bios_code_for_char('O'));  // Oct
  key(key::Enter);
  type("LastFriday");
  key(key::Enter);
  type("October   ");
  key(key::Enter);
  key(key::F1);
  key(key::Enter);  // Accept
  variable_holiday_dialog();
  EXPECT_EQ(hs.dev().pending(), 0u);
  ASSERT_EQ(ss.shots.size(), 2u);
  EXPECT_EQ(ss.ch(0, 6, 27), 0xDA);
  EXPECT_EQ(ss.ch(0, 8, 52), 0xD9);
  EXPECT_EQ(ss.text(0, 7, 28, 24), "1st  2nd  3rd  4th  Last");
  EXPECT_EQ(ss.text(1, 19, 23, 31), "Last      Friday    in  October");
  ASSERT_NE(holiday_tables().find_variable(10, 5, kLastOccurrence), nullptr);
  EXPECT_EQ(records("V"), 4);
  EXPECT_EQ(cell_names(30), "LastFriday|October   ");  // Fridays 2, 9, 16, 23, 30
  EXPECT_EQ(cell_names(23), "          |          ");
  show(2027, 10, 1);
  EXPECT_EQ(cell_names(29), "LastFriday|October   ");  // Fridays 1, 8, 15, 22, 29
}

}  // namespace
}  // namespace mv
