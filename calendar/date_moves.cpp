/*
 * Works out where a key takes a date and whether the month view must be drawn again. A caller can
 * filter with is_movement_key(), get the target from move_date() and pass both dates to
 * needs_full_redraw(). Everything is done on year, month and day fields with month_length(), not
 * with day numbers, so 29 February 2100 can be reached like any other shown day. The functions
 * keep no state.
 */
#include "calendar/date_moves.h"

#include <algorithm>

#include "platform/keys.h"

namespace mv::cal {

namespace {
// Needs a month from 1 to 12, because month_length() gives 0 for others and the day would become
// 0. Example: day 31 in February 2023 becomes min(31, 28) = 28.
Date lowered(int year, int month, int day) {
  return Date{year, month, std::min(day, month_length(month, year))};
}
Date first_of_previous(const Date& d) {
  return d.month == 1 ? Date{d.year - 1, 12, 1} : Date{d.year, d.month - 1, 1};
}
Date first_of_next(const Date& d) {
  return d.month == 12 ? Date{d.year + 1, 1, 1} : Date{d.year, d.month + 1, 1};
}
}  // namespace

bool is_movement_key(int key) {
  switch (key) {
    case key::Home: case key::PgUp: case key::PgDn: case key::Tab: case key::ShiftTab:
    case key::CtrlHome: case key::CtrlEnd: case key::Left: case key::Right: case key::Up:
    case key::Down:
      return true;
    default:
      return false;
  }
}

Date move_date(const Date& d, int key, const Date& today) {
  int len = month_length(d.month, d.year);
  switch (key) {
    case key::Home: return today;
    case key::PgUp:
      return d.month == 1 ? lowered(d.year - 1, 12, d.day) : lowered(d.year, d.month - 1, d.day);
    case key::PgDn:
      return d.month == 12 ? lowered(d.year + 1, 1, d.day) : lowered(d.year, d.month + 1, d.day);
    case key::Tab: return lowered(d.year + 1, d.month, d.day);
    case key::ShiftTab: return lowered(d.year - 1, d.month, d.day);
    case key::CtrlHome: return Date{d.year, 1, 1};
    case key::CtrlEnd: return Date{d.year, 12, 31};
    case key::Left: return d.day > 1 ? Date{d.year, d.month, d.day - 1} : first_of_previous(d);
    case key::Right: return d.day < len ? Date{d.year, d.month, d.day + 1} : first_of_next(d);
    // Day 8 still moves to day 1, while day 7 or earlier goes to the previous month's 1st: 3 March
    // gives 1 February.
    case key::Up: return d.day > 7 ? Date{d.year, d.month, d.day - 7} : first_of_previous(d);
    case key::Down:
      return d.day + 7 <= len ? Date{d.year, d.month, d.day + 7} : first_of_next(d);
    default: return d;
  }
}

bool needs_full_redraw(int key, const Date& from, const Date& to) {
  switch (key) {
    // Only the arrows can get by with moving the highlight; Home redraws even from 3 to 30 August
    // 2020.
    case key::Left: case key::Right: case key::Up: case key::Down:
      return from.year != to.year || from.month != to.month;
    default:
      return true;
  }
}

}  // namespace mv::cal
