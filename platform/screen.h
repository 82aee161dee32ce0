// The screen: one 80x25 array of cells, each a code page 437 character byte and an attribute
// byte (foreground bits 0-3, background bits 4-6, bit 7 blink), as the PC's text video memory
// holds it. It is the only screen state of the program: the window kit and the editor's window
// layer draw into it and read it back (saving what a window covers, the mouse selection, the
// printed screen); a device (device.h) shows it on the terminal when input is awaited.
//
// Rows count 0-24 from the top, columns 0-79 from the left. Writes outside the array are
// ignored and reads outside it give a blank in attribute 07h, so callers may clip by writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Cursor shapes as the BIOS sets them: first scan line << 8 | last scan line.
inline constexpr std::uint16_t kCursorUnderline = 0x0607;  // the normal (overwrite) shape
inline constexpr std::uint16_t kCursorBlock = 0x0106;      // insert mode in the editor

// Video modes as the BIOS reports them.
inline constexpr int kVideoColour = 3;
inline constexpr int kVideoMono = 7;

class Screen {
 public:
  Screen();

  // Cells.
  Cell at(int row, int col) const;
  void put(int row, int col, Cell c);
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr) { put(row, col, Cell{ch, attr}); }
  void set_char(int row, int col, std::uint8_t ch);     // keeps the attribute
  void set_attr(int row, int col, std::uint8_t attr);   // keeps the character

  // Writes text from (row, col) to the right in one attribute; stops at the right edge (no
  // wrap). Bytes are code page 437 characters, none is interpreted.
  void print(int row, int col, std::string_view text, std::uint8_t attr);
  // Sets the attribute of n cells from (row, col) to the right, characters unchanged.
  void recolor(int row, int col, int n, std::uint8_t attr);
  // The characters of n cells from (row, col) to the right.
  std::string text(int row, int col, int n) const;
  // Fills the rectangle of rows top..bottom and columns left..right (inclusive) with c.
  void fill(int top, int left, int bottom, int right, Cell c);
  // Scrolls the rectangle up (lines > 0) or down (lines < 0) by |lines| rows, the freed rows
  // blank in attr; |lines| >= its height clears it (the BIOS scroll service).
  void scroll(int top, int left, int bottom, int right, int lines, std::uint8_t attr);
  void clear(std::uint8_t attr) { fill(0, 0, kScreenRows - 1, kScreenCols - 1, Cell{' ', attr}); }

  // The whole screen in reading order, and back (Shell to DOS saves it this way).
  std::vector<Cell> save() const;
  void restore(const std::vector<Cell>& cells);  // shorter vectors restore a prefix

  // Hardware cursor: position (clamped to the screen), shape and visibility.
  void set_cursor(int row, int col);
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor_shape(std::uint16_t shape);
  std::uint16_t cursor_shape() const { return cursor_shape_; }
  void set_cursor_visible(bool visible);
  bool cursor_visible() const { return cursor_visible_; }

  // 3 (colour) or 7 (monochrome); the terminal device sets it from the terminal's colours.
  int video_mode() const { return video_mode_; }
  void set_video_mode(int mode) { video_mode_ = mode; }

  // Counts changes of cells and cursor; a device redraws only when it moved.
  std::uint64_t version() const { return version_; }

 private:
  Cell cells_[kScreenRows][kScreenCols];
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  std::uint16_t cursor_shape_ = kCursorUnderline;
  bool cursor_visible_ = true;
  int video_mode_ = kVideoColour;
  std::uint64_t version_ = 0;
};

// The one screen of the program.
Screen& screen();

}  // namespace mv
