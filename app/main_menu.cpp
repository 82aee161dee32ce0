/*
 * Shows the bar menu over the top three screen rows and runs the key-table command behind the
 * chosen item. The item table supplies positions, texts, help categories and command names; a menu
 * description is built from it in the same order, so the index the menu returns also selects the
 * table row. The row's command name is then looked up in the key table, and that entry's routine
 * is called directly rather than through dispatch_key. The help category is saved before the menu
 * opens and put back on each way out, except after commands that manage it themselves.
 */
#include "app/main_menu.h"

#include <cstring>

#include "app/key_table.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/key_reader.h"
#include "kit/menu.h"
#include "kit/window.h"

namespace mv::cal {

namespace {

// clang-format off
const MainMenuItem kItems[] = {
  {0,  1, "Alarm",            2, "                                  Set alarm",                                     "Alarm"},
  {0,  8, "Find",             3, "                              Find a text string",                              "Find"},
  {0, 14, "Prtnote",          4, "                      Send today's notes to the printer",                       "Print note"},
  {0, 23, "eXport",           6, "                      Export today's notes to ASCII file",                      "Export"},
  {0, 31, "Import",           7, "                    Import ASCII file into today's notes",                      "Import"},
  {0, 39, "Delete",           8, "                        Delete Highlighted day's notes",                        "Delete"},
  {0, 47, "Condense",         9, "                    Remove unused space from the database",                     "Condense"},
  {0, 57, "raNge",           48, "                      Print or export a range of notes",                        "Range mode"},
  {0, 64, "Shell",           11, "                            Temporarily exit to DOS",                           "Shell"},
  {0, 72, "Exit",            12, "                     Terminate MORVANDA and return to DOS",                     "Exit"},
  {1,  2, "phOne list",      10, "                       View or edit the telephone list",                        "Phone list"},
  {1, 14, "fixed Holiday",   16, "      Set a holiday that occurs on the same date of the month every year",     "Fixed holiday"},
  {1, 29, "Variable holiday",23, "      Set a holiday that occurs on different dates of the month each year",    "Variable holiday"},
  {1, 57, "seTup",           39, "                           Set calendar parameters",                            "Setup"},
  {1, 64, "prtcaL",          24, "                               Print calendar",                                 "Print calendar"},
  {1, 72, "copY",            47, "                            Copy note to other days",                           "Copy mode"},
};
// clang-format on

constexpr int kExitItem = 9;

// The colours come from the configuration passed in, and the menu is built anew at each opening,
// so changed colours show the next time it opens.
kit::MenuSpec build_menu(const ConfigArea& c) {
  kit::MenuSpec m;
  for (const MainMenuItem& it : kItems) {
    kit::MenuItem mi;
    mi.row = it.row;
    mi.col = it.col;
    mi.text = it.text;
    // The tag is derived from the text, which must therefore be set first: "phOne list" gives O
    // and "eXport" gives X. Two items with the same capital letter would compete for one key.
    mi.tag = kit::hot_letter(mi);
    mi.help = it.help;
    mi.description = it.description;
    m.items.push_back(std::move(mi));
  }
  m.item_attr = c.attribute(ColorField::menu);
  m.hot_attr = c.menu_hotkey_attribute();
  m.bar_attr = c.color(ColorField::menu).reversed().attribute();
  m.disabled_attr = 0x07;
  m.description_row = 2;
  m.description_col = 0;
  m.description_attr = c.attribute(ColorField::menu_description);
  return m;
}

}  // namespace

std::span<const MainMenuItem> main_menu_items() { return kItems; }

// The in-calendar flag is cleared here and not set again in this function, so it is still clear
// when the chosen command starts.
void open_main_menu() {
  ProgramState& st = state();
  st.in_calendar = false;
  const int saved_help = kit::help_category();
  kit::set_help_category(1);
  redraw_weekday_header();

  kit::MenuSpec menu = build_menu(st.config);
  kit::MenuResult r;
  {
    // The window covers screen rows 0 to 2 from column 1, so menu column 57 ("raNge") is screen
    // column 58. It lives only in this block: it is destroyed before the chosen command runs and
    // draws.
    kit::WindowSpec ws;
    ws.top = 0;
    ws.left = 1;
    ws.bottom = 2;
    ws.right = 78;
    ws.border = kit::kBorderNone;
    ws.attr = st.config.attribute(ColorField::menu);
    kit::Window w(ws);
    st.menu_active = true;
    // The bar starts on kExitItem, a zero-based index into kItems; it must be changed when items
    // are added or moved before "Exit".
    r = kit::run_menu(w, menu, kExitItem);
  }
  if (!r.chosen()) {
    st.menu_active = false;
    kit::set_help_category(saved_help);
    return;
  }
  // The index is used only after the check above, because a menu left without a choice has no item
  // to look up.
  const MainMenuItem& item = kItems[r.index];
  const KeyEntry* e = key_entry_named(item.command);
  // Find repaints nothing itself: it only clears the flag.
  if (std::strcmp(item.command, "Find") == 0) {
    st.menu_active = false;
  } else {
    redraw_weekday_header();
  }
  if (e == nullptr || e->run == nullptr) {
    // Not built yet: nothing happens.
    kit::set_help_category(saved_help);
    return;
  }
  // The item's help while its command runs, as while the bar was on it (range and copy mode set
  // their own).
  if (!(e->flags & kKeyKeepHelpInMode)) kit::set_help_category(item.help);
  // Called with the menu window already gone, so the command can open windows of its own or, like
  // "Range mode", start a mode that outlasts this call.
  e->run();
  // Range mode keeps its help category until it ends.
  if (!(e->flags & kKeyKeepHelpInMode)) kit::set_help_category(saved_help);
}

}  // namespace mv::cal
