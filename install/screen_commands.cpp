// The statements that draw: the installer's screen, banner, hello and display blocks, the
// menu statements and the two input prompts.
#include <algorithm>
#include <cstdlib>

#include "install/interpreter.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/menu.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::install {

namespace {

constexpr std::uint8_t kBlue = 31;  // bright white on blue: the installer's windows
constexpr std::uint8_t kShade = 178;
constexpr std::size_t kBlockMax = 2048;
constexpr std::size_t kMenuMax = 20;

int number(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

void Interpreter::prepare_screen() {
  kit::prepare_windows();
  kit::Window* back = open(0, 0, 23, 79, kit::kBorderNone, 0, 127, false);
  for (int r = 0; r < back->rows(); ++r)
    for (int c = 0; c < back->cols(); ++c) back->put_char(r, c, kShade, 23);
  kit::Window* bottom = open(24, 0, 24, 79, kit::kBorderNone, 0, 112, false);
  bottom->print(0, 0,
                "   Press ENTER to continue the installation or ESC to abort the installation");
  back->activate();
  screen().set_cursor_visible(false);
}

void Interpreter::st_banner() {
  pos_ += 6;
  skip_spaces();
  if (cur() != '"') fail(0, "\nMissing quote:\n    " + statement_text());
  ++pos_;
  std::string t = read_quoted(kScriptMax);
  if (t.empty()) fail(0, "\nNo text:\n     " + statement_text());
  const int len = static_cast<int>(t.size());
  const int r = number(vars_.bannerstart);
  const int c = 37 - len / 2;
  if (banner_ != nullptr) close_window(banner_);
  banner_ = open(r, c, r + 2, c + len + 3, kit::kBorderDouble, kBlue, kBlue, true);
  banner_->print(0, 1, t, kBlue);
  next_line();
}

void Interpreter::st_hello() { text_block(false); }
void Interpreter::st_display() { text_block(true); }

// One line of a block: its quoted text with the variables put in, preceded by a space. The
// width counts 1 for the space, 1 for each character taken from the script and the value's
// length + 1 for each variable (1 for %choice). Leaves the position at the next line.
std::string Interpreter::substitute_line(std::size_t* width) {
  skip_spaces();
  if (cur() != '"') fail(0, "\nMissing quote:\n    " + statement_text());
  ++pos_;
  std::string line = " ";
  std::size_t w = 1;
  while (cur() != '"' && cur() != '\n' && cur() != '\0') {
    if (cur() == '%') {
      struct Sub {
        const char* name;
        const std::string* value;
        bool drops;  // the character after the name is dropped too
      };
      const Sub subs[] = {
          {"choice", &vars_.choice, false},     {"autostart", &vars_.autostart, false},
          {"bootdisk", &vars_.bootdisk, false}, {"chgpath", &vars_.chgpath, true},
          {"outdir", &vars_.outdir, true},      {"indir", &vars_.indir, true}};
      const Sub* hit = nullptr;
      for (const Sub& s : subs)
        if (starts_with_nocase(pos_ + 1, s.name)) {
          hit = &s;
          break;
        }
      if (hit != nullptr) {
        pos_ += 1 + std::string_view(hit->name).size();
        line += *hit->value;
        w += hit->value == &vars_.choice ? 1 : hit->value->size() + 1;
        // A dropped closing quote lets the text run on to the line's end; a line feed or the
        // script's end is never dropped.
        if (hit->drops && cur() != '\n' && cur() != '\0') ++pos_;
        continue;
      }
    }
    line += cur();
    ++w;
    ++pos_;
  }
  next_line();
  *width = w;
  return line;
}

void Interpreter::text_block(bool display) {
  const std::string_view keyword = display ? "display" : "hello";
  if (display && display_ != nullptr) close_window(display_);
  std::vector<std::string> lines;
  std::size_t widest = 0;
  std::size_t total = 0;
  for (;;) {
    pos_ += keyword.size();
    std::size_t w = 0;
    lines.push_back(substitute_line(&w));
    widest = std::max(widest, w);
    total += lines.back().size() + 1;
    if (total > kBlockMax) fail(0, "\nHello_width > hello_string");
    std::size_t i = pos_;
    while (at(i) == ' ') ++i;
    if (!starts_with_nocase(i, keyword)) break;
    pos_ = i;
  }
  const int n = static_cast<int>(lines.size());
  const int w = static_cast<int>(widest);
  const int r = number(vars_.hellostart);
  const int c = 38 - w / 2;
  kit::Window* win = open(r, c, r + n + 1, c + w + 2, kit::kBorderDouble, kBlue, kBlue, true);
  for (int i = 0; i < n; ++i) win->print(i, 0, lines[static_cast<std::size_t>(i)], kBlue);
  screen().set_cursor_visible(false);
  if (display) {
    display_ = win;
    return;
  }
  if (wait_enter_or_esc() == key::Esc) end_with_clear(4, Ending::escape);
  if (banner_ != nullptr) close_window(banner_);
  close_window(win);
}

void Interpreter::st_posmenu() {
  pos_ += 7;
  menu_row_ = static_cast<int>(read_number());
  while (cur() == ' ' || cur() == ',') ++pos_;
  menu_col_ = static_cast<int>(read_number());
  next_line();
}

// The whole block at once: measuring it and defining the menu are the block's two runs.
void Interpreter::st_menu() {
  menu_items_.clear();
  menu_widest_ = 0;
  bool first = true;
  for (;;) {
    pos_ += 4;
    skip_spaces();
    char tag = cur();
    if (tag != '\n' && tag != '\0') ++pos_;
    skip_spaces();
    if (cur() != '"') fail(1, "\nNo start quote:\n     " + statement_text());
    ++pos_;
    std::string text = read_quoted(80);
    next_line();
    if (first) default_tag_ = tag;
    first = false;
    if (menu_items_.size() < kMenuMax) {
      menu_widest_ = std::max(menu_widest_, text.size());
      menu_items_.push_back({tag, std::move(text)});
    }
    std::size_t i = pos_;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    if (!starts_with_nocase(i, "menu")) break;
    pos_ = i;
  }
  if (menu_window_ != nullptr) close_window(menu_window_);
  const int count = static_cast<int>(menu_items_.size());
  const int widest = static_cast<int>(menu_widest_);
  menu_window_ = open(menu_row_, menu_col_, menu_row_ + count + 1, menu_col_ + widest + 1,
                      kit::kBorderSingle, 4, 63, false);
  menu_defined_ = true;
}

void Interpreter::st_getmenu() {
  pos_ += 7;
  skip_spaces();
  if (cur() == '"' && at(pos_ + 1) != '"' && at(pos_ + 1) != '\n' && at(pos_ + 1) != '\0')
    default_tag_ = at(pos_ + 1);
  if (!menu_defined_ || menu_window_ == nullptr)
    fail(1, "\ngetmenu without menu defined:\n     " + statement_text());
  kit::MenuSpec desc;
  int start = 0;
  for (std::size_t i = 0; i < menu_items_.size(); ++i) {
    kit::MenuItem it;
    it.row = static_cast<int>(i);
    it.col = 0;
    it.text = menu_items_[i].text;
    it.hot = it.text.empty() ? 0 : it.text[0];
    it.tag = static_cast<unsigned char>(menu_items_[i].tag);
    desc.items.push_back(it);
    if (menu_items_[i].tag == default_tag_) start = static_cast<int>(i);
  }
  desc.item_attr = kBlue;
  desc.hot_attr = kBlue;
  desc.bar_attr = 112;
  desc.bar_width = static_cast<int>(menu_widest_);
  kit::MenuResult res = kit::run_menu(*menu_window_, desc, start);
  if (!res.chosen()) end_with_clear(-1, Ending::escape);
  vars_.choice = std::string(1, static_cast<char>(res.tag));
  close_window(menu_window_);
  menu_defined_ = false;
  next_line();
}

// Reads %string in a field of n cells at inside (row, col) of a window of the given rectangle,
// with prompt before the field. Esc (or a right click) in the field ends the installation, as
// Esc does everywhere else in it (the bottom line says so). The field shows %string as its
// default: a character typed first replaces the whole of it; any other key first (an arrow,
// Home, End, Backspace, Del, Ctrl-Y, Enter) works on it as the form's keys do.
void Interpreter::read_field(int row, int col, int n, int top, int left, int bottom, int right,
                             std::string_view prompt) {
  kit::Window* w = open(top, left, bottom, right, kit::kBorderDouble, kBlue, kBlue, true);
  screen().set_cursor_visible(true);
  if (!prompt.empty()) w->print(0, 0, prompt, kBlue);
  kit::FormSpec form;
  kit::FormField f;
  f.row = row;
  f.col = col;
  f.tmpl = std::string(static_cast<std::size_t>(n), '*');
  f.input = vars_.string;
  f.upper = true;
  for (char& ch : f.input)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  form.fields.push_back(f);
  form.field_attr = kBlue;
  form.active_attr = kBlue;
  kit::draw_form(*w, form);
  w->set_cursor(row, col);
  const int first = kit::read_key();
  const int ch = char_code(first);
  if (first >= 0 && ch >= 0x20 && ch != 0x7F) form.fields[0].input.clear();
  kit::push_key(first);
  kit::FormResult res = kit::read_form(*w, form);
  if (!res.accepted) end_with_clear(-1, Ending::escape);
  set(Var::string, form.fields[0].input);
  close_window(w);
  screen().set_cursor_visible(false);
}

namespace {
std::string trim_white(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.pop_back();
  return s;
}
}  // namespace

void Interpreter::st_getstring() {
  pos_ += 9;
  long n = read_number();
  if (n < 1 || n > 81) fail(0, "\nGetstring length is zero");
  const int len = static_cast<int>(n);
  const int c = len / 2 > 38 ? 0 : 38 - len / 2;
  const int r = number(vars_.bannerstart);
  read_field(0, 0, len, r, c, r + 2, c + len + 3, {});
  vars_.string = trim_white(vars_.string);
  if (display_ != nullptr) close_window(display_);
  next_line();
}

void Interpreter::st_ask() {
  pos_ += 3;
  skip_spaces();
  if (cur() != '"') fail(-1, "\nMissing start quote on ask statement");
  ++pos_;
  std::string prompt = read_quoted(81);
  long n = read_number();
  if (n <= 0) {
    fail(0, "\nAsk length is zero\nscript = " + text_.substr(std::min(pos_, text_.size()), 10) +
                "\nask string = " + prompt);
  }
  n = std::min<long>(n, static_cast<long>(capacity(Var::string)));
  const int len = static_cast<int>(n);
  const int p = static_cast<int>(prompt.size());
  const int c = 38 - (len + p) / 2;
  const int r = number(vars_.bannerstart);
  read_field(0, p, len, r, c, r + 2, c + len + p + 4, prompt);
  std::string s = vars_.string;
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  vars_.string = trim_white(s);
  next_line();
}

}  // namespace mv::install
