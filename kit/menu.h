// Bar and pop-up menus of the window kit.
//
// A menu is a list of items placed at (row, col) inside a window: the calendar's main menu
// (two rows of items, a description line below them), the pop-up lists of the holiday
// dialogs (one item per row, a bar of fixed width), the one-row choice menus (weekday,
// occurrence, month) and the cross-references of a help page.
//
// Each item has a text, a hot letter (by default the first capital letter of the text, or its
// first non-blank character when it has none, so "phOne list" has O and "1st" has 1), a tag
// that the caller gets back, a help category that F1 shows while the bar is on the item, and a
// description that is printed on the menu's description line while the bar is on it.
//
// Choosing (run_menu):
//   Left / Right     the previous / next selectable item in list order (wrapping)
//   Up / Down        a one-column list (every item on its own row, all in one column): the
//                    previous / next item (wrapping); otherwise the nearest item on the row
//                    above / below (wrapping over the rows); a menu of one row treats them as
//                    Left / Right
//   Home / End       the first / last selectable item
//   hot letter       chooses its item at once (upper and lower case alike, Alt+letter too)
//   Enter            chooses the bar's item
//   left click       on an item chooses it; elsewhere it is ignored
//   Esc, right click leave without a choice
//   an exit key      (MenuSpec::exit_keys) leaves without a choice and reports the key
// Other keys are ignored. The key reader's idle routine runs while the menu waits.
//
// What the menu leaves behind: the items stay drawn in the window as the menu last showed them
// (the bar on the chosen item); the help category is what it was before run_menu. Items that
// cannot be selected are drawn in their own colour and the bar passes over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/window.h"

namespace mv::kit {

struct MenuItem {
  int row = 0;           // inside the window
  int col = 0;
  std::string text;      // code page 437 bytes
  char hot = 0;          // 0: derived from the text as above
  int tag = 0;           // returned to the caller
  int help = 0;          // help category while the bar is on it; 0 keeps the current one
  std::string description;  // printed on the description line; may be empty
  bool selectable = true;
};

struct MenuSpec {
  std::vector<MenuItem> items;
  std::uint8_t item_attr = 0x07;     // item text
  std::uint8_t hot_attr = 0x0F;      // the hot letter of items the bar is not on
  std::uint8_t bar_attr = 0x70;      // the whole item under the bar
  std::uint8_t disabled_attr = 0x07; // items that cannot be selected
  int bar_width = 0;                 // cells the bar covers from the item's column; 0: the text
  int description_row = -1;          // inside row of the description line; -1: none
  int description_col = 0;
  std::uint8_t description_attr = 0x07;
  std::vector<int> exit_keys;        // keys that end the menu without a choice
};

struct MenuResult {
  int index = -1;  // the chosen item, or -1 when none was chosen
  int tag = 0;     // its tag (0 without a choice)
  int key = 0;     // the key that ended the menu: Enter, the hot letter's key, Esc, an exit
                   // key, kMouseLeftRelease or kMouseRightRelease
  int bar = -1;    // the item the bar was on when the menu ended
  bool chosen() const { return index >= 0; }
};

// The hot letter of an item: item.hot, or the first capital letter of its text, or the first
// non-blank character; 0 for a blank text. Upper case.
char hot_letter(const MenuItem& item);
// Position of the hot letter in the item's text, or -1.
int hot_position(const MenuItem& item);

// Draws every item of desc in w, the bar on item bar (or no bar when bar < 0), and the
// description line for it.
void draw_menu(Window& w, const MenuSpec& desc, int bar);

// Lets the user choose an item of desc, drawn in w, the bar starting on item start (or on the
// first selectable item when start is out of range or not selectable). A menu without a
// selectable item returns at once without a choice (key 0).
MenuResult run_menu(Window& w, const MenuSpec& desc, int start = 0);

// Opens a window of ws, runs the menu in it and closes the window again.
MenuResult run_menu(const WindowSpec& ws, const MenuSpec& desc, int start = 0);

}  // namespace mv::kit
