/*
 * Runs the key movements from a table of start date, key and expected date, then checks that other
 * keys are ignored. Each row goes through the three functions in the order a caller would use
 * them: recognise the key, move the date, decide on the redraw. The rows sit on the edges of
 * months, years and leap Februaries, where the rules change.
 */
#include "calendar/date_moves.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

namespace mv::cal {
namespace {

// One movement; full_redraw is the answer expected for the step from `from` to `to`.
struct MoveCase {
  const char* what;
  Date from;
  int key;
  Date to;
  bool full_redraw;
};

TEST(DateMoves, Table) {
  // Fixed rather than read from the clock, so that the Home rows have a known result.
  const Date today{2020, 8, 30};
  const MoveCase cases[] = {
      {"Left on 1 March", {2024, 3, 1}, key::Left, {2024, 2, 1}, true},
      {"Left inside a month", {2024, 3, 5}, key::Left, {2024, 3, 4}, false},
      {"Left on 1 January", {2024, 1, 1}, key::Left, {2023, 12, 1}, true},
      {"Right on the last day", {2024, 2, 29}, key::Right, {2024, 3, 1}, true},
      {"Right on 31 December", {2023, 12, 31}, key::Right, {2024, 1, 1}, true},
      {"Right inside", {2024, 2, 28}, key::Right, {2024, 2, 29}, false},
      {"Up on 3 March", {2024, 3, 3}, key::Up, {2024, 2, 1}, true},
      {"Up on 8 March", {2024, 3, 8}, key::Up, {2024, 3, 1}, false},
      {"Down past the end", {2023, 2, 22}, key::Down, {2023, 3, 1}, true},
      {"Down inside", {2023, 2, 21}, key::Down, {2023, 2, 28}, false},
      {"Down in December", {2023, 12, 25}, key::Down, {2024, 1, 1}, true},
      {"PgUp from 31 March 2024", {2024, 3, 31}, key::PgUp, {2024, 2, 29}, true},
      {"PgUp from 31 March 2023", {2023, 3, 31}, key::PgUp, {2023, 2, 28}, true},
      {"PgUp from January", {2023, 1, 15}, key::PgUp, {2022, 12, 15}, true},
      {"PgDn from 31 January", {2023, 1, 31}, key::PgDn, {2023, 2, 28}, true},
      {"PgDn from December", {2023, 12, 31}, key::PgDn, {2024, 1, 31}, true},
      {"Tab from 29 February 2024", {2024, 2, 29}, key::Tab, {2025, 2, 28}, true},
      {"Shift+Tab from 29 February 2024", {2024, 2, 29}, key::ShiftTab, {2023, 2, 28}, true},
      {"Tab keeps 29 February of 2100", {2099, 2, 28}, key::Tab, {2100, 2, 28}, true},
      {"Ctrl+Home", {2024, 7, 14}, key::CtrlHome, {2024, 1, 1}, true},
      {"Ctrl+End", {2024, 7, 14}, key::CtrlEnd, {2024, 12, 31}, true},
      {"Home", {1999, 1, 2}, key::Home, today, true},
      {"Home within the shown month", {2020, 8, 3}, key::Home, today, true},
  };
  for (const MoveCase& c : cases) {
    // Names the failing row, since all rows share the same expectations below.
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(is_movement_key(c.key));
    Date to = move_date(c.from, c.key, today);
    EXPECT_EQ(to, c.to);
    // Uses the computed date, not the expected one, so a wrong move can fail here as well.
    EXPECT_EQ(needs_full_redraw(c.key, c.from, to), c.full_redraw);
  }
}

TEST(DateMoves, OtherKeysMoveNothing) {
  const Date d{2024, 3, 3};
  // The today passed below differs from d, so a key wrongly handled as Home would show up as a
  // changed date.
  for (int k : {key::Enter, key::Esc, key::End, key::AltX, 0x2E43}) {
    EXPECT_FALSE(is_movement_key(k));
    EXPECT_EQ(move_date(d, k, Date{2020, 1, 1}), d);
  }
}

}  // namespace
}  // namespace mv::cal
