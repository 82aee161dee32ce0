/*
 * Draws a menu into a window and runs the loop that moves its bar until a key or click ends it.
 * Each pass redraws the menu, publishes the help category of the item under the bar and waits in
 * read_key(); the code it gets moves the bar, is ignored, or leaves through one closing step that
 * restores the help category. Inside the loop the bar index always names a selectable item,
 * because the moving helpers return such an item or the index they were given.
 */
#include "kit/menu.h"

#include <cctype>
#include <cstdlib>

#include "kit/key_reader.h"
#include "platform/keys.h"

namespace mv::kit {

namespace {

// The cast keeps code page 437 bytes above 0x7F from reaching toupper() as negative values, which
// it does not accept.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The letter an Alt+letter key stands for, or 0.
char alt_letter(int key) {
  // Scan codes follow the keyboard's layout, not the alphabet, so the letter comes from the index
  // of the match in this A to Z list.
  static constexpr int kScans[26] = {kScanA, kScanB, kScanC, kScanD, kScanE, kScanF, kScanG,
                                     kScanH, kScanI, kScanJ, kScanK, kScanL, kScanM, kScanN,
                                     kScanO, kScanP, kScanQ, kScanR, kScanS, kScanT, kScanU,
                                     kScanV, kScanW, kScanX, kScanY, kScanZ};
  if (char_code(key) != 0) return 0;
  for (int i = 0; i < 26; ++i)
    if (scan_code(key) == kScans[i]) return static_cast<char>('A' + i);
  return 0;
}

// Drawing and click testing share this width, so a click on the padding of a wide bar still hits
// its item.
int bar_cells(const MenuSpec& desc, const MenuItem& item) {
  return desc.bar_width > 0 ? desc.bar_width : static_cast<int>(item.text.size());
}

void draw_item(Window& w, const MenuSpec& desc, const MenuItem& item, bool under_bar) {
  if (!item.selectable) {
    w.print(item.row, item.col, item.text, desc.disabled_attr);
    return;
  }
  if (under_bar) {
    int width = bar_cells(desc, item);
    std::string cells = item.text;
    if (static_cast<int>(cells.size()) < width) cells.resize(static_cast<std::size_t>(width), ' ');
    w.print(item.row, item.col, cells, desc.bar_attr);
    return;
  }
  // Off the bar the bar's extra width goes back to the item colour.
  int width = bar_cells(desc, item);
  std::string cells = item.text;
  if (static_cast<int>(cells.size()) < width) cells.resize(static_cast<std::size_t>(width), ' ');
  w.print(item.row, item.col, cells, desc.item_attr);
  // Painted after the text, which would otherwise overwrite it in the item colour; -1 means there
  // is no letter in the text to highlight.
  int hp = hot_position(item);
  if (hp >= 0)
    w.put_char(item.row, item.col + hp, static_cast<std::uint8_t>(item.text[hp]), desc.hot_attr);
}

void draw_description(Window& w, const MenuSpec& desc, int bar) {
  if (desc.description_row < 0) return;
  int width = w.cols() - desc.description_col;
  if (width <= 0) return;
  w.print(desc.description_row, desc.description_col, std::string(static_cast<std::size_t>(width), ' '),
          desc.description_attr);
  if (bar >= 0 && bar < static_cast<int>(desc.items.size()))
    w.print(desc.description_row, desc.description_col, desc.items[bar].description,
            desc.description_attr);
}

bool selectable(const MenuSpec& desc, int i) {
  return i >= 0 && i < static_cast<int>(desc.items.size()) && desc.items[i].selectable;
}

// The next selectable item from i in direction step (+1 / -1), wrapping; i when none other.
int step_item(const MenuSpec& desc, int i, int step) {
  int n = static_cast<int>(desc.items.size());
  for (int k = 1; k <= n; ++k) {
    // The added n brings a negative remainder back into range: with 7 items, going left from 0,
    // (-1 % 7 + 7) % 7 = 6. Item i itself is tried last, at k = n.
    int j = ((i + step * k) % n + n) % n;
    if (desc.items[j].selectable) return j;
  }
  return i;
}

bool single_row(const MenuSpec& desc) {
  for (const MenuItem& it : desc.items)
    if (it.row != desc.items.front().row) return false;
  return true;
}

bool single_column(const MenuSpec& desc) {
  for (const MenuItem& it : desc.items)
    if (it.col != desc.items.front().col) return false;
  return true;
}

// The selectable item nearest in column on the nearest row above (step -1) or below (+1),
// wrapping from the last row to the first; i when there is none.
int step_row(const MenuSpec& desc, int i, int step) {
  const int row = desc.items[i].row;
  const int col = desc.items[i].col;
  int best_row_dist = 0;
  int best = -1;
  int best_col_dist = 0;
  int min_row = row, max_row = row;
  for (const MenuItem& it : desc.items) {
    min_row = std::min(min_row, it.row);
    max_row = std::max(max_row, it.row);
  }
  // The rows form a ring of this length. With rows 0 and 1, moving down from row 1 gives row 0 the
  // distance (-1 % 2 + 2) % 2 = 1.
  const int span = max_row - min_row + 1;
  for (int j = 0; j < static_cast<int>(desc.items.size()); ++j) {
    const MenuItem& it = desc.items[j];
    if (!it.selectable || it.row == row) continue;
    int d = ((it.row - row) * step % span + span) % span;  // rows away in direction step
    int cd = std::abs(it.col - col);
    // Row distance decides before column distance, and on a full tie the earlier item in the list
    // stays.
    if (best < 0 || d < best_row_dist || (d == best_row_dist && cd < best_col_dist)) {
      best = j;
      best_row_dist = d;
      best_col_dist = cd;
    }
  }
  return best < 0 ? i : best;
}

int item_at(Window& w, const MenuSpec& desc, int screen_row, int screen_col) {
  for (int j = 0; j < static_cast<int>(desc.items.size()); ++j) {
    const MenuItem& it = desc.items[j];
    if (!it.selectable) continue;
    int width = bar_cells(desc, it);
    if (screen_row == w.screen_row(it.row) && screen_col >= w.screen_col(it.col) &&
        screen_col < w.screen_col(it.col) + width)
      return j;
  }
  return -1;
}

}  // namespace

// An explicit hot letter is looked for in either case; when the text lacks it nothing is
// highlighted, yet hot_letter() still reports it and the key works.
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

void draw_menu(Window& w, const MenuSpec& desc, int bar) {
  for (int j = 0; j < static_cast<int>(desc.items.size()); ++j)
    draw_item(w, desc, desc.items[j], j == bar);
  draw_description(w, desc, bar);
}

MenuResult run_menu(Window& w, const MenuSpec& desc, int start) {
  MenuResult result;
  int n = static_cast<int>(desc.items.size());
  int bar = selectable(desc, start) ? start : -1;
  if (bar < 0) {
    for (int j = 0; j < n && bar < 0; ++j)
      if (desc.items[j].selectable) bar = j;
  }
  // Leaves before the cursor or help category is touched; past this point n is at least 1 and bar
  // is a valid index.
  if (bar < 0) return result;

  const int saved_help = help_category();
  const bool one_row = single_row(desc);
  const bool one_column = single_column(desc);
  auto finish = [&](int index, int key) {
    set_help_category(saved_help);
    result.index = index;
    result.tag = index >= 0 ? desc.items[index].tag : 0;
    result.key = key;
    // The bar's place before the choice: after a hot letter or click it can differ from index, and
    // the redraw below moves the bar to the chosen item.
    result.bar = bar;
    if (index >= 0) draw_menu(w, desc, index);
    return result;
  };

  bool hidden = !screen().cursor_visible();
  screen().set_cursor_visible(false);
  for (;;) {
    draw_menu(w, desc, bar);
    const MenuItem& cur = desc.items[bar];
    w.set_cursor(cur.row, cur.col);
    // An item without a category gets the one from before the menu, not that of the item the bar
    // just left.
    set_help_category(cur.help != 0 ? cur.help : saved_help);
    int key = read_key();
    // Checked ahead of the switch, so a key listed here loses its usual meaning, even Enter or an
    // arrow.
    for (int k : desc.exit_keys) {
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
        bar = step_item(desc, bar, -1);
        continue;
      case key::Right:
        bar = step_item(desc, bar, +1);
        continue;
      case key::Up:
        bar = (one_row || one_column) ? step_item(desc, bar, -1) : step_row(desc, bar, -1);
        continue;
      case key::Down:
        bar = (one_row || one_column) ? step_item(desc, bar, +1) : step_row(desc, bar, +1);
        continue;
      case key::Home:
        bar = step_item(desc, n - 1, +1);
        continue;
      case key::End:
        bar = step_item(desc, 0, -1);
        continue;
      case kMouseLeftRelease: {
        MouseCell mc = mouse_cell();
        int j = item_at(w, desc, mc.row, mc.col);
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
    // 0 is also what hot_letter() gives for a blank text, so without this test a key with no
    // letter could choose a blank item.
    if (c == 0 || c == ' ') continue;
    for (int j = 0; j < n; ++j) {
      if (desc.items[j].selectable && hot_letter(desc.items[j]) == c) {
        screen().set_cursor_visible(!hidden);
        return finish(j, key);
      }
    }
  }
}

MenuResult run_menu(const WindowSpec& ws, const MenuSpec& desc, int start) {
  Window w(ws);
  return run_menu(w, desc, start);
}

}  // namespace mv::kit
