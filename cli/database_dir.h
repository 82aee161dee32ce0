// Where the database is: the directory that holds (or, for the calendar, will hold)
// MORVANDA.DB and MORVANDA.IDX.
//
// --dir DIR, else the environment variable MORVANDA_HOME (when not empty), names it. Without
// either, the calendar's own search: the current directory, then the directories of PATH.
// The commands use the same search but never change the current directory.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace mv::cli {

// The directory --dir or MORVANDA_HOME names, empty when neither does.
std::string named_directory(const Invocation& inv);

// The absolute host directory of the database a command works on. A CommandError (status 2)
// when the named directory does not exist or holds no MORVANDA.DB, or the search finds none.
std::string database_directory(const Invocation& inv);

// For the calendar with a named directory: makes it when missing (each missing component with
// mode 0700) and makes it the current directory. False with *error (one line) when it cannot.
bool enter_calendar_directory(const std::string& dir, std::string* error);

}  // namespace mv::cli
