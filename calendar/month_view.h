// The month view: the calendar window's grid, the days of the highlighted month with their
// note marks and holiday names, and the highlight of the highlighted day.
//
// Coordinates are those of the calendar window (screen rows 0-24, columns 1-78, no border):
// window column c is screen column c + 1. The 40 day cells: cell i has top row
// 5 + 4 * (i / 7) (cells 35-39 lie on cells 28-32, top row 21) and left column 2 + 11 * (i % 7);
// a cell occupies rows r .. r + 2 and columns c - 1 .. c + 8.
#pragma once

#include <array>
#include <cstdint>

namespace mv::cal {

struct CellPos {
  int row = 0;
  int col = 0;
};
inline constexpr int kCellCount = 40;

// Fills the cell table (once at start-up).
void build_cell_table();
const std::array<CellPos, kCellCount>& cell_table();

// The cell index of day d of the shown month: d + first weekday - 1.
int cell_of_day(int day);

// The grid lines and the weekday header of the calendar window.
void draw_grid();
// The header and all days of the highlighted month, then the highlight.
void draw_month();
// Clears the calendar window, draws the grid and the month.
void full_redraw();
// Highlights the cell of the highlighted date.
void highlight_day();
// Restores cell i's normal look from its saved text.
void unhighlight_cell(int cell);
// Unhighlights the cell of the highlighted date.
void unhighlight_current();

// True when the cell's day has a note (as last drawn).
bool cell_has_note(int cell);
void set_cell_note(int cell, bool has_note);

// Mouse selection: the day shown at screen cell (row, col), or 0 when the click is on no day.
// In the last row, where two days share a cell, the earlier one.
int day_at_screen(int row, int col);

}  // namespace mv::cal
