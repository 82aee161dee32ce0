/*
 * Draws windows straight into the shared screen cells and keeps, per window, a copy of what it
 * covered. The constructor fixes the geometry, saves the cells, draws and then registers the
 * window; close puts the cells back and unregisters it. Printing turns inside coordinates into
 * screen ones by adding in_top_ and in_left_, after checks against rows_ and cols_. The list of
 * open windows and the active pointer are shared by all windows and own none of them.
 */
#include "kit/window.h"

#include <algorithm>

namespace mv::kit {

namespace {
Window*& active_window() {
  static Window* w = nullptr;
  return w;
}
// Every open window, in the order of opening.
std::vector<Window*>& open_windows() {
  static std::vector<Window*> v;
  return v;
}
constexpr int kShadowCols = 2;
constexpr std::uint8_t kShadowAttr = 0x08;
}  // namespace

// Numbers without a case, kBorderNone among them, get the single-line frame, so callers that want
// no frame must test for that first.
BorderChars border_chars(int border) {
  switch (border) {
    case kBorderDouble: return {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC};
    case kBorderDoubleTop: return {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE};
    case kBorderDoubleSide: return {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD};
    case kBorderBlock: return {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB};
    default: return {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9};
  }
}

Window::Window(const WindowSpec& desc) : desc_(desc) {
  desc_.top = std::clamp(desc_.top, 0, kScreenRows - 1);
  desc_.left = std::clamp(desc_.left, 0, kScreenCols - 1);
  // Clamped against the top already corrected, so the lower limit never exceeds the upper and at
  // least one row remains.
  desc_.bottom = std::clamp(desc_.bottom, desc_.top, kScreenRows - 1);
  desc_.right = std::clamp(desc_.right, desc_.left, kScreenCols - 1);
  int b = desc_.border == kBorderNone ? 0 : 1;
  in_top_ = desc_.top + b;
  in_left_ = desc_.left + b;
  // Rows 10 to 15 with a border give 6 - 2 = 4; a bordered window one row high would give -1 and
  // gets 0.
  rows_ = std::max(0, desc_.bottom - desc_.top + 1 - 2 * b);
  cols_ = std::max(0, desc_.right - desc_.left + 1 - 2 * b);

  Screen& s = screen();
  save_top_ = desc_.top;
  save_left_ = desc_.left;
  save_bottom_ = std::min(desc_.bottom + (desc_.shadow ? 1 : 0), kScreenRows - 1);
  save_right_ = std::min(desc_.right + (desc_.shadow ? kShadowCols : 0), kScreenCols - 1);
  // Must come before any drawing. The row by row order is the index order that close and
  // draw_beneath count on.
  for (int r = save_top_; r <= save_bottom_; ++r)
    for (int c = save_left_; c <= save_right_; ++c) saved_.push_back(s.at(r, c));

  s.fill(desc_.top, desc_.left, desc_.bottom, desc_.right, Cell{' ', desc_.attr});
  if (b) draw_border();
  if (desc_.shadow) {
    for (int r = desc_.top + 1; r <= desc_.bottom + 1; ++r)
      for (int c = desc_.right + 1; c <= desc_.right + kShadowCols; ++c)
        s.set_attr(r, c, kShadowAttr);
    for (int c = desc_.left + kShadowCols; c <= desc_.right; ++c)
      s.set_attr(desc_.bottom + 1, c, kShadowAttr);
  }
  open_ = true;
  open_windows().push_back(this);
  previous_active_ = active_window();
  active_window() = this;
}

Window::~Window() { close(); }

// Swaps the covered cells in, runs draw on them, then takes the result into saved_ and puts the
// window's look back.
void Window::draw_beneath(const std::function<void()>& draw) {
  if (!open_ || beneath_) {
    draw();
    return;
  }
  // The draw runs on what lies beneath, so that the cells it does not touch stay as they were
  // there and never take the window's own look.
  Screen& s = screen();
  std::vector<Cell> look;
  look.reserve(saved_.size());
  std::size_t k = 0;
  for (int r = save_top_; r <= save_bottom_; ++r)
    for (int c = save_left_; c <= save_right_; ++c) {
      look.push_back(s.at(r, c));
      s.put(r, c, saved_[k++]);
    }
  // Clears beneath_ on every way out, an exception from draw included. The assignment yields
  // beneath_ itself, which the reference on binds to.
  struct Beneath {
    bool& on;
    ~Beneath() { on = false; }
  } beneath{beneath_ = true};
  draw();
  // draw closed the window: its cells are already given back and saved_ is empty, so indexing it
  // below would run past the end.
  if (!open_) return;
  std::size_t i = 0;
  for (int r = save_top_; r <= save_bottom_; ++r)
    for (int c = save_left_; c <= save_right_; ++c) {
      saved_[i] = s.at(r, c);
      s.put(r, c, look[i]);
      ++i;
    }
}

void Window::close() {
  if (!open_) return;
  Screen& s = screen();
  std::size_t i = 0;
  for (int r = save_top_; r <= save_bottom_; ++r)
    for (int c = save_left_; c <= save_right_; ++c) s.put(r, c, saved_[i++]);
  saved_.clear();
  open_ = false;
  auto& list = open_windows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (active_window() == this) {
    // The window active before this one, when it is still open; else the latest open one.
    bool prev_open = std::find(list.begin(), list.end(), previous_active_) != list.end();
    // With a, b and c opened in turn and b closed first, closing c finds b gone from the list and
    // activates a.
    active_window() = prev_open ? previous_active_ : (list.empty() ? nullptr : list.back());
  }
}

void Window::draw_border() {
  Screen& s = screen();
  BorderChars bc = border_chars(desc_.border);
  std::uint8_t a = desc_.border_attr;
  int t = desc_.top, l = desc_.left, bo = desc_.bottom, r = desc_.right;
  s.put(t, l, bc.tl, a);
  s.put(t, r, bc.tr, a);
  s.put(bo, l, bc.bl, a);
  s.put(bo, r, bc.br, a);
  for (int c = l + 1; c < r; ++c) {
    s.put(t, c, bc.t, a);
    s.put(bo, c, bc.b, a);
  }
  for (int row = t + 1; row < bo; ++row) {
    s.put(row, l, bc.l, a);
    s.put(row, r, bc.r, a);
  }
  // Drawn last, over the top line. Between columns 24 and 57 the width is 32, so 9 characters
  // start at 25 + 11 = 36.
  if (!desc_.title.empty() && r - l - 1 > 0) {
    int width = r - l - 1;
    std::string title = desc_.title.substr(0, static_cast<std::size_t>(width));
    int col = l + 1 + (width - static_cast<int>(title.size())) / 2;
    s.print(t, col, title, desc_.title_attr);
  }
}

void Window::print(int row, int col, std::string_view text) { print(row, col, text, desc_.attr); }

void Window::print(int row, int col, std::string_view text, std::uint8_t attr) {
  if (!open_ || row < 0 || row >= rows_) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Characters left of the inside are skipped but still counted: "abcd" at column -2 shows "cd"
    // at column 0.
    if (c < 0) continue;
    if (c >= cols_) break;
    screen().put(in_top_ + row, in_left_ + c, static_cast<std::uint8_t>(text[i]), attr);
  }
}

void Window::put_char(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (!open_ || row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  screen().put(in_top_ + row, in_left_ + col, ch, attr);
}

void Window::recolor(int row, int col, int n, std::uint8_t attr) {
  if (!open_ || row < 0 || row >= rows_) return;
  for (int i = 0; i < n; ++i) {
    int c = col + i;
    if (c < 0 || c >= cols_) continue;
    screen().set_attr(in_top_ + row, in_left_ + c, attr);
  }
}

// Cells outside come back as spaces, so the result keeps its length of n; a later window drawn on
// top is read too.
std::string Window::text(int row, int col, int n) const {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int c = col + i;
    bool in = row >= 0 && row < rows_ && c >= 0 && c < cols_;
    s.push_back(in ? static_cast<char>(screen().at(in_top_ + row, in_left_ + c).ch) : ' ');
  }
  return s;
}

void Window::clear() {
  if (!open_ || rows_ == 0 || cols_ == 0) return;
  screen().fill(in_top_, in_left_, in_top_ + rows_ - 1, in_left_ + cols_ - 1,
                Cell{' ', desc_.attr});
  // Only the print position goes home; the hardware cursor stays.
  print_row_ = print_col_ = 0;
}

void Window::clear_row(int row) {
  if (!open_ || row < 0 || row >= rows_ || cols_ == 0) return;
  screen().fill(in_top_ + row, in_left_, in_top_ + row, in_left_ + cols_ - 1,
                Cell{' ', desc_.attr});
}

void Window::move_to(int row, int col) {
  print_row_ = row;
  print_col_ = col;
  set_cursor(row, col);
}

void Window::write(std::string_view text) { write(text, desc_.attr); }

// There is no wrapping or scrolling: past the edge put_char drops the character while the position
// still advances. "\b" moves without erasing.
void Window::write(std::string_view text, std::uint8_t attr) {
  for (char ch : text) {
    switch (ch) {
      case '\n': ++print_row_; print_col_ = 0; break;
      case '\r': print_col_ = 0; break;
      case '\b': if (print_col_ > 0) --print_col_; break;
      default:
        put_char(print_row_, print_col_, static_cast<std::uint8_t>(ch), attr);
        ++print_col_;
        break;
    }
  }
  set_cursor(print_row_, print_col_);
}

void Window::set_cursor(int row, int col) {
  if (!open_) return;
  // The inner max keeps the clamp limits in order when the inside is empty.
  screen().set_cursor(in_top_ + std::clamp(row, 0, std::max(rows_ - 1, 0)),
                      in_left_ + std::clamp(col, 0, std::max(cols_ - 1, 0)));
}

void Window::set_title(std::string_view title, std::uint8_t attr) {
  desc_.title = std::string(title);
  desc_.title_attr = attr;
  if (open_ && desc_.border != kBorderNone) draw_border();
}

void Window::activate() {
  if (open_) active_window() = this;
}

Window* Window::active() { return active_window(); }

void prepare_windows() {
  // The results are dropped: the calls matter because a function-local static is built on first
  // use and destroyed in reverse order of construction.
  screen();
  open_windows();
  active_window();
}

std::unique_ptr<Window> open_window(int top, int left, int bottom, int right, int border,
                                    std::uint8_t border_attr, std::uint8_t attr,
                                    std::string_view title, std::uint8_t title_attr) {
  WindowSpec s;
  s.top = top;
  s.left = left;
  s.bottom = bottom;
  s.right = right;
  s.border = border;
  s.border_attr = border_attr;
  s.attr = attr;
  s.title = std::string(title);
  s.title_attr = title_attr;
  return std::make_unique<Window>(s);
}

}  // namespace mv::kit
