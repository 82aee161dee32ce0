/*
 * Runs the holiday changes against a database created anew for each test, and checks the returned
 * result, the table in memory and the stored records against each other. After a restart the table
 * can only hold what came from the database. The set functions count occurrence and weekday from
 * 1, while table entries and the find functions count from 0, so the same holiday appears with
 * different numbers. The expected counts start from the three fixed and three variable holidays of
 * a new database.
 */
#include "calendar/holiday_store.h"

#include <gtest/gtest.h>

#include <map>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "platform/headless.h"

namespace mv {
namespace {

using cal::ProgramState;
using cal::testing::TempCwd;

// Walks the records through the physical index rather than the phone index, so the counts do not
// depend on the index the code under test uses. A Switch with no records is absent from the map,
// and count() then reads it as 0.
std::map<std::string, int> count_by_switch(ISAMDB* db) {
  std::map<std::string, int> m;
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  for (int r = isamfirst(db, phys); r == ISAM_OK; r = isamnext(db, phys)) {
    cal::CalendarRecord rec;
    if (cal::read_current(db, phys, rec) != ISAM_OK) break;
    ++m[rec.sw];
  }
  return m;
}

void close_database(ProgramState& st) {
  if (st.db != nullptr) isamclose(cal::database(st));
  // Cleared so that a second call, such as TearDown after a failed reopening, does not close the
  // handle again.
  st.db = nullptr;
}

class HolidayStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cal::create_database(st);
    ASSERT_NE(st.db, nullptr);
    load_holiday_tables(db(), tables);
  }
  void TearDown() override { close_database(st); }
  ISAMDB* db() { return cal::database(st); }
  // Closes and opens the database and loads the tables afresh, as a restart does.
  void restart() {
    close_database(st);
    st.db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st.db, nullptr);
    load_holiday_tables(db(), tables);
  }
  int count(const char* sw) { return count_by_switch(db())[sw]; }

  // Members are destroyed in reverse order and after TearDown, so the database is closed while cwd
  // still exists.
  TempCwd cwd;
  HeadlessScope hs;
  ProgramState st;
  HolidayTables tables;
};

// The variable defaults are added as November, May, September; finding them as May, September,
// November shows that the order comes from the index.
TEST_F(HolidayStoreTest, TheDefaultsLoadInKeyOrder) {
  ASSERT_EQ(tables.fixed().size(), 3u);
  ASSERT_EQ(tables.variable().size(), 3u);
  EXPECT_EQ(tables.fixed()[0].month, 1);
  EXPECT_EQ(tables.fixed()[1].month, 7);
  EXPECT_EQ(tables.fixed()[1].first, "Independce");
  EXPECT_EQ(tables.fixed()[2].day, 25);
  // By month, occurrence, weekday: May, September, November.
  EXPECT_EQ(tables.variable()[0].month, 5);
  EXPECT_EQ(tables.variable()[0].occurrence, kLastOccurrence);  // Memorial Day, last Monday
  EXPECT_EQ(tables.variable()[0].weekday, 1);
  EXPECT_EQ(tables.variable()[2].month, 11);
  // Thanksgiving's bytes 11, 4, 5 load as occurrence 3 and weekday 4, each one lower.
  EXPECT_EQ(tables.variable()[2].occurrence, 3);
  EXPECT_EQ(tables.variable()[2].weekday, 4);
  EXPECT_EQ(tables.variable()[2].second, "giving    ");
}

TEST_F(HolidayStoreTest, RenameReplacesTheRecordAndTheEntry) {
  EXPECT_EQ(set_fixed_holiday(db(), tables, 12, 25, "Xmas", "Feast"), HolidayChange::renamed);
  EXPECT_EQ(tables.fixed().size(), 3u);
  EXPECT_EQ(tables.find_fixed(12, 25)->first, "Xmas      ");
  // Still 3: the old record was deleted, not left beside the new one.
  EXPECT_EQ(count("F"), 3);
  restart();
  ASSERT_EQ(tables.fixed().size(), 3u);
  EXPECT_EQ(tables.find_fixed(12, 25)->first, "Xmas      ");
  EXPECT_EQ(tables.find_fixed(12, 25)->second, "Feast     ");
}

TEST_F(HolidayStoreTest, BlankNamesRemoveTheHoliday) {
  // An empty line and a line of spaces are both blank.
  EXPECT_EQ(set_fixed_holiday(db(), tables, 7, 4, "", "          "), HolidayChange::removed);
  EXPECT_EQ(tables.find_fixed(7, 4), nullptr);
  EXPECT_EQ(set_fixed_holiday(db(), tables, 7, 4, "", ""), HolidayChange::nothing);
  EXPECT_EQ(set_variable_holiday(db(), tables, 11, 4, 5, " ", " "), HolidayChange::removed);
  restart();
  EXPECT_EQ(tables.find_fixed(7, 4), nullptr);
  // The holiday removed above as occurrence 4, weekday 5 is looked up here as weekday 4,
  // occurrence 3.
  EXPECT_EQ(tables.find_variable(11, 4, 3), nullptr);
  EXPECT_EQ(count("F"), 2);
  EXPECT_EQ(count("V"), 2);
}

TEST_F(HolidayStoreTest, TablesWithNoHolidayAndNoPhoneEntryLoadEmpty) {
  // Loops over a copy, because each removal erases from the vector that tables.fixed() refers to
  // and would invalidate the iterators.
  for (const FixedHoliday& h : std::vector<FixedHoliday>(tables.fixed()))
    ASSERT_EQ(set_fixed_holiday(db(), tables, h.month, h.day, "", ""), HolidayChange::removed);
  for (const VariableHoliday& h : std::vector<VariableHoliday>(tables.variable()))
    ASSERT_EQ(set_variable_holiday(db(), tables, h.month, h.occurrence + 1, h.weekday + 1, "", ""),
              HolidayChange::removed);
  restart();
  // Finding no holiday at all is a successful load, not a failed read.
  EXPECT_EQ(load_holiday_tables(db(), tables), 1);
  EXPECT_TRUE(tables.fixed().empty());
  EXPECT_TRUE(tables.variable().empty());
}

TEST_F(HolidayStoreTest, AddedHolidaysComeBackAfterARestart) {
  EXPECT_EQ(set_fixed_holiday(db(), tables, 2, 14, "Valentine", ""), HolidayChange::added);
  EXPECT_EQ(set_variable_holiday(db(), tables, 5, 2, 1, "Mothers", "Day"), HolidayChange::added);
  restart();
  ASSERT_NE(tables.find_fixed(2, 14), nullptr);
  // Nine letters, filled up to the ten of a name field.
  EXPECT_EQ(tables.find_fixed(2, 14)->first, "Valentine ");
  // Second Sunday of May.
  ASSERT_NE(tables.find_variable(5, 0, 1), nullptr);
  EXPECT_EQ(tables.find_variable(5, 0, 1)->second, "Day       ");
}

// The last weekday of a month is the occurrence byte 5: a new database's Memorial Day (May,
// last, Monday) and one added by the dialog, in record and table alike.
TEST_F(HolidayStoreTest, TheLastWeekdayIsStoredAsOccurrenceFive) {
  // The last Friday of October: occurrence 5 and weekday 6 here, occurrence 4 and weekday 5 in the
  // table.
  EXPECT_EQ(set_variable_holiday(db(), tables, 10, 5, 6, "Last", "Friday"), HolidayChange::added);
  restart();
  ASSERT_NE(tables.find_variable(10, 5, kLastOccurrence), nullptr);
  EXPECT_EQ(tables.find_variable(10, 5, kLastOccurrence)->first, "Last      ");
  ISAMIDX* idx = isamgetindex(db(), cal::kPhoneIndex);
  for (const char* key : {"\x05\x05\x02", "\x0A\x05\x06"}) {
    const char* k[3] = {"V", key, nullptr};
    ASSERT_EQ(isamfind(db(), idx, k), ISAM_EXACT) << int(key[0]);
    cal::CalendarRecord rec;
    ASSERT_EQ(cal::read_current(db(), idx, rec), ISAM_OK);
    // The Note must start with the same three bytes as the key, since loading takes the values
    // from the Note.
    EXPECT_EQ(rec.note.substr(0, 3), key);
  }
  EXPECT_EQ(count("V"), 4);
}

TEST_F(HolidayStoreTest, OutOfRangeAndUnchosenValuesAreRefused) {
  struct F {
    int m, d;
  };
  // The edges of each range: 29 is the highest day for February, so 2/30 is refused, and June
  // stops at 30.
  for (F f : {F{0, 1}, F{13, 1}, F{1, 0}, F{1, 32}, F{2, 30}, F{6, 31}})
    EXPECT_EQ(set_fixed_holiday(db(), tables, f.m, f.d, "X", "Y"), HolidayChange::bad_date)
        << f.m << "/" << f.d;
  struct V {
    int m, o, w;
  };
  // Occurrence 6 and weekday 8 are one past the top; 0 stands for a value not chosen.
  for (V v : {V{0, 1, 1}, V{1, 0, 1}, V{1, 1, 0}, V{1, 6, 1}, V{1, 1, 8}, V{0, 0, 0}})
    EXPECT_EQ(set_variable_holiday(db(), tables, v.m, v.o, v.w, "X", "Y"), HolidayChange::bad_date);
  // The counts show that a refusal comes before any write.
  EXPECT_EQ(count("F"), 3);
  EXPECT_EQ(count("V"), 3);
  EXPECT_FALSE(holiday_change_message(HolidayChange::bad_date).empty());
}

// A month-0 record written by an older program must not hide the holidays after it.
TEST_F(HolidayStoreTest, ABadStoredRecordDoesNotEndTheTable) {
  // Weekday byte 9 loads as 8, above the highest weekday 6. The key 1, 1, 9 sorts before the May
  // holiday, so the loader meets this record first and has to step over it.
  ISAMIDX* idx = isamgetindex(db(), cal::kPhoneIndex);
  ASSERT_EQ(cal::add_record(db(), idx, cal::CalendarRecord{"", "", "\x01\x01\x09", "V",
                                                           std::string("\x01\x01\x09", 3) + "bad"}),
            ISAM_OK);
  restart();
  EXPECT_EQ(tables.variable().size(), 3u);
}

TEST_F(HolidayStoreTest, AFullTableRefusesWithoutWritingPastIt) {
  // Starts at the three defaults, none of which falls on days 10 to 12, so every call adds. 22
  // additions reach 25: three in each of January to July and one in August.
  int added = 3;
  for (int m = 1; m <= 12 && added < kHolidayTableSize; ++m)
    for (int d = 10; d <= 12 && added < kHolidayTableSize; ++d) {
      ASSERT_EQ(set_fixed_holiday(db(), tables, m, d, "H", "x"), HolidayChange::added);
      ++added;
    }
  ASSERT_EQ(tables.fixed().size(), 25u);
  EXPECT_EQ(set_fixed_holiday(db(), tables, 12, 30, "One", "More"), HolidayChange::full);
  EXPECT_EQ(tables.fixed().size(), 25u);
  // The refused holiday left no record behind either.
  EXPECT_EQ(count("F"), 25);
  // Renaming and removing still work on a full table.
  EXPECT_EQ(set_fixed_holiday(db(), tables, 12, 25, "New", "Name"), HolidayChange::renamed);
  // Removing one holiday frees the place that the next call needs.
  EXPECT_EQ(set_fixed_holiday(db(), tables, 1, 1, "", ""), HolidayChange::removed);
  EXPECT_EQ(set_fixed_holiday(db(), tables, 12, 30, "One", "More"), HolidayChange::added);
  restart();
  EXPECT_EQ(tables.fixed().size(), 25u);
}

}  // namespace
}  // namespace mv
