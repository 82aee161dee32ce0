// The kit's help machinery: the current help category and its stack, the help file, the help
// window and the hot key that shows it.
//
// The current category is the key reader's (key_reader.h: help_category, set_help_category);
// every screen sets the one that fits it. define_help() registers the hot key with the key
// reader, so the key shows help wherever the program reads keys through the kit; a screen never
// shows help itself (a reader of its own hands the key to run_hot_key()).
//
// Showing help (the hot key):
//   - the other hot keys are suspended, the mouse pointer hidden, the help window opened (the
//     window colour for border and inside) and the cursor hidden;
//   - the category shown is the current one, or when that is 0 the most recent non-zero one on
//     the stack; with none: "No help category defined.\nPress a key to continue.";
//   - the help file is looked for under its name (or that name in lower case) in each help
//     directory in turn; none opens:
//     "Help file not found:  " + the name + "\nPress a key to continue.";
//   - a number without an index entry: "Help category not found:  " + the number + "\nPress a
//     key to continue.";
//   - found: the window is titled by the title table (the window colour's background with a
//     yellow foreground) and the category's first page is shown. Lines are printed in the text
//     colour; the words of a cross-reference in the cross-reference colour, and a page holding
//     references lets the user move the selection bar over them (Enter or the first letter
//     chooses one). Choosing one looks its name up in the index, titles the window
//     "[ " + name + " ]" and shows that category from its first page; a name without a
//     category shows "Help category not found:  " + the name, waits for a key and stays.
//   - PgUp / PgDn show the previous / next page; the bottom border shows "PgUp/PgDn", "PgUp"
//     or "PgDn" from its column 52 (after border characters when one word), nothing for a
//     single page. Esc leaves help and drops the keys typed ahead. Other keys are ignored.
//   - On the way out the file and the window are closed (the screen is as it was), and the
//     cursor, the mouse pointer, the hot keys and the current category are restored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv::kit {

struct HelpColors {
  std::uint8_t window = 0x04;  // border and inside
  std::uint8_t text = 0x0E;
  std::uint8_t xref = 0x0E;
  std::uint8_t bar = 0x74;  // the selection bar over a cross-reference
};

// The help file's name, the hot key that shows help (registered with the key reader, replacing
// an earlier one) and the colours.
void define_help(const std::string& file_name, int hot_key, const HelpColors& colors);

// The help window: screen rows top..bottom, columns left..right, border type, and whether it
// carries the title of the category shown.
void define_help_window(int top, int left, int bottom, int right, int border, bool titled);

// Where the help file is looked for, in order: host directories, "" for the current one.
// Without a call, the current directory only.
void set_help_directories(std::vector<std::string> dirs);

// The title of a category shown by number ("[ Help ]" when not set).
void set_help_titles(std::function<std::string(int)> title_of);

// The category stack: push saves the current category; push_and_set saves it and sets
// category; pop sets the last one saved again (with an empty stack it does nothing).
void push_help();
void push_and_set_help(int category);
void pop_help();
// Saved categories on the stack (tests).
int help_stack_depth();

// What the hot key runs. Public for readers that take the key themselves (see above): they
// call run_hot_key(), which also suspends the other hot keys.
void show_help();

}  // namespace mv::kit
