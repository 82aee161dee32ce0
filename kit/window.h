// Framed text windows over the screen's cell array (platform/screen.h).
//
// A window is given by its outer rectangle in screen rows and columns (inclusive), a border
// type, a border colour and a window colour (attribute bytes). The border, when there is one,
// takes the outer rows and columns; the inside is what the window's own coordinates address:
// row 0, column 0 is the first cell inside the border (the top left corner of the rectangle
// for a window without border). A title is centred in the top border line; a shadow darkens
// the two columns to the right and the row below the rectangle.
//
// Opening a window saves every cell it covers (shadow included), draws it and makes it the
// active window; closing it (or destroying the object) puts the saved cells back and makes the
// window that was active before it active again. Windows are closed in the reverse order of
// opening; closing out of order restores cells that later windows may have drawn over.
//
// Printing clips at the inside's right edge and bottom; nothing is drawn outside a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace mv::kit {

// Border types. A dialog's border type number goes to the kit unchanged: 0 a single line,
// 1 a double line, 5 no border. The numbers between are the kit's own further frames.
inline constexpr int kBorderSingle = 0;      // single lines all round
inline constexpr int kBorderDouble = 1;      // double lines all round
inline constexpr int kBorderDoubleSide = 2;  // single top and bottom, double sides
inline constexpr int kBorderDoubleTop = 3;   // double top and bottom, single sides
inline constexpr int kBorderBlock = 4;       // solid block (DBh)
inline constexpr int kBorderNone = 5;        // no frame: the inside is the whole rectangle

struct WindowSpec {
  int top = 0;     // screen row of the outer rectangle
  int left = 0;    // screen column
  int bottom = 0;  // inclusive
  int right = 0;   // inclusive
  int border = kBorderSingle;
  std::uint8_t border_attr = 0x07;
  std::uint8_t attr = 0x07;  // window colour: the inside and plain printing
  std::string title;         // centred in the top border; ignored without border
  std::uint8_t title_attr = 0x07;
  bool shadow = false;
};

class Window {
 public:
  // Opens, draws and activates the window. The rectangle is clipped to the screen.
  explicit Window(const WindowSpec& desc);
  ~Window();  // closes
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Restores the covered cells and hands the active state back; later calls do nothing.
  void close();
  bool is_open() const { return open_; }

  // Size of the inside.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Screen position of inside cell (row, col).
  int screen_row(int row) const { return in_top_ + row; }
  int screen_col(int col) const { return in_left_ + col; }
  const WindowSpec& desc() const { return desc_; }
  std::uint8_t attr() const { return desc_.attr; }

  // Printing at a position: text in the window colour or in attr, clipped, no control
  // characters interpreted.
  void print(int row, int col, std::string_view text);
  void print(int row, int col, std::string_view text, std::uint8_t attr);
  void put_char(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // Attributes of n cells from (row, col), characters kept.
  void recolor(int row, int col, int n, std::uint8_t attr);
  // Characters of n inside cells from (row, col) (read back from the screen).
  std::string text(int row, int col, int n) const;
  // The inside, or one row of it, blank in the window colour.
  void clear();
  void clear_row(int row);

  // Console-style output at the print position: "\n" goes to column 0 of the next row, "\r"
  // to column 0, "\b" one column back; other bytes are printed and advance. The hardware
  // cursor follows the print position.
  void move_to(int row, int col);
  void write(std::string_view text);
  void write(std::string_view text, std::uint8_t attr);
  int print_row() const { return print_row_; }
  int print_col() const { return print_col_; }

  // Hardware cursor at inside cell (row, col).
  void set_cursor(int row, int col);

  // New colours for what is drawn from now on (clear, plain printing, a redrawn border);
  // nothing is redrawn here.
  void set_colors(std::uint8_t border_attr, std::uint8_t attr) {
    desc_.border_attr = border_attr;
    desc_.attr = attr;
  }

  // Redraws the border with a new title.
  void set_title(std::string_view title, std::uint8_t attr);

  // Runs draw, which draws on what the window covers (the calendar under a mode's prompt),
  // and keeps the window on top: what draw put in the covered cells becomes what closing the
  // window gives back, and the window shows as it did. Closing the window inside draw is
  // allowed (then nothing is kept); destroying it there is not. A draw_beneath inside draw
  // just runs its draw, which already works beneath.
  void draw_beneath(const std::function<void()>& draw);
  // Makes this window the active one (date moves draw into the calendar window this way).
  void activate();
  // The active window, or nullptr when none is open.
  static Window* active();

 private:
  void draw_border();
  WindowSpec desc_;
  int in_top_ = 0, in_left_ = 0, rows_ = 0, cols_ = 0;
  int print_row_ = 0, print_col_ = 0;
  bool open_ = false;
  bool beneath_ = false;  // inside draw_beneath
  Window* previous_active_ = nullptr;
  int save_top_ = 0, save_left_ = 0, save_bottom_ = 0, save_right_ = 0;
  std::vector<Cell> saved_;
};

// Makes the screen and the kit's list of open windows now. A static object made after this
// call that holds windows is destroyed before them at exit, so its windows can still give
// their cells back and leave the list.
void prepare_windows();

// Shorthand for a window in the usual form of the dialogs: rows top..bottom, columns left..right,
// border type, border colour, window colour.
std::unique_ptr<Window> open_window(int top, int left, int bottom, int right, int border,
                                    std::uint8_t border_attr, std::uint8_t attr,
                                    std::string_view title = {}, std::uint8_t title_attr = 0);

// The frame characters of a border type: top-left, top, top-right, side-left, side-right,
// bottom-left, bottom, bottom-right (code page 437).
struct BorderChars {
  std::uint8_t tl, t, tr, l, r, bl, b, br;
};
BorderChars border_chars(int border);

}  // namespace mv::kit
