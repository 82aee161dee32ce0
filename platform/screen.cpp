/*
 * Keeps the character screen in memory and counts how often it really changes. Cell writes all end
 * in put(), which drops those outside the array or without effect and advances version_ for the
 * rest. The cursor setters follow the same rule, so an unchanged version_ means there is no new
 * cell or cursor state to show.
 */
#include "platform/screen.h"

#include <algorithm>

namespace mv {

namespace {
bool inside(int row, int col) {
  return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols;
}
}  // namespace

Screen::Screen() = default;

Cell Screen::at(int row, int col) const {
  if (!inside(row, col)) return Cell{};
  return cells_[row][col];
}

void Screen::put(int row, int col, Cell c) {
  if (!inside(row, col)) return;
  // An equal cell leaves version_ alone, so drawing the same window again costs the device no
  // redraw.
  if (cells_[row][col] == c) return;
  cells_[row][col] = c;
  ++version_;
}

void Screen::set_char(int row, int col, std::uint8_t ch) {
  // The check cannot be left to put(), because cells_ is read here before put() is called.
  if (!inside(row, col)) return;
  put(row, col, Cell{ch, cells_[row][col].attr});
}

void Screen::set_attr(int row, int col, std::uint8_t attr) {
  if (!inside(row, col)) return;
  put(row, col, Cell{cells_[row][col].ch, attr});
}

void Screen::print(int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Only the right edge ends the loop. Columns left of 0 are dropped by put(), so "abcd" printed
    // at column -2 shows "cd" at column 0.
    if (c >= kScreenCols) break;
    put(row, c, Cell{static_cast<std::uint8_t>(text[i]), attr});
  }
}

void Screen::recolor(int row, int col, int n, std::uint8_t attr) {
  for (int i = 0; i < n; ++i) set_attr(row, col + i, attr);
}

std::string Screen::text(int row, int col, int n) const {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(at(row, col + i).ch));
  return s;
}

void Screen::fill(int top, int left, int bottom, int right, Cell c) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int col = left; col <= right; ++col) put(r, col, c);
}

void Screen::scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  if (top > bottom || left > right) return;
  // The height is taken after clipping, so lines is compared with the visible part of the
  // rectangle only.
  int height = bottom - top + 1;
  Cell blank{' ', attr};
  if (lines == 0 || lines >= height || -lines >= height) {
    fill(top, left, bottom, right, blank);
    return;
  }
  if (lines > 0) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        put(r, c, r + lines <= bottom ? cells_[r + lines][c] : blank);
  } else {
    int n = -lines;
    // Moving down needs the opposite order, from the bottom up, for the same reason.
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        put(r, c, r - n >= top ? cells_[r - n][c] : blank);
  }
}

std::vector<Cell> Screen::save() const {
  std::vector<Cell> v;
  v.reserve(kScreenRows * kScreenCols);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) v.push_back(cells_[r][c]);
  return v;
}

void Screen::restore(const std::vector<Cell>& cells) {
  // Cells beyond the screen's 2000 are ignored. Index 85 goes to row 1, column 5.
  std::size_t n = std::min<std::size_t>(cells.size(), kScreenRows * kScreenCols);
  for (std::size_t i = 0; i < n; ++i)
    put(static_cast<int>(i / kScreenCols), static_cast<int>(i % kScreenCols), cells[i]);
}

void Screen::set_cursor(int row, int col) {
  // Clamping comes before the comparison, so repeating an out-of-range position does not count as
  // a change.
  row = std::clamp(row, 0, kScreenRows - 1);
  col = std::clamp(col, 0, kScreenCols - 1);
  if (row == cursor_row_ && col == cursor_col_) return;
  cursor_row_ = row;
  cursor_col_ = col;
  ++version_;
}

void Screen::set_cursor_shape(std::uint16_t shape) {
  if (shape == cursor_shape_) return;
  cursor_shape_ = shape;
  ++version_;
}

void Screen::set_cursor_visible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  ++version_;
}

Screen& screen() {
  static Screen s;
  return s;
}

}  // namespace mv
