// The sync command: morvanda [--dir DIR] sync VDIR [--contacts VDIR] [--force-delete].
// One pass (sync_pass.h); problems go to standard error one line each, and one line on
// standard output tells what was changed. The result is the exit status: 0 done (with or
// without changes), 2 when a file was passed over (the rest was done). Failures that stop the
// pass are CommandErrors (3 while a calendar is open on the database).
#pragma once

#include <string>

#include "calendar/dates.h"
#include "cli/command_line.h"

namespace mv::cli {

int run_sync(const Invocation& inv, const std::string& dir, const cal::Date& today,
             std::size_t* unmapped);

}  // namespace mv::cli
