/*
 * Runs one command, picked by its name, inside a try block, so that a thrown failure becomes one
 * line on standard error and a status. The queries' output is gathered in a string and written
 * only after the command has ended.
 */
#include "cli/run.h"

#include <cstdio>
#include <new>
#include <string>

#include "cli/command_error.h"
#include "cli/database_dir.h"
#include "cli/date_arg.h"
#include "cli/queries.h"
#include "cli/sync_command.h"
#include "cli/transfers.h"

namespace mv::cli {

namespace {

void write_out(const std::string& s) {
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), stdout);
}

}  // namespace

int run_command(const Invocation& inv) {
  std::string out;
  std::size_t unmapped = 0;
  int status = kDone;
  try {
    const std::string& c = inv.command;
    const std::string dir = database_directory(inv);
    if (c == "show") {
      status = run_show(inv, dir, today(), &out);
    } else if (c == "agenda") {
      status = run_agenda(inv, dir, today(), &out);
    } else if (c == "find") {
      status = run_find(inv, dir, &out, &unmapped);
    } else if (c == "phone") {
      status = run_phone(inv, dir, &out, &unmapped);
    } else if (c == "sync") {
      status = run_sync(inv, dir, today(), &unmapped);
    } else {
      // Takes every name not listed above.
      status = run_transfer(inv, dir, today(), &unmapped);
    }
  } catch (const CommandError& e) {
    std::fprintf(stderr, "morvanda: %s\n", e.what());
    status = e.status();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "morvanda: out of memory\n");
    status = kUsage;
  }
  // A failed command prints none of the output it had gathered.
  if (status == kDone || status == kNothing) write_out(out);
  if (unmapped > 0)
    std::fprintf(stderr, "morvanda: %zu character%s without a code page 437 form became '?'\n",
                 unmapped, unmapped == 1 ? "" : "s");
  // stdout may be buffered, so a failed write can show only at the flush; its status then replaces
  // the command's own.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "morvanda: standard output: cannot be written\n");
    return kUsage;
  }
  return status;
}

}  // namespace mv::cli
