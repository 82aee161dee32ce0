// The main menu (Esc or / in the calendar, normal mode): a bar menu of sixteen items on screen
// rows 0 and 1 over the calendar's header, with the description of the item under the bar on
// row 2, the bar starting on "Exit".
//
// Each item names the key-table entry whose command it runs (key_table.h), so a command
// plugged into the key table is reached from the menu as well; an item whose command is not
// built yet is shown and does nothing when chosen.
#pragma once

#include <span>

namespace mv::cal {

struct MainMenuItem {
  int row;                  // inside the menu window (screen rows 0-2, columns 1-78)
  int col;
  const char* text;         // its capital letter is the hot letter and the tag
  int help;                 // help category while the bar is on the item
  const char* description;  // shown on row 2
  const char* command;      // the key-table entry it runs
};

// The items, in the order of the bar.
std::span<const MainMenuItem> main_menu_items();

// Opens the menu, lets the user choose and runs the chosen command. While the menu is shown
// the in-calendar flag is clear (so Delete and Exit ask nothing), the menu-active flag is set
// (the clock stands still) and help category 1 is current, or the category of the item under
// the bar.
void open_main_menu();

}  // namespace mv::cal
