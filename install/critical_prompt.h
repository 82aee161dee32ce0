// The installer's critical-error prompt: a window titled with the error (" Write fault error
// on drive C", " Printer error ") asking " Abort or Retry? (A/R) ". One key is read and echoed;
// A answers abort (the statement that failed ends the installation), any other key retry.
#pragma once

#include <string>

#include "platform/critical_error.h"

namespace mv::install {

// The title of the prompt for err.
std::string critical_message(const CriticalError& err);

// The handler the installer registers with set_critical_handler while it runs.
CriticalAnswer critical_prompt(const CriticalError& err);

}  // namespace mv::install
