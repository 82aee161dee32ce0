// The calendar's critical-error handler: the window that asks Abort or Retry when a write or
// read of one of the program's own files or devices fails (platform/critical_error.h).
//
//   title    " <message> error on drive <letter>" for a disk, " Printer error " otherwise,
//            the message from the table of DOS codes 0-15 ("Write protect" .. "Invalid disk
//            change"; a code outside the table gives "General failure")
//   window   rows 10-13, columns 25 to 28 + the title's length, border type 1, colours
//            04h / 0Fh, the title in 0Eh; " Abort or Retry? (A/R) " centred on row 1 in 0Fh
//   answer   one key, echoed, with the cursor shown: A or a aborts (the abort flag of the
//            program state is set and the failing call reports an error); any other key
//            retries. Mouse releases are not answers.
//
// The same place and colours ask, while a print job's program has not ended five seconds after
// its job was handed over (platform/printer.h, the wait hooks), whether to wait on or abort:
//   title    " Printing has not finished ", the question " Wait on or Abort? (W/A) "
//   answer   A or a aborts the job; any other key waits on (asked again five seconds later).
//            The window closes by itself, as a wait on, when the program ends meanwhile.
// Until the question, the wait keeps the clock going and takes the keys typed meanwhile, which
// are dropped; Esc (or the right mouse button) brings the question at once.
#pragma once

#include <functional>
#include <string>

#include "platform/critical_error.h"

namespace mv::cal {

// The message of a DOS critical-error code.
const char* critical_error_message(int code);

// The window's title for err.
std::string critical_error_title(const CriticalError& err);

// Shows the window, reads the answer and closes it again.
CriticalAnswer ask_abort_or_retry(const CriticalError& err);

inline constexpr const char* kPrinterWaitTitle = " Printing has not finished ";
inline constexpr const char* kPrinterWaitQuestion = " Wait on or Abort? (W/A) ";

// The wait hooks: one look at the keys (true: Esc, ask now), with the clock's tick; and the
// question, true to wait on. ended looks whether the program has ended.
bool printer_wait_idle();
bool ask_wait_or_abort(const std::function<bool()>& ended);

// Registers ask_abort_or_retry as the program's critical-error handler, and the wait hooks
// above as the printer's (start-up).
void install_critical_error_handler();

}  // namespace mv::cal
