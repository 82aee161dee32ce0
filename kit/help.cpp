/*
 * Keeps the help settings and the category stack in one shared state, and runs help when the hot
 * key calls show_help(). That function picks a category, opens the window, then the file, and
 * turns the category into a text offset for show_category(), which alternates between drawing a
 * page and reading a key until the user leaves. Screen state is noted before the window opens and
 * put back after it closes. The setters only store values for the next show_help(), except that
 * define_help() also registers the key.
 */
#include "kit/help.h"

#include <cctype>
#include <memory>

#include "kit/help_file.h"
#include "kit/key_reader.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/screen.h"

namespace mv::kit {

namespace {

constexpr int kHintCol = 52;   // in the bottom border, from the window's left edge
constexpr int kHintWidth = 9;  // "PgUp/PgDn"

struct HelpState {
  std::string file_name = "MORVANDA.HLP";
  int hot_key = 0;
  HelpColors colors;
  int top = 3, left = 8, bottom = 23, right = 72;
  int border = 1;
  bool titled = true;
  std::vector<std::string> dirs{""};
  std::function<std::string(int)> title_of;
  std::vector<int> stack;
};
// Built on the first call, so a setter may run at any time, even during static initialisation.
HelpState& hs() {
  static HelpState s;
  return s;
}

std::string title_for(int category) {
  if (hs().title_of) return hs().title_of(category);
  return "[ Help ]";
}

// The file under its name, or else its name in lower case, in each directory in turn.
std::unique_ptr<HelpFile> open_help_file() {
  std::string lower = hs().file_name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& dir : hs().dirs) {
    // With the directories "a" and "" the tries are a/MORVANDA.HLP, a/morvanda.hlp, MORVANDA.HLP,
    // morvanda.hlp; the first that opens wins.
    for (const std::string& name : {hs().file_name, lower}) {
      std::string path = dir.empty() ? name : dir + "/" + name;
      if (std::unique_ptr<HelpFile> f = HelpFile::open(path)) return f;
    }
  }
  return nullptr;
}

// Drops the keys typed ahead; a break request stays for the reader to handle.
void drop_typed_ahead() {
  std::vector<InputEvent> breaks;
  while (kb_wait(0)) {
    std::optional<InputEvent> e = kb_next();
    if (e && e->kind == InputEvent::brk) breaks.push_back(*e);
  }
  // Put back only after the loop, which would otherwise read the same breaks again. Going from
  // last to first keeps their order when each goes in front of the others.
  for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) kb_unget(*it);
}

// A message in the window and a key wait.
void message(Window& w, const std::string& text) {
  w.clear();
  w.move_to(0, 0);
  w.write(text + "\nPress a key to continue.", hs().colors.text);
  read_key();
}

// The paging hint in the bottom border: both directions, one, or none (border characters).
void draw_hint(Window& w, bool up, bool down) {
  const WindowSpec& d = w.desc();
  if (d.border == kBorderNone) return;
  const int row = d.bottom;
  const int col = d.left + kHintCol;
  // A window too narrow for all nine columns gets no hint. With the default columns 8 to 72 the
  // hint takes 60 to 68 and fits.
  if (col + kHintWidth > d.right) return;
  std::string hint = up && down ? "PgUp/PgDn" : up ? "PgUp" : down ? "PgDn" : "";
  const std::uint8_t fill = border_chars(d.border).b;
  Screen& s = screen();
  // Right-aligned: "PgUp" in columns 60 to 68 starts at 65, and 60 to 64 get the border character,
  // which also wipes a longer hint left by another page. With an empty hint k stays negative and
  // the string is not indexed.
  const int start = col + kHintWidth - static_cast<int>(hint.size());
  for (int c = col; c < col + kHintWidth; ++c) {
    const int k = c - start;
    const std::uint8_t ch = k >= 0 ? static_cast<std::uint8_t>(hint[k]) : fill;
    s.put(row, c, ch, d.border_attr);
  }
}

// Shows the category whose text starts at start until the user leaves help. A chosen
// cross-reference moves to its category (the window retitled with its name).
void show_category(Window& w, HelpFile& file, std::uint32_t start) {
  const HelpColors& hc = hs().colors;
  int page_no = 0;
  bool draw = true;  // a key that changes no page leaves the page and its bar as they are
  int bar = 0;
  HelpPage page;
  MenuSpec refs;
  refs.item_attr = hc.xref;
  refs.hot_attr = hc.xref;
  refs.bar_attr = hc.bar;
  // These keys have to end the menu, or a page with references could not be turned.
  refs.exit_keys = {key::PgUp, key::PgDn};
  for (;;) {
    if (draw) {
      draw = false;
      bar = 0;
      page = file.page(start, page_no);
      // The file may give a lower page than asked for; taking its number keeps the PgUp test and
      // the hint right.
      page_no = page.number;
      w.clear();
      refs.items.clear();
      for (int r = 0; r < static_cast<int>(page.lines.size()) && r < w.rows(); ++r) {
        for (const HelpSpan& sp : split_help_line(page.lines[r])) {
          w.print(r, sp.col, sp.text, sp.xref ? hc.xref : hc.text);
          // A reference that starts right of the window does not become an item, so the bar cannot
          // move to a place that is not shown. Lines below the last row are left out by the loop
          // in the same way.
          if (!sp.xref || sp.col >= w.cols()) continue;
          MenuItem it;
          it.row = r;
          it.col = sp.col;
          it.text = sp.text;
          // split_help_line() yields no empty spans, so there is a first character to take.
          it.hot = static_cast<char>(std::toupper(static_cast<unsigned char>(sp.text[0])));
          refs.items.push_back(it);
        }
      }
      draw_hint(w, page_no > 0, page.more);
    }

    int key = 0;
    if (!refs.items.empty()) {
      MenuResult m = run_menu(w, refs, bar);
      bar = m.bar;
      if (m.chosen()) {
        const std::string name = refs.items[m.index].text;
        if (std::optional<std::uint32_t> at = file.find(name)) {
          start = *at;
          page_no = 0;
          // Keeps the background half of the window colour and sets the foreground: 0x17 gives
          // 0x1E.
          w.set_title("[ " + name + " ]", static_cast<std::uint8_t>((hc.window & 0xF0) | 0x0E));
        } else {
          message(w, "Help category not found:  " + name);
        }
        // Needed after a failed lookup too, because the message has replaced the page; start and
        // page_no are then unchanged and the same page comes back.
        draw = true;
        continue;
      }
      key = m.key;
    } else {
      key = read_key();
    }
    if (key == key::Esc || key == kMouseRightRelease) {
      drop_typed_ahead();
      return;
    }
    if (key == key::PgUp && page_no > 0) {
      --page_no;
      draw = true;
    }
    if (key == key::PgDn && page.more) {
      ++page_no;
      draw = true;
    }
  }
}

}  // namespace

void define_help(const std::string& file_name, int hot_key, const HelpColors& colors) {
  HelpState& s = hs();
  // The old key goes first: in the other order, defining the same key twice would remove the new
  // registration. A hot key of 0 means none.
  if (s.hot_key != 0) set_hot_key(s.hot_key, nullptr);
  s.file_name = file_name;
  s.hot_key = hot_key;
  s.colors = colors;
  if (hot_key != 0) set_hot_key(hot_key, &show_help);
}

void define_help_window(int top, int left, int bottom, int right, int border, bool titled) {
  HelpState& s = hs();
  s.top = top;
  s.left = left;
  s.bottom = bottom;
  s.right = right;
  s.border = border;
  s.titled = titled;
}

void set_help_directories(std::vector<std::string> dirs) {
  // An empty list becomes the current directory, since open_help_file() would otherwise have
  // nothing to try.
  hs().dirs = dirs.empty() ? std::vector<std::string>{""} : std::move(dirs);
}

void set_help_titles(std::function<std::string(int)> title_of) {
  hs().title_of = std::move(title_of);
}

void push_help() { hs().stack.push_back(help_category()); }

void push_and_set_help(int category) {
  push_help();
  set_help_category(category);
}

void pop_help() {
  if (hs().stack.empty()) return;
  set_help_category(hs().stack.back());
  hs().stack.pop_back();
}

int help_stack_depth() { return static_cast<int>(hs().stack.size()); }

void show_help() {
  HelpState& s = hs();
  const int saved_category = help_category();
  Screen& scr = screen();
  const bool cursor_shown = scr.cursor_visible();
  const int cursor_row = scr.cursor_row(), cursor_col = scr.cursor_col();
  const bool pointer_shown = mouse_state().pointer_shown;
  if (pointer_shown) mouse_hide();

  int category = saved_category;
  // Goes from the newest entry to the oldest without popping: with a stack of 16, 0 and a current
  // category of 0, the 0 is skipped and 16 is shown.
  for (auto it = s.stack.rbegin(); category == 0 && it != s.stack.rend(); ++it) category = *it;

  {
    // The inner block closes the window before the cursor and the pointer are restored, so closing
    // it cannot disturb them afterwards.
    std::unique_ptr<Window> owned =
        open_window(s.top, s.left, s.bottom, s.right, s.border, s.colors.window, s.colors.window);
    Window& w = *owned;
    scr.set_cursor_visible(false);
    // Checked before the file is opened, so without a category a missing file is not reported.
    if (category == 0) {
      message(w, "No help category defined.");
    } else if (std::unique_ptr<HelpFile> file = open_help_file(); !file) {
      message(w, "Help file not found:  " + s.file_name);
    } else if (std::optional<std::uint32_t> at = file->find(category); !at) {
      message(w, "Help category not found:  " + std::to_string(category));
    } else {
      if (s.titled)
        w.set_title(title_for(category),
                    static_cast<std::uint8_t>((s.colors.window & 0xF0) | 0x0E));
      show_category(w, *file, *at);
    }
  }
  scr.set_cursor(cursor_row, cursor_col);
  scr.set_cursor_visible(cursor_shown);
  if (pointer_shown) mouse_show();
  set_help_category(saved_category);
}

}  // namespace mv::kit
