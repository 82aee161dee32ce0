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
#pragma once

#include <string>

#include "platform/critical_error.h"

namespace mv::cal {

// The message of a DOS critical-error code.
const char* critical_error_message(int code);

// The window's title for err.
std::string critical_error_title(const CriticalError& err);

// Shows the window, reads the answer and closes it again.
CriticalAnswer ask_abort_or_retry(const CriticalError& err);

// Registers ask_abort_or_retry as the program's critical-error handler (start-up).
void install_critical_error_handler();

}  // namespace mv::cal
