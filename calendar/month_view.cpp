#include "calendar/month_view.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calendar/calendar_colors.h"
#include "calendar/month_data.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"

namespace mv::cal {

namespace {

struct ViewState {
  std::array<CellPos, kCellCount> cells{};
  std::array<bool, kCellCount> note_flags{};
  std::array<int, 7> occurrence{};  // weekday occurrence counters of the current drawing
  MonthData data;                   // the shown month's notes and holidays
  int first_weekday = 0;
  std::string saved[3];             // the highlighted cell's text before the highlight
  bool built = false;
};
ViewState& vs() {
  static ViewState v;
  return v;
}

// Opens the window on first use and again after it was closed. It starts at screen column 1, so a
// window column is one less than the screen column.
kit::Window& cw() {
  ProgramState& st = state();
  if (!st.calendar_window || !st.calendar_window->is_open()) {
    kit::WindowSpec desc;
    desc.top = 0;
    desc.left = 1;
    desc.bottom = 24;
    desc.right = 78;
    desc.border = kit::kBorderNone;
    desc.attr = calendar_attr();
    st.calendar_window = std::make_unique<kit::Window>(desc);
  }
  return *st.calendar_window;
}

void put(int row, int col, const std::string& text, std::uint8_t attr) {
  cw().print(row, col, text, attr);
}

// The format must take exactly one int; a result over 31 characters is cut.
std::string fmt(const char* f, int v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Junction character of the grid for the line directions meeting in a cell.
enum { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
// Takes the directions in which lines leave the position and returns the code page 437 character.
// The grid's top left corner has right and down, which gives 0xDA.
std::uint8_t box_char(int m) {
  switch (m) {
    case kLeft | kRight: return 0xC4;
    case kUp | kDown: return 0xB3;
    case kDown | kRight: return 0xDA;
    case kDown | kLeft: return 0xBF;
    case kUp | kRight: return 0xC0;
    case kUp | kLeft: return 0xD9;
    case kLeft | kRight | kDown: return 0xC2;
    case kLeft | kRight | kUp: return 0xC1;
    case kUp | kDown | kRight: return 0xC3;
    case kUp | kDown | kLeft: return 0xB4;
    case kUp | kDown | kLeft | kRight: return 0xC5;
    case kLeft: case kRight: return 0xC4;
    case kUp: case kDown: return 0xB3;
    default: return ' ';
  }
}

// Holidays of day d in the cell (r, c); `highlight` switches the "*" rule off.
void draw_holidays(int d, const CellPos& p, bool highlight) {
  const MonthData& md = vs().data;
  std::uint8_t ha = holiday_attr();
  // A name line fills at most the cell's 10 columns.
  auto line = [](const std::string& s) { return s.substr(0, 10); };
  // The variable holiday goes first so that a fixed one on the same day is written over it.
  if (const auto& v = md.variable_holiday(d)) {
    put(p.row, p.col - 1, line(v->first), ha);
    put(p.row + 1, p.col - 1, line(v->second), ha);
  }
  if (const auto& f = md.fixed_holiday(d)) {
    if (!highlight && md.is_earlier_of_shared_cell(d)) {
      put(p.row, p.col + 1, "*", mark_attr());
    } else {
      put(p.row, p.col - 1, line(f->first), ha);
      put(p.row + 1, p.col - 1, line(f->second), ha);
    }
  }
}

}  // namespace

void build_cell_table() {
  for (int i = 0; i < kCellCount; ++i) {
    // Cells from 35 on fall back into the fifth row: cell 36 gets row 21, column 13, the same
    // place as cell 29.
    int week = i < 35 ? i / 7 : 4;
    vs().cells[i] = CellPos{5 + 4 * week, 2 + 11 * (i % 7)};
  }
  vs().built = true;
}

const std::array<CellPos, kCellCount>& cell_table() {
  if (!vs().built) build_cell_table();
  return vs().cells;
}

// Counts from the first weekday of the month last drawn, so draw_month must have run for the month
// in question.
int cell_of_day(int day) { return day + vs().first_weekday - 1; }

bool cell_has_note(int cell) { return cell >= 0 && cell < kCellCount && vs().note_flags[cell]; }

void set_cell_note(int cell, bool has_note) {
  if (cell >= 0 && cell < kCellCount) vs().note_flags[cell] = has_note;
}

void draw_grid() {
  std::uint8_t a = calendar_attr();
  static const int kRows[] = {2, 4, 8, 12, 16, 20, 24};
  auto on_hline = [](int r) {
    for (int x : kRows)
      if (x == r) return true;
    return false;
  };
  // The lines stand 11 columns apart, which leaves 10 columns of text in each cell.
  auto on_vline = [](int c) { return c % 11 == 0 && c <= 77; };
  for (int r = 2; r <= 24; ++r) {
    for (int c = 0; c <= 77; ++c) {
      int m = 0;
      if (on_hline(r)) {
        // At the outer edges the outward direction is left out, which turns crossings into corners
        // and tees.
        if (c > 0) m |= kLeft;
        if (c < 77) m |= kRight;
      }
      if (on_vline(c)) {
        if (r > 2) m |= kUp;
        if (r < 24) m |= kDown;
      }
      if (m) cw().put_char(r, c, box_char(m), a);
    }
  }
  redraw_weekday_header();
}

void draw_month() {
  ProgramState& st = state();
  if (!vs().built) build_cell_table();
  ViewState& v = vs();
  v.occurrence.fill(0);
  const Date& h = st.highlighted;
  // Must be set before the loop, because cell_of_day depends on it.
  v.first_weekday = weekday(day_number(h.month, 1, h.year));
  header_refresh();
  put(1, 64, std::string(11, ' '), header_attr());
  v.note_flags.fill(false);
  v.data = month_data(st, h.year, h.month);

  int w = v.first_weekday;
  int len = month_length(h.month, h.year);
  std::uint8_t ca = calendar_attr();
  // The days go in rising order, so a day past the fifth week is written into a cell that already
  // holds the earlier day.
  for (int d = 1; d <= len; ++d) {
    int cell = cell_of_day(d);
    const CellPos& p = v.cells[cell];
    // Note mark and holidays.
    if (v.data.has_note(d)) {
      v.note_flags[cell] = true;
      put(p.row + 2, p.col, "\x0D", mark_attr());
    }
    draw_holidays(d, p, false);
    // The day number; a day past the fifth week shares the cell of the day a week earlier.
    if (cell >= 35) {
      // Leaves a "|" between the two numbers, as in "30 | 23". highlight_day recognises a shared
      // cell by that character, so its column must not move.
      put(p.row + 2, p.col + 1, "   |", ca);
      put(p.row + 2, p.col + 1, fmt("%2d ", d), ca);
    } else {
      put(p.row + 2, p.col + 6, fmt("%2d ", d), ca);
    }
    ++v.occurrence[w];
    w = (w + 1) % 7;
  }
  // Comes last, since the highlight saves the finished text of its cell.
  highlight_day();
}

void full_redraw() {
  // A copy or range prompt stays on top of the new month, whoever redraws it.
  auto draw = [] {
    // The clearing also removes the old highlight, so no cell needs restoring before a full
    // redraw.
    cw().clear();
    draw_grid();
    draw_month();
  };
  ProgramState& st = state();
  if (st.mode_window && st.mode_window->is_open()) {
    st.mode_window->draw_beneath(draw);
  } else {
    draw();
  }
}

void highlight_day() {
  ProgramState& st = state();
  ViewState& v = vs();
  int d = st.highlighted.day;
  int cell = cell_of_day(d);
  if (cell < 0 || cell >= kCellCount) return;
  const CellPos& p = v.cells[cell];
  for (int i = 0; i < 3; ++i) v.saved[i] = cw().text(p.row + i, p.col - 1, 10);
  if (v.saved[2].size() > 5 && v.saved[2][5] == '|') {
    // Only the highlighted day shows: its number, and its holidays alone (the names of the
    // other day of the cell, or its "*", would read as the highlighted day's).
    put(p.row, p.col - 1, std::string(10, ' '), holiday_attr());
    put(p.row + 1, p.col - 1, std::string(10, ' '), holiday_attr());
    put(p.row + 2, p.col, fmt("      %d", d), calendar_attr());
    if (v.note_flags[cell]) put(p.row + 2, p.col, "\x0D", brown_mark_attr());
    int wd = weekday(day_number(st.highlighted));
    v.occurrence[wd] = (cell + 1) / 7 - 1;
    draw_holidays(d, p, true);
  }
  std::uint8_t ha = highlight_attr();
  for (int i = 0; i < 3; ++i) cw().recolor(p.row + i, p.col - 1, 10, ha);
}

// The cell must be the one highlighted last, because there is one saved text for the whole view.
void unhighlight_cell(int cell) {
  if (cell < 0 || cell >= kCellCount) return;
  ViewState& v = vs();
  const CellPos& p = v.cells[cell];
  std::uint8_t ca = calendar_attr();
  for (int i = 0; i < 3; ++i) put(p.row + i, p.col - 1, v.saved[i], ca);
  cw().recolor(p.row, p.col - 1, 10, holiday_attr());
  cw().recolor(p.row + 1, p.col - 1, 10, holiday_attr());
  cw().recolor(p.row + 2, p.col - 1, 10, ca);
  // The mark is taken from the flag and not from the saved text, so a note flag changed during the
  // highlight shows correctly.
  put(p.row + 2, p.col, v.note_flags[cell] ? "\x0D" : " ", ca);
  cw().recolor(p.row + 2, p.col - 1, 2, mark_attr());
}

void unhighlight_current() { unhighlight_cell(cell_of_day(state().highlighted.day)); }

// Takes screen coordinates and returns 0 when they hit no day. The range of 11 columns includes
// the grid line to the right of the cell.
int day_at_screen(int row, int col) {
  const auto& cells = cell_table();
  for (int i = 0; i < kCellCount; ++i) {
    const CellPos& p = cells[i];
    if (p.row <= row && row <= p.row + 2 && p.col <= col && col <= p.col + 10) {
      // The cell's third line, read back from the screen (window column c - 1 is screen
      // column c).
      std::string line = screen().text(p.row + 2, p.col, 10);
      // The day number ends at index 8, so a blank there means an empty cell. In a shared cell
      // this position holds the earlier day, or the highlighted one while the highlight is on it.
      if (line[8] == ' ') return 0;
      return std::atoi(line.substr(7, 2).c_str());
    }
  }
  return 0;
}

}  // namespace mv::cal
