#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/program_testutil.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "db/isam/isam.h"
#include "kit/key_reader.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

using testing::run_program;

// The start-up in a directory of its own (drive C mounted there), headless, on Labor Day 2020.
class StartupTest : public ::testing::Test {
 protected:
  testing::ProgramDir dir_;
  ClockOverride clock_{[] { return DateTime{2020, 9, 7, 10, 0, 0}; }};
  HeadlessScope hs;
  HeadlessDevice& dev = hs.dev();
};

TEST_F(StartupTest, FirstStartAsksForColoursThenShowsToday) {
  std::vector<Cell> seen;
  bool cursor_shown = true;
  // Enter answers the colour question; F12 (no command) is a moment to look at the screen;
  // Alt+X and Enter end the program.
  kit::set_hot_key(key::F12, [&] {
    seen = screen().save();
    cursor_shown = screen().cursor_visible();
  });
  dev.push_keys({key::Enter, key::F12, key::AltX, key::Enter});
  EXPECT_EQ(run_program(), 0);
  kit::set_hot_key(key::F12, {});
  ASSERT_EQ(seen.size(), 2000u);
  Screen shown;
  shown.restore(seen);
  EXPECT_EQ(shown.text(1, 2, 14), "September 2020");
  EXPECT_EQ(shown.text(0, 34, 13), "MORVANDA V1.1");
  // Labor Day from the new database's default holidays, in the highlighted 7th.
  const CellPos& p = cell_table()[cell_of_day(7)];
  EXPECT_EQ(shown.text(p.row, p.col, 10), "Labor     ");
  EXPECT_EQ(shown.text(p.row + 2, p.col, 10), "        7 ");
  EXPECT_EQ(shown.at(p.row + 2, p.col + 7).attr, state().config.attribute(ColorField::calendar_highlight));
  EXPECT_FALSE(cursor_shown);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/MORVANDA.DB"));
  // Back in the start-up directory, database closed.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_.path()));
  EXPECT_EQ(state().db, nullptr);
}

TEST_F(StartupTest, SecondStartAsksNothing) {
  dev.push_keys({key::Enter, key::AltX, key::Enter});
  ASSERT_EQ(run_program(), 0);
  state() = ProgramState{};
  dev.push_keys({key::AltX, key::Enter});
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(dev.pending(), 0u);
}

// The program's own run, with its file layer (the write lock's), leaves the pair clean at its
// end: the next start reads neither file whole; a third start after an end that left no record
// checks the pair whole again.
TEST_F(StartupTest, AStartAfterACleanEndDoesNotReadThePairWhole) {
  dev.push_keys({key::Enter, key::AltX, key::Enter});
  ASSERT_EQ(run_program(), 0);
  {
    // Notes enough that reading the pair whole shows.
    ISAMDB* db = isamopen("morvanda");
    ASSERT_NE(db, nullptr);
    const std::string text(740, 'n');
    for (int i = 0; i < 300; ++i) {
      const std::string date = "2019" + std::to_string(1001 + i).substr(1);
      const char* const rec[] = {date.c_str(), "hhmmss", "", "N", text.c_str(), nullptr};
      ASSERT_EQ(isamadd(db, nullptr, rec), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
  }
  // A second run checks the new pair once and leaves it clean.
  state() = ProgramState{};
  dev.push_keys({key::AltX, key::Enter});
  ASSERT_EQ(run_program(), 0);
  ASSERT_TRUE(std::filesystem::exists(dir_.path() + "/MORVANDA.CLN"));
  const auto pair = std::filesystem::file_size(dir_.path() + "/MORVANDA.DB") +
                    std::filesystem::file_size(dir_.path() + "/MORVANDA.IDX");
  struct Case {
    const char* what;
    bool record;
  };
  for (const Case c : {Case{"after a clean end", true}, Case{"without the record", false}}) {
    SCOPED_TRACE(c.what);
    if (!c.record) std::filesystem::remove(dir_.path() + "/MORVANDA.CLN");
    state() = ProgramState{};
    file_counters().reset();
    dev.push_keys({key::AltX, key::Enter});
    ASSERT_EQ(run_program(), 0);
    if (c.record) {
      EXPECT_LT(file_counters().bytes_read, pair / 2);
    } else {
      EXPECT_GE(file_counters().bytes_read, pair);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/MORVANDA.CLN"));
  }
}

}  // namespace
}  // namespace mv::cal
