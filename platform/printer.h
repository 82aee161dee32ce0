// The printer: the DOS devices "lpt1" and "PRN", opened for writing in text mode
// (platform/text_output.h). One opening is one print job.
//
// Where a job goes is read from the environment variable MORVANDA_PRINTER at each opening:
//   unset or empty   the print spooler: `lp`, or `lpr` where there is no `lp`, found along
//                    PATH, started when the job is opened with the job's text on its input
//   "|command args"  that command, started the same way; the text after "|" is split on
//                    blanks into an argument vector and never handed to a shell
//   anything else    a host file the job is appended to (created when missing)
// The started program's output and error output go to the null device; it runs in a process
// group of its own. The job is sent when the device is closed: the program's input ends and
// its end is awaited, as the wait hooks below say.
//
// Every failure is a printer error for the critical-error handler (disk false, path the
// device name, "Printer error" Abort or Retry): a program that cannot be started (neither
// `lp` nor `lpr` found), a file that cannot be opened or written, a pipe that breaks, a
// program that exits with a status other than 0. Retry after a failure of a started program
// starts it again and hands it the whole job from its beginning; Abort ends the job with what
// was written. A job that failed has its program ended (as an aborted wait ends it, below)
// when it has not ended by itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_output.h"

namespace mv {

struct PrinterTarget {
  enum Kind { spooler, command, file };
  Kind kind = spooler;
  std::vector<std::string> argv;  // command: the program and its arguments
  std::string path;               // file: the host path
};

// The target a value of MORVANDA_PRINTER names (null: unset). A "|" with no command after it
// is a command with an empty argument vector, which cannot be started.
PrinterTarget printer_target(const char* setting);

// Opens a print job on the printer device named device ("lpt1", "PRN": the name the critical
// error carries). Null when the printer could not be reached and the answer was Abort.
std::unique_ptr<TextOutput> open_printer(const std::string& device);

// The wait for a started program's end at the close. Without an ask hook the wait has no
// limit. With one, the wait looks every kPrinterLookMs whether the program has ended and, while
// it has not, calls idle (the program keeps its clock and takes the keys typed meanwhile); once
// ask_after_ms have passed without an end, or when idle returns true, it calls ask, which
// returns true to wait on (and ask again after the next ask_after_ms) or false to abort the job.
// ask gets a routine that looks whether the program has ended meanwhile (true: ended).
// An aborted job's program is ended: SIGTERM to its process group, SIGKILL to what is left of
// the group once the program has ended or kPrinterKillAfterMs have passed, and the program is
// always reaped, so that no zombie stays. An abort is no printer error: close() reports failure
// without asking (errno ECANCELED). A program that ended meanwhile ends the job by its own exit
// status, abort or not. A program that ends before ask_after_ms never sees a question.
inline constexpr int kPrinterLookMs = 50;
inline constexpr int kPrinterKillAfterMs = 1000;
struct PrinterWaitHooks {
  int ask_after_ms = 5000;
  std::function<bool()> idle;
  std::function<bool(const std::function<bool()>& ended)> ask;
};
// Puts the hooks in place; returns those in place before.
PrinterWaitHooks set_printer_wait_hooks(PrinterWaitHooks hooks);

// Tests put a printer of their own in place: open_printer calls the opener instead (an empty
// function puts the device back). Returns the opener in place before.
using PrinterOpener = std::function<std::unique_ptr<TextOutput>(const std::string& device)>;
PrinterOpener set_printer_opener(PrinterOpener opener);

}  // namespace mv
