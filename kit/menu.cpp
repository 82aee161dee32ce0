#include "kit/menu.h"

#include <cctype>
#include <cstdlib>

#include "kit/key_reader.h"
#include "platform/keys.h"

namespace mv::kit {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The letter an Alt+letter key stands for, or 0.
char alt_letter(int key) {
  static constexpr int kScans[26] = {kScanA, kScanB, kScanC, kScanD, kScanE, kScanF, kScanG,
                                     kScanH, kScanI, kScanJ, kScanK, kScanL, kScanM, kScanN,
                                     kScanO, kScanP, kScanQ, kScanR, kScanS, kScanT, kScanU,
                                     kScanV, kScanW, kScanX, kScanY, kScanZ};
  if (char_code(key) != 0) return 0;
  for (int i = 0; i < 26; ++i)
    if (scan_code(key) == kScans[i]) return static_cast<char>('A' + i);
  return 0;
}

int bar_cells(const MenuSpec& spec, const MenuItem& item) {
  return spec.bar_width > 0 ? spec.bar_width : static_cast<int>(item.text.size());
}

void draw_item(Window& w, const MenuSpec& spec, const MenuItem& item, bool under_bar) {
  if (!item.selectable) {
    w.print(item.row, item.col, item.text, spec.disabled_attr);
    return;
  }
  if (under_bar) {
    int width = bar_cells(spec, item);
    std::string cells = item.text;
    if (static_cast<int>(cells.size()) < width) cells.resize(static_cast<std::size_t>(width), ' ');
    w.print(item.row, item.col, cells, spec.bar_attr);
    return;
  }
  // Off the bar the bar's extra width goes back to the item colour.
  int width = bar_cells(spec, item);
  std::string cells = item.text;
  if (static_cast<int>(cells.size()) < width) cells.resize(static_cast<std::size_t>(width), ' ');
  w.print(item.row, item.col, cells, spec.item_attr);
  int hp = hot_position(item);
  if (hp >= 0)
    w.put_char(item.row, item.col + hp, static_cast<std::uint8_t>(item.text[hp]), spec.hot_attr);
}

void draw_description(Window& w, const MenuSpec& spec, int bar) {
  if (spec.description_row < 0) return;
  int width = w.cols() - spec.description_col;
  if (width <= 0) return;
  w.print(spec.description_row, spec.description_col, std::string(static_cast<std::size_t>(width), ' '),
          spec.description_attr);
  if (bar >= 0 && bar < static_cast<int>(spec.items.size()))
    w.print(spec.description_row, spec.description_col, spec.items[bar].description,
            spec.description_attr);
}

bool selectable(const MenuSpec& spec, int i) {
  return i >= 0 && i < static_cast<int>(spec.items.size()) && spec.items[i].selectable;
}

// The next selectable item from i in direction step (+1 / -1), wrapping; i when none other.
int step_item(const MenuSpec& spec, int i, int step) {
  int n = static_cast<int>(spec.items.size());
  for (int k = 1; k <= n; ++k) {
    int j = ((i + step * k) % n + n) % n;
    if (spec.items[j].selectable) return j;
  }
  return i;
}

bool single_row(const MenuSpec& spec) {
  for (const MenuItem& it : spec.items)
    if (it.row != spec.items.front().row) return false;
  return true;
}

bool single_column(const MenuSpec& spec) {
  for (const MenuItem& it : spec.items)
    if (it.col != spec.items.front().col) return false;
  return true;
}

// The selectable item nearest in column on the nearest row above (step -1) or below (+1),
// wrapping from the last row to the first; i when there is none.
int step_row(const MenuSpec& spec, int i, int step) {
  const int row = spec.items[i].row;
  const int col = spec.items[i].col;
  int best_row_dist = 0;
  int best = -1;
  int best_col_dist = 0;
  int min_row = row, max_row = row;
  for (const MenuItem& it : spec.items) {
    min_row = std::min(min_row, it.row);
    max_row = std::max(max_row, it.row);
  }
  const int span = max_row - min_row + 1;
  for (int j = 0; j < static_cast<int>(spec.items.size()); ++j) {
    const MenuItem& it = spec.items[j];
    if (!it.selectable || it.row == row) continue;
    int d = ((it.row - row) * step % span + span) % span;  // rows away in direction step
    int cd = std::abs(it.col - col);
    if (best < 0 || d < best_row_dist || (d == best_row_dist && cd < best_col_dist)) {
      best = j;
      best_row_dist = d;
      best_col_dist = cd;
    }
  }
  return best < 0 ? i : best;
}

int item_at(Window& w, const MenuSpec& spec, int screen_row, int screen_col) {
  for (int j = 0; j < static_cast<int>(spec.items.size()); ++j) {
    const MenuItem& it = spec.items[j];
    if (!it.selectable) continue;
    int width = bar_cells(spec, it);
    if (screen_row == w.screen_row(it.row) && screen_col >= w.screen_col(it.col) &&
        screen_col < w.screen_col(it.col) + width)
      return j;
  }
  return -1;
}

}  // namespace

int hot_position(const MenuItem& item) {
  const std::string& t = item.text;
  if (item.hot != 0) {
    char h = upper(item.hot);
    for (std::size_t i = 0; i < t.size(); ++i)
      if (upper(t[i]) == h) return static_cast<int>(i);
    return -1;
  }
  for (std::size_t i = 0; i < t.size(); ++i)
    if (std::isupper(static_cast<unsigned char>(t[i]))) return static_cast<int>(i);
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] != ' ') return static_cast<int>(i);
  return -1;
}

char hot_letter(const MenuItem& item) {
  if (item.hot != 0) return upper(item.hot);
  int p = hot_position(item);
  return p < 0 ? 0 : upper(item.text[p]);
}

void draw_menu(Window& w, const MenuSpec& spec, int bar) {
  for (int j = 0; j < static_cast<int>(spec.items.size()); ++j)
    draw_item(w, spec, spec.items[j], j == bar);
  draw_description(w, spec, bar);
}

MenuResult run_menu(Window& w, const MenuSpec& spec, int start) {
  MenuResult result;
  int n = static_cast<int>(spec.items.size());
  int bar = selectable(spec, start) ? start : -1;
  if (bar < 0) {
    for (int j = 0; j < n && bar < 0; ++j)
      if (spec.items[j].selectable) bar = j;
  }
  if (bar < 0) return result;

  const int saved_help = help_category();
  const bool one_row = single_row(spec);
  const bool one_column = single_column(spec);
  auto finish = [&](int index, int key) {
    set_help_category(saved_help);
    result.index = index;
    result.tag = index >= 0 ? spec.items[index].tag : 0;
    result.key = key;
    if (index >= 0) draw_menu(w, spec, index);
    return result;
  };

  bool hidden = !screen().cursor_visible();
  screen().set_cursor_visible(false);
  for (;;) {
    draw_menu(w, spec, bar);
    const MenuItem& cur = spec.items[bar];
    w.set_cursor(cur.row, cur.col);
    set_help_category(cur.help != 0 ? cur.help : saved_help);
    int key = read_key();
    for (int k : spec.exit_keys) {
      if (k == key) {
        screen().set_cursor_visible(!hidden);
        return finish(-1, key);
      }
    }
    switch (key) {
      case key::Esc:
      case kMouseRightRelease:
        screen().set_cursor_visible(!hidden);
        return finish(-1, key);
      case key::Enter:
        screen().set_cursor_visible(!hidden);
        return finish(bar, key);
      case key::Left:
        bar = step_item(spec, bar, -1);
        continue;
      case key::Right:
        bar = step_item(spec, bar, +1);
        continue;
      case key::Up:
        bar = (one_row || one_column) ? step_item(spec, bar, -1) : step_row(spec, bar, -1);
        continue;
      case key::Down:
        bar = (one_row || one_column) ? step_item(spec, bar, +1) : step_row(spec, bar, +1);
        continue;
      case key::Home:
        bar = step_item(spec, n - 1, +1);
        continue;
      case key::End:
        bar = step_item(spec, 0, -1);
        continue;
      case kMouseLeftRelease: {
        MouseCell mc = mouse_cell();
        int j = item_at(w, spec, mc.row, mc.col);
        if (j >= 0) {
          screen().set_cursor_visible(!hidden);
          return finish(j, key);
        }
        continue;
      }
      default:
        break;
    }
    char c = char_code(key) != 0 ? upper(static_cast<char>(char_code(key))) : alt_letter(key);
    if (c == 0 || c == ' ') continue;
    for (int j = 0; j < n; ++j) {
      if (spec.items[j].selectable && hot_letter(spec.items[j]) == c) {
        screen().set_cursor_visible(!hidden);
        return finish(j, key);
      }
    }
  }
}

MenuResult run_menu(const WindowSpec& ws, const MenuSpec& spec, int start) {
  Window w(ws);
  return run_menu(w, spec, start);
}

}  // namespace mv::kit
