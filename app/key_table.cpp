// The main loop's key table. To plug a command in, set the `run` of its entry (and add its
// header below): the key calls it, and so does the main menu item that names the entry
// (main_menu.cpp). An entry whose `run` is null is a command not built yet; its keys and its
// menu item do nothing. The range run that Enter hands the chosen days to is plugged in
// range_select.cpp (g_range_run).
#include "app/key_table.h"

#include <string_view>

#include "app/day_commands.h"
#include "app/exit_command.h"
#include "app/main_loop.h"
#include "app/main_menu.h"
#include "app/shell_command.h"
#include "calendar/condense.h"
#include "calendar/modes.h"
#include "calendar/program_state.h"
#include "editor/edit_note.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "lists/holiday_dialog.h"
#include "lists/phone_list.h"
#include "platform/keys.h"
#include "setup/alarm_link.h"
#include "setup/setup_screen.h"
#include "transfer/copy_mode.h"
#include "transfer/find_notes.h"
#include "transfer/note_export.h"
#include "transfer/note_import.h"
#include "transfer/print_commands.h"

namespace mv::cal {

namespace {

// A Command takes no arguments, so the movement key is fixed as a template parameter instead:
// move<key::Left> and move<key::Right> are two separate functions, each with the plain signature
// that the run field needs.
template <int Key>
void move() {
  move_highlighted_date(Key);
}

// Masks that tell whether an entry depends on the mode at all. The Enter mask is 8 | 16 | 32 = 56
// and the Esc mask 64 | 128 | 256 = 448; they share no bit with each other or with kKeyMove (4)
// and kKeyKeepHelpInMode (512), so those flags can be added to an entry without making it a mode
// route.
constexpr unsigned kEnterRoutes = kKeyRangeEnter | kKeyCopyEnter | kKeyNormalEnter;
constexpr unsigned kEscRoutes = kKeyCopyEnd | kKeyRangeEnd | kKeyNormalEsc;

// clang-format off
const KeyEntry kTable[] = {
  // name               match            scan    codes                                  run                flags, help
  {"Setup",             KeyMatch::scan,  kScanT, {},                                     &setup::setup_screen, kKeyPlain, 39},
  {"Copy mode",         KeyMatch::scan,  kScanY, {},                                     &transfer::copystart,  kKeyKeepHelpInMode},
  {"Range mode",        KeyMatch::scan,  kScanN, {},                                     &start_range,      kKeyKeepHelpInMode},
  {"Condense",          KeyMatch::codes, 0,      {0x2E63, 0x2E43, 0x2E00},               &condense,         kKeyPlain, 9},
  {"Export",            KeyMatch::codes, 0,      {0x2D78, 0x2D58, 0x2D18},               &transfer::exportnote, kKeyPlain, 6},
  {"Find",              KeyMatch::scan,  kScanF, {},                                     &transfer::findnotes, kKeyPlain, 3},
  {"Alarm",             KeyMatch::scan,  kScanA, {},                                     &setup::set_alarm, kKeyPlain, 2},
  {"Print note",        KeyMatch::codes, 0,      {0x1970, 0x1950, 0x1910, 0x1900},       &transfer::printnote, kKeyPlain, 4},
  {"Fixed holiday",     KeyMatch::codes, 0,      {0x2368, 0x2348, 0x2308, 0x2300},       &fixed_holiday_dialog, kKeyPlain, 16},
  {"Variable holiday",  KeyMatch::codes, 0,      {0x2F76, 0x2F56, 0x2F16, 0x2F00},       &variable_holiday_dialog, kKeyPlain, 23},
  {"Shell",             KeyMatch::codes, 0,      {0x1F73, 0x1F53, 0x1F13, 0x1F00},       &shell_to_dos,     kKeyPlain, 11},
  {"Print calendar",    KeyMatch::codes, 0,      {0x266C, 0x264C, 0x260C, 0x2600},       &transfer::printcal, kKeyPlain, 24},
  {"Phone list",        KeyMatch::codes, 0,      {0x186F, 0x184F, 0x180F, 0x1800},       &phone_list,       kKeyPlain, 10},
  {"Exit",              KeyMatch::codes, 0,      {0x1265, 0x1245, 0x1205, 0x1200, 0x2D00}, &exit_command,   kKeyPlain, 12},
  {"Delete",            KeyMatch::codes, 0,      {0x2064, 0x2044, 0x2004, 0x2000},       &delete_note,      kKeyPlain, 8},
  {"Import",            KeyMatch::codes, 0,      {0x1769, 0x1749, 0x1709, 0x1700},       &transfer::importnote, kKeyClearMenu, 7},
  {"Go to date",        KeyMatch::codes, 0,      {0x2267, 0x2247, 0x2207, 0x2200},       &go_to_date,       kKeyClearMenu, 46},
  {"Range step",        KeyMatch::codes, 0,      {key::Enter},                           &range_step,       kKeyRangeEnter | kKeyKeepHelpInMode},
  {"Copy to day",       KeyMatch::codes, 0,      {key::Enter},                           &transfer::copyto,     kKeyCopyEnter},
  {"Edit note",         KeyMatch::codes, 0,      {key::Enter},                           &ed::editnote,     kKeyNormalEnter},
  {"End copy mode",     KeyMatch::codes, 0,      {key::Esc, key::Slash},                 &transfer::copyend,    kKeyCopyEnd | kKeyKeepHelpInMode},
  {"End range mode",    KeyMatch::codes, 0,      {key::Esc, key::Slash},                 &end_range_mode,   kKeyRangeEnd | kKeyKeepHelpInMode},
  {"Main menu",         KeyMatch::codes, 0,      {key::Esc, key::Slash},                 &open_main_menu,   kKeyNormalEsc | kKeyKeepHelpInMode},
  {"Today",             KeyMatch::codes, 0,      {key::Home},                            &move<key::Home>,  kKeyMove},
  {"Previous month",    KeyMatch::codes, 0,      {key::PgUp},                            &move<key::PgUp>,  kKeyMove},
  {"Next month",        KeyMatch::codes, 0,      {key::PgDn},                            &move<key::PgDn>,  kKeyMove},
  {"Next year",         KeyMatch::codes, 0,      {key::Tab},                             &move<key::Tab>,   kKeyMove},
  {"Previous year",     KeyMatch::codes, 0,      {key::ShiftTab},                        &move<key::ShiftTab>, kKeyMove},
  {"First of year",     KeyMatch::codes, 0,      {key::CtrlHome},                        &move<key::CtrlHome>, kKeyMove},
  {"Last of year",      KeyMatch::codes, 0,      {key::CtrlEnd},                         &move<key::CtrlEnd>,  kKeyMove},
  {"Previous day",      KeyMatch::codes, 0,      {key::Left},                            &move<key::Left>,  kKeyMove},
  {"Next day",          KeyMatch::codes, 0,      {key::Right},                           &move<key::Right>, kKeyMove},
  {"Week earlier",      KeyMatch::codes, 0,      {key::Up},                              &move<key::Up>,    kKeyMove},
  {"Week later",        KeyMatch::codes, 0,      {key::Down},                            &move<key::Down>,  kKeyMove},
};
// clang-format on

// Whether the entry's mode route applies in the current state.
bool route_applies(const KeyEntry& e) {
  // The mode is read from the program state at each call, so the same key can reach another entry
  // as soon as a command switches the mode.
  const ProgramState& st = state();
  if (e.flags & kEnterRoutes) {
    // Range mode is tested before copy mode, so if both flags were set the range entry would win
    // and the copy entry would be refused. The Esc branch below keeps the same order, so that
    // Enter and Esc agree on which mode is current.
    if (st.range_mode) return (e.flags & kKeyRangeEnter) != 0;
    if (st.copy_mode) return (e.flags & kKeyCopyEnter) != 0;
    return (e.flags & kKeyNormalEnter) != 0;
  }
  // Esc and / share these three entries: each lists both codes, and the flags decide whether the
  // key ends range mode, ends copy mode or opens the main menu.
  if (e.flags & kEscRoutes) {
    if (st.range_mode) return (e.flags & kKeyRangeEnd) != 0;
    if (st.copy_mode) return (e.flags & kKeyCopyEnd) != 0;
    return (e.flags & kKeyNormalEsc) != 0;
  }
  // An entry with no route bit applies in every mode. Left, for example, has flags 4, and both 4 &
  // 56 and 4 & 448 are 0, so the arrows move the date in copy and range mode as well.
  return true;
}

}  // namespace

std::span<const KeyEntry> key_table() { return kTable; }

bool key_matches(const KeyEntry& e, int code) {
  // A negative code is no key and must be refused before its scan code is taken, since a scan
  // entry compares just that part.
  if (code < 0) return false;
  if (e.match == KeyMatch::scan) return scan_code(code) == e.scan;
  // Codes are compared whole, which lets two commands share one physical key: 0x2D18 belongs to
  // Export while 0x2D00 belongs to Exit. Unused places hold 0 and are skipped, so code 0 matches
  // no entry of this kind.
  for (int c : e.codes)
    if (c != 0 && c == code) return true;
  return false;
}

// The comparison is exact, including case, so a command named in the main menu must be spelled as
// in kTable. The pointer refers to the static table and stays valid for the whole run.
const KeyEntry* key_entry_named(std::string_view name) {
  for (const KeyEntry& e : kTable)
    if (name == e.name) return &e;
  return nullptr;
}

// The first entry that passes both tests wins. In copy mode, Enter matches "Range step" first, but
// its flag kKeyRangeEnter fails the route test; the search goes on to "Copy to day", whose
// kKeyCopyEnter passes. Without the route test, the first Enter entry would take the key in every
// mode.
const KeyEntry* find_key_entry(int code) {
  for (const KeyEntry& e : kTable)
    if (key_matches(e, code) && route_applies(e)) return &e;
  return nullptr;
}

// True means that an entry was found and its command has returned, not that the command achieved
// anything. The mode is consulted once, before the command runs, so a command that changes the
// mode affects only later keys.
bool dispatch_key(int code) {
  const KeyEntry* e = find_key_entry(code);
  if (e == nullptr || e->run == nullptr) return false;
  // Movements return from inside this branch, so neither the help category nor the menu-active
  // flag is touched for them.
  if (e->flags & kKeyMove) {
    // Moves draw on the calendar window; the window that was active (a mode's prompt) is
    // active again afterwards.
    kit::Window* active = kit::Window::active();
    ProgramState& st = state();
    // The calendar window may not exist yet, so it is activated only when there is one.
    if (st.calendar_window) st.calendar_window->activate();
    draw_under_mode_prompt(e->run);
    // The earlier window is made active again only if it is still open after the drawing.
    if (active && active->is_open()) active->activate();
    return true;
  }
  bool keep_help = (e->flags & kKeyKeepHelpInMode) != 0;
  // The category is read before the command's own is set; read later, it would be the command's
  // category that got restored.
  int help = kit::help_category();
  // The command's own help while it runs: F1 in its dialogs shows it.
  if (!keep_help && e->help != 0) kit::set_help_category(e->help);
  e->run();
  // This restores the category even for entries whose help is 0, such as "Edit note", in case the
  // command changed it. Entries that keep their help are left out because range mode, for
  // instance, holds category 48 after its start routine has returned.
  if (!keep_help) kit::set_help_category(help);
  // The flag is cleared after the command returns, so it keeps its earlier value while the command
  // runs.
  if (e->flags & kKeyClearMenu) state().menu_active = false;
  return true;
}

}  // namespace mv::cal
