/*
 * Draws the header rows of the calendar window into the screen's cell array and keeps the clock in
 * row 1 current. Drawing goes through cal_print, which shifts and clips columns. clock_tick draws
 * only when the time differs from last_clock_text, so code that overwrites the clock has to empty
 * that text, as header_refresh does. busy_notice also presents the screen at once, while the other
 * routines only change cells.
 */
#include "calendar/screen_helpers.h"

#include <cstdio>
#include <string>

#include "calendar/calendar_colors.h"
#include "calendar/program_state.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/screen.h"

namespace mv::cal {

namespace {
// The calendar window's coordinates: window column c is screen column c + 1, and the window
// ends at screen column 78.
void cal_print(int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Clipping lets callers pass 80-wide centred lines: their last two characters are dropped
    // here.
    if (c < 0 || c > 77) continue;
    // The cast keeps line-drawing bytes such as B3h positive where char is signed.
    screen().put(row, c + 1, static_cast<std::uint8_t>(text[i]), attr);
  }
}

std::string centred(const std::string& s, int width) {
  // The text must not be longer than width, since a negative left would turn into a huge count. An
  // odd remainder goes to the right: 13 characters in 80 get 33 blanks before and 34 after.
  int left = (width - static_cast<int>(s.size())) / 2;
  std::string out(static_cast<std::size_t>(left), ' ');
  out += s;
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// Empty means nothing valid is shown; no clock text equals it, so the next tick draws.
std::string& last_clock_text() {
  static std::string s;
  return s;
}

std::string month_title() {
  const Date& d = state().highlighted;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %d", d.month >= 1 && d.month <= 12 ? kMonthNames[d.month] : "",
                d.year);
  return buf;
}

void title_line() { cal_print(0, 0, centred("MORVANDA V1.1", 80), header_attr()); }
}  // namespace

// The clock's text for a time: "hh:mm:ss" with the hour in the 12-hour form, and 'A' or 'P'.
std::string clock_text(int hour, int minute, int second, char* am_pm) {
  int h = hour;
  char ap = 'A';
  if (hour == 0) {
    h = 12;
  } else if (hour == 12) {
    ap = 'P';
  } else if (hour > 12) {
    h = hour - 12;
    ap = 'P';
  }
  char buf[48];
  // Tests hour, not h: 13 gives " 1:05:07" but 9 gives "09:05:07".
  if (hour > 12) {
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d", h, minute, second);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, minute, second);
  }
  if (am_pm) *am_pm = ap;
  return buf;
}

void busy_notice() {
  std::uint8_t brown = static_cast<std::uint8_t>((header_attr() & 0xF0) | 6);
  cal_print(0, 20, std::string(35, ' '), brown);
  cal_print(0, 31, " Please Wait ", 0xCE);
  // It announces work that keeps the program from waiting for a key, so it is shown now
  // rather than at the next wait.
  device().present(screen());
}

void header_refresh() {
  title_line();
  cal_print(1, 0, centred("ESC = Menu  ENTER = Notes  F1 = Help", 80), header_attr());
  // Comes after the key line, whose leading blanks would erase it.
  cal_print(1, 1, month_title(), header_attr());
  last_clock_text().clear();
}

void editor_header() {
  title_line();
  cal_print(1, 20, std::string(38, ' '), header_attr());
}

void redraw_weekday_header() {
  static const char* const kNames[7] = {"  Sunday  ", "  Monday  ", " Tuesday  ", "Wednesday ",
                                        " Thursday ", "  Friday  ", " Saturday "};
  std::uint8_t a = calendar_attr();
  std::string row3;
  std::string row4;
  // Seven 11-character columns and the closing bar make 78, exactly the window's width.
  for (int i = 0; i < 7; ++i) {
    row3 += '\xB3';
    row3 += kNames[i];
    row4 += i == 0 ? '\xC3' : '\xC5';
    row4 += std::string(10, '\xC4');
  }
  row3 += '\xB3';
  row4 += '\xB4';
  cal_print(3, 0, row3, a);
  cal_print(4, 0, row4, a);
  state().menu_active = false;
}

void clock_invalidate() { last_clock_text().clear(); }

void clock_tick() {
  if (state().menu_active) return;
  DateTime t = now();
  char ap = 'A';
  std::string text = clock_text(t.hour, t.minute, t.second, &ap);
  if (text == last_clock_text()) return;
  last_clock_text() = text;
  Screen& s = screen();
  int row = s.cursor_row(), col = s.cursor_col();
  std::uint16_t shape = s.cursor_shape();
  std::uint8_t a = header_attr();
  cal_print(1, 65, text, a);
  cal_print(1, 73, " ", a);
  cal_print(1, 74, std::string(1, ap), a);
  cal_print(1, 75, "M", a);
  s.set_cursor(row, col);
  s.set_cursor_shape(shape);
}

}  // namespace mv::cal
