// The main loop's key table: one entry per command, each naming the key codes that call it
// and the routine that carries it out. An entry whose routine is null is a command not built
// yet: its keys are ignored. Codes that match no entry are ignored.
//
// Enter and Esc (and /) are routed by the mode of the loop: in range mode Enter is the next
// range step, in copy mode it copies to the highlighted day, otherwise it edits the
// highlighted day's note; Esc and / end copy or range mode, otherwise open the main menu.
// These routes are entries of their own (flags kKey*Enter, kKey*End, kKeyNormalEsc), so each
// command is still one entry.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace mv::cal {

using Command = void (*)();

enum class KeyMatch {
  scan,   // every code whose scan code is `scan` (plain, shifted, Ctrl and Alt alike)
  codes,  // exactly the codes listed
};

// What the loop does around a command. Every command runs with the help category saved
// before and restored after, except those marked kKeyKeepHelpInMode.
enum KeyFlags : unsigned {
  kKeyPlain = 0,
  kKeyClearMenu = 2,        // clear the menu-active flag after
  kKeyMove = 4,             // a date movement: drawn on the calendar window
  kKeyRangeEnter = 8,       // Enter in range mode (tested first)
  kKeyCopyEnter = 16,       // Enter in copy mode
  kKeyNormalEnter = 32,     // Enter otherwise
  kKeyCopyEnd = 64,         // Esc or / in copy mode
  kKeyRangeEnd = 128,       // Esc or / in range mode
  kKeyNormalEsc = 256,      // Esc or / otherwise
  kKeyKeepHelpInMode = 512  // copy and range start and end, and the main menu (which can start
                            // them): the command keeps or restores the help category itself
};

struct KeyEntry {
  const char* name;
  KeyMatch match;
  int scan;                  // for KeyMatch::scan
  std::array<int, 5> codes;  // for KeyMatch::codes; unused places are 0
  Command run;               // null: not built yet, ignored
  unsigned flags;
  // The help category of the command (that of its main menu item), current while it runs so
  // that F1 in its questions and messages shows it; 0 keeps the category of before (the mode
  // routes and the movements, and the commands marked kKeyKeepHelpInMode, which set their own).
  int help = 0;
};

// The table, in the order of matching.
std::span<const KeyEntry> key_table();

// Whether entry e matches code (mode routes are not considered here).
bool key_matches(const KeyEntry& e, int code);

// The entry of that name, or null (the main menu finds its commands this way).
const KeyEntry* key_entry_named(std::string_view name);

// The entry that handles code in the current mode of the program state, or null.
const KeyEntry* find_key_entry(int code);

// Runs the command of code as the loop does (help category saved, the command's own set while
// it runs, the saved one restored; menu-active flag cleared; movements drawn on the calendar
// window). Returns false when the code is
// ignored.
bool dispatch_key(int code);

}  // namespace mv::cal
