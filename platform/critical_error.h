// Critical errors: a disk or device call that failed in a way the user can mend (a full or
// write-protected disk, a printer that is not ready). The call that failed reports it here; the
// program's registered handler asks the user and answers Abort or Retry. Retry means the caller
// repeats the failed operation; Abort means the caller gives up and reports an error upwards.
//
// Only the program's own text files and devices report critical errors (exports, printing,
// screen files, the installer's copies); the database engine reports failures by its result codes.
#pragma once

#include <functional>
#include <string>

namespace mv {

// DOS critical-error codes (the numbering of the error messages' table).
inline constexpr int kCritWriteProtect = 0;
inline constexpr int kCritDriveNotReady = 2;
inline constexpr int kCritPrinterOutOfPaper = 9;
inline constexpr int kCritWriteFault = 10;
inline constexpr int kCritReadFault = 11;
inline constexpr int kCritGeneralFailure = 12;

struct CriticalError {
  bool disk = true;   // false: a character device (the printer)
  int code = kCritGeneralFailure;  // DOS code 0-15
  int drive = 2;      // 0 = A:, for a disk error
  std::string path;   // the file or device concerned (for the caller's own messages)
};

enum class CriticalAnswer { abort, retry };

using CriticalHandler = std::function<CriticalAnswer(const CriticalError&)>;

// Registers the handler; returns the one registered before. An empty handler answers abort.
CriticalHandler set_critical_handler(CriticalHandler handler);

// Asks the registered handler. Without one the answer is abort.
CriticalAnswer report_critical_error(const CriticalError& err);

// The DOS code for a host errno of a failed read or write: EROFS and EACCES write protect,
// ENOSPC, EDQUOT, EFBIG and EPIPE write fault (EPIPE of a device: printer out of paper), EIO
// read or write fault, ENXIO, ENODEV and ENOENT drive not ready, anything else general failure.
int critical_code_for_errno(int err, bool writing, bool device);

// Runs op until it returns true or the handler answers abort; err describes the failure and
// is filled in from errno after each failed try. Returns whether op finally succeeded.
bool retry_critical(CriticalError err, const std::function<bool()>& op);

}  // namespace mv
