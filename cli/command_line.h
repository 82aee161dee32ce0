// The command line of morvanda: morvanda [--dir DIR] [COMMAND ARGS] [--json].
//
//   (none)                      the calendar in the terminal
//   show [DATE]                 the day's holidays and note (DATE default today)
//   agenda [DAYS]               today and the following days, DAYS in all (default 7)
//   find PHRASE                 every note that matches by Find's rule, with its matching lines
//   phone [NAME]                the phone entries in name order from the first not below NAME
//   export-ics FILE|- [--from DATE] [--to DATE] [--no-holidays]
//   import-ics FILE|-
//   export-vcf FILE|-
//   import-vcf FILE|-
//   sync VDIR [--contacts VDIR] [--force-delete]
//   -h, --help / --version      the usage / the version
//
// --dir and --json may stand anywhere; --json is taken by show, agenda, find and phone only.
// "--" ends the options (a phrase or name that begins with '-' follows it).
#pragma once

#include <string>
#include <vector>

namespace mv::cli {

struct Invocation {
  enum class Action { calendar, command, help, version };
  Action action = Action::calendar;
  std::string dir;  // --dir, empty when not given
  bool dir_given = false;
  bool json = false;
  std::string command;            // show, agenda, ... (Action::command)
  std::vector<std::string> args;  // the command's operands
  // export-ics only.
  std::string from, to;  // DATE texts, empty when not given
  bool no_holidays = false;
  // sync only.
  std::string contacts;  // --contacts VDIR, empty when not given
  bool force_delete = false;
};

// Exit statuses of every command.
inline constexpr int kDone = 0;     // something shown or written
inline constexpr int kNothing = 1;  // nothing found
inline constexpr int kUsage = 2;    // usage, bad date, unreadable or invalid file, no database
inline constexpr int kBusy = 3;     // the calendar is writing, or is open for an import
inline constexpr int kDamaged = 4;  // the database is damaged

// The usage text --help prints.
const char* usage_text();

// Reads the arguments (argv[0] is the program). False with *error (one line naming the
// argument) on a usage error.
bool parse_command_line(int argc, const char* const* argv, Invocation* inv, std::string* error);

}  // namespace mv::cli
