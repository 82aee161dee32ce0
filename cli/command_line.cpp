/*
 * Turns the argument vector into an Invocation, or into a one-line error message, without running
 * anything. parse_command_line first goes through all arguments, storing options and gathering the
 * rest as operands; the first operand is then the command, and its row in kCommands says how many
 * arguments it takes and whether --json fits. Options may therefore stand before or after the
 * command, and whether they suit it is checked only at the end. Dates and file names are passed on
 * as text, unchecked.
 */
#include "cli/command_line.h"

#include <cstring>

namespace mv::cli {

namespace {

const char kUsageText[] =
    "usage: morvanda [--dir DIR] [COMMAND ARGS] [--json]\n"
    "\n"
    "Without a command, the calendar in a terminal of at least 80x25 (leave it with Alt+X,\n"
    "F1 shows help). The commands:\n"
    "  show [DATE]           the day's holidays and note (DATE default today)\n"
    "  agenda [DAYS]         today and the following days, DAYS in all (default 7)\n"
    "  find PHRASE           every note holding the phrase (letter case ignored, blanks one\n"
    "                        for one, across line ends): its date and matching lines\n"
    "  phone [NAME]          the phone list in name order, from the first name not below NAME\n"
    "  export-ics FILE|- [--from DATE] [--to DATE] [--no-holidays]\n"
    "                        notes and holidays as iCalendar (- for standard output)\n"
    "  import-ics FILE|-     events and journal entries into the days' notes\n"
    "  export-vcf FILE|-     the phone list as vCards (version 3.0)\n"
    "  import-vcf FILE|-     vCards (3.0 or 4.0) into the phone list; a card whose name and\n"
    "                        number an entry has already is passed over\n"
    "  sync VDIR [--contacts VDIR] [--force-delete]\n"
    "                        one pass that brings the notes and holidays and the vdir VDIR\n"
    "                        (one .ics file per item, as vdirsyncer keeps it) in step both\n"
    "                        ways; --contacts does the same for the phone list and a .vcf\n"
    "                        vdir; --force-delete takes an emptied vdir as it is\n"
    "\n"
    "DATE is YYYY-MM-DD, MM/DD/YYYY, today, tomorrow, yesterday, +N or -N (days from today).\n"
    "--json    show, agenda, find and phone print one JSON array.\n"
    "--dir DIR the directory of MORVANDA.DB and MORVANDA.IDX; else $MORVANDA_HOME; else the\n"
    "          current directory, then the directories of PATH. The calendar makes DIR\n"
    "          (mode 0700) when it is missing.\n"
    "-h, --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 nothing found, 2 usage error, bad date or file, or no database,\n"
    "3 the calendar is busy (writing, or open during an import), 4 the database is damaged\n"
    "(start the calendar to repair it).\n";

// The argument counts leave out the command's own name. The json field tells whether --json is
// accepted.
struct CommandShape {
  const char* name;
  int min_args;
  int max_args;
  bool json;
};

// A new command needs a row here to be recognised. find takes exactly one argument, so a phrase of
// several words has to be quoted in the shell.
const CommandShape kCommands[] = {
    {"show", 0, 1, true},        {"agenda", 0, 1, true},      {"find", 1, 1, true},
    {"phone", 0, 1, true},       {"export-ics", 1, 1, false}, {"import-ics", 1, 1, false},
    {"export-vcf", 1, 1, false}, {"import-vcf", 1, 1, false}, {"sync", 1, 1, false},
};

const CommandShape* command_shape(const std::string& name) {
  for (const CommandShape& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

const char* usage_text() { return kUsageText; }

// On false, *error holds the message and *inv may be partly filled, so only a true result makes
// *inv usable.
bool parse_command_line(int argc, const char* const* argv, Invocation* inv, std::string* error) {
  *inv = Invocation{};
  std::vector<std::string> operands;
  bool options_done = false;
  // Kept apart from the values because an option can be given with an empty one: --from "" leaves
  // inv->from empty but still counts as given.
  bool from_given = false, to_given = false;
  const char* sync_only = nullptr;  // the first option taken by sync alone
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The digit test lets "agenda -3" or "show -1" through as operands; "-x" goes on to the option
    // checks. After "--" everything is an operand, even "--json".
    if (options_done || a.empty() || a[0] != '-' || a == "-" ||
        (a.size() > 1 && a[1] >= '0' && a[1] <= '9')) {
      // "-" is standard input or output; "-3" is a DATE of three days ago.
      operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    // Help and version return at once, so later arguments are not looked at and no command is
    // needed. An error in an earlier argument is still reported first.
    if (a == "-h" || a == "--help") {
      inv->action = Invocation::Action::help;
      return true;
    }
    if (a == "--version") {
      inv->action = Invocation::Action::version;
      return true;
    }
    // Takes the next argument whatever it looks like and moves i past it. "--from -3" thus works,
    // but "--to --json" takes "--json" as the date. Only a missing argument is an error here;
    // emptiness is tested by the options that care.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = a + ": a value must follow";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (a == "--dir") {
      if (!value(&inv->dir)) return false;
      if (inv->dir.empty()) {
        *error = "--dir: the directory name is empty";
        return false;
      }
      inv->dir_given = true;
    } else if (a.rfind("--dir=", 0) == 0) {
      // The prefix "--dir=" has 6 characters, so "--dir=/tmp" gives "/tmp". No other option has a
      // form with '='; "--from=today" ends as an unknown option.
      inv->dir = a.substr(6);
      if (inv->dir.empty()) {
        *error = "--dir: the directory name is empty";
        return false;
      }
      inv->dir_given = true;
    } else if (a == "--json") {
      inv->json = true;
    } else if (a == "--from") {
      if (!value(&inv->from)) return false;
      from_given = true;
    } else if (a == "--to") {
      if (!value(&inv->to)) return false;
      to_given = true;
    } else if (a == "--no-holidays") {
      inv->no_holidays = true;
    } else if (a == "--contacts") {
      if (!value(&inv->contacts)) return false;
      if (inv->contacts.empty()) {
        *error = "--contacts: the vdir's name is empty";
        return false;
      }
      // The first of the two options given is kept, so a later error names that one.
      sync_only = sync_only ? sync_only : "--contacts";
    } else if (a == "--force-delete") {
      inv->force_delete = true;
      sync_only = sync_only ? sync_only : "--force-delete";
    } else {
      *error = a + ": unknown option (morvanda --help lists them)";
      return false;
    }
  }
  // No operand means the interactive calendar, for which only --dir has a use. The other options
  // are refused rather than dropped in silence.
  if (operands.empty()) {
    if (sync_only) {
      *error = std::string(sync_only) + ": needs a command";
      return false;
    }
    // The order of this list, not that of the command line, decides which option is named: "--to
    // today --json" reports --json.
    for (const char* only : {"--json", "--from", "--to", "--no-holidays"}) {
      bool used = (std::strcmp(only, "--json") == 0 && inv->json) ||
                  (std::strcmp(only, "--from") == 0 && from_given) ||
                  (std::strcmp(only, "--to") == 0 && to_given) ||
                  (std::strcmp(only, "--no-holidays") == 0 && inv->no_holidays);
      if (used) {
        *error = std::string(only) + ": needs a command";
        return false;
      }
    }
    inv->action = Invocation::Action::calendar;
    return true;
  }
  inv->action = Invocation::Action::command;
  inv->command = operands[0];
  const CommandShape* shape = command_shape(inv->command);
  if (shape == nullptr) {
    *error = inv->command + ": unknown command (morvanda --help lists them)";
    return false;
  }
  // operands[0] is the command itself, so "show today" leaves one argument, "today".
  inv->args.assign(operands.begin() + 1, operands.end());
  const int n = static_cast<int>(inv->args.size());
  // show, agenda and phone have a minimum of 0 and do not get here, so the last wording is left to
  // the import and export commands.
  if (n < shape->min_args) {
    *error = inv->command + ": " +
             (inv->command == "find" ? std::string("the phrase is missing")
              : inv->command == "sync"
                  ? std::string("the vdir is missing")
                  : std::string("the file is missing (- for standard input or output)"));
    return false;
  }
  // Names the first argument over the limit: for "show today tomorrow" the maximum is 1, and
  // args[1] is "tomorrow". The index is valid because n is greater than max_args.
  if (n > shape->max_args) {
    *error = inv->args[static_cast<std::size_t>(shape->max_args)] + ": one argument too many for " +
             inv->command;
    return false;
  }
  if (inv->json && !shape->json) {
    *error = "--json: not taken by " + inv->command;
    return false;
  }
  if (sync_only && inv->command != "sync") {
    *error = std::string(sync_only) + ": taken by sync only";
    return false;
  }
  // When several of these were given, --from is named before --to, and --to before --no-holidays.
  if ((from_given || to_given || inv->no_holidays) && inv->command != "export-ics") {
    *error = std::string(from_given ? "--from"
                         : to_given ? "--to"
                                    : "--no-holidays") +
             ": taken by export-ics only";
    return false;
  }
  return true;
}

}  // namespace mv::cli
