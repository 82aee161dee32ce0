// The command-line side of the alarm program: what `ringot TIME MESSAGE...`, `ringot -l` and
// `ringot -u` do, given a place to meet the resident one. Each returns the exit status and
// writes what it has to say to out and err.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ringot/rendezvous.h"

namespace mv::ringot {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // no resident one, or it refused the alarm
inline constexpr int kExitUsage = 2;    // malformed time or unknown option

// Hands the alarm time (as typed, "hh:mmx") and the message words (joined by blanks) to the
// resident one.
int set_alarm(const std::string& time, const std::vector<std::string>& words, std::ostream& out,
              std::ostream& err);
// Prints the pending alarms.
int list_alarms(std::ostream& out, std::ostream& err);
// Asks the resident one to end.
int unload(std::ostream& out, std::ostream& err);

// The usage text.
std::string usage();

}  // namespace mv::ringot
