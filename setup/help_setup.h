// The calendar's help: its title table, the categories it sets, where its help file is found,
// and the definition of help at start-up (the kit's machinery is in kit/help.h).
#pragma once

#include <string>
#include <vector>

namespace mv::setup {

inline constexpr const char* kHelpFileName = "MORVANDA.HLP";

// The window title of a category shown by number: "[ Help ]" for 0 and 1, "[ Alarm ]" for 2,
// and so on; numbers without a title of their own get "[ Help ]".
std::string help_title(int category);

// Every category the program sets itself (the calendar, the menu items, the dialogs, Setup).
const std::vector<int>& program_help_categories();

// Where MORVANDA.HLP is looked for, in order: the current directory (the database's), the
// directory of the running program, share/morvanda beside that directory's parent (an
// installed tree moved elsewhere), and share/morvanda under the install prefix.
std::vector<std::string> help_directories();

// Start-up: help file MORVANDA.HLP, hot key F1, window colour 04h, text 0Eh, references 0Eh,
// selection bar 74h; window rows 3-23, columns 8-72, border type 1, titled; the title table;
// the directories above; current category 1.
void define_program_help();

}  // namespace mv::setup
