// The command line's top: runs a command of an Invocation (command_line.h) and ends with its
// exit status. What a command prints goes to standard output; every failure is one line on
// standard error, "morvanda: " and a text naming the file or the argument; the count of
// characters that had no code page 437 form (each taken in as '?') is one line there too.
#pragma once

#include "cli/command_line.h"

namespace mv::cli {

// Runs inv (Action::command) and returns the exit status.
int run_command(const Invocation& inv);

}  // namespace mv::cli
