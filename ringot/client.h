// The command-line side of the alarm program: what `ringot TIME MESSAGE...`, `ringot -l`,
// `ringot -u` and the usage and version options do, given a place to meet the resident one. Each
// returns the exit status and writes what it has to say to out and err.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ringot/rendezvous.h"

namespace mv::ringot {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // no resident one, or it refused the alarm
inline constexpr int kExitUsage = 2;   // malformed time, unknown option, wrong arguments

// Hands the alarm time (as typed, "hh:mmx") and the message words (joined by blanks) to the
// resident one.
int set_alarm(const std::string& time, const std::vector<std::string>& words, std::ostream& out,
              std::ostream& err);
// Prints the pending alarms.
int list_alarms(std::ostream& out, std::ostream& err);
// Asks the resident one to end.
int unload(std::ostream& out, std::ostream& err);

// The usage text, and the version ("ringot 1.1.0", the build's one number).
std::string usage();
std::string version_text();

// The whole command line (without the program name): no argument runs go_resident; -h,
// --help, --version, -l, --list, -u, --unload (each alone); "--" ends the options; any other
// argument that begins with '-' is an unknown option; else a time and the message words.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const std::function<int()>& go_resident);

}  // namespace mv::ringot
