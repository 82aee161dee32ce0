/*
 * Puts a failed host call to the registered handler, turning errno into a DOS code, and repeats
 * the operation until it succeeds or the answer is abort.
 */
#include "platform/critical_error.h"

#include <cerrno>
#include <utility>

namespace mv {

namespace {
CriticalHandler& handler_slot() {
  static CriticalHandler h;
  return h;
}
}  // namespace

CriticalHandler set_critical_handler(CriticalHandler handler) {
  return std::exchange(handler_slot(), std::move(handler));
}

CriticalAnswer report_critical_error(const CriticalError& err) {
  const CriticalHandler& h = handler_slot();
  if (!h) return CriticalAnswer::abort;
  return h(err);
}

int critical_code_for_errno(int err, bool writing, bool device) {
  switch (err) {
    case EROFS:
    case EACCES:
    case EPERM:
      return kCritWriteProtect;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kCritWriteFault;
    case EPIPE:
      return device ? kCritPrinterOutOfPaper : kCritWriteFault;
    case EIO:
      return writing ? kCritWriteFault : kCritReadFault;
    case ENXIO:
    case ENODEV:
    case ENOENT:
      return kCritDriveNotReady;
    default:
      return kCritGeneralFailure;
  }
}

bool retry_critical(CriticalError err, const std::function<bool()>& op) {
  for (;;) {
    // Cleared before each try, so that an operation failing without setting errno gives a general
    // failure, not the code of some earlier error.
    errno = 0;
    if (op()) return true;
    // Writing is passed as true, so EIO becomes a write fault here, never a read fault.
    err.code = critical_code_for_errno(errno, true, !err.disk);
    if (report_critical_error(err) == CriticalAnswer::abort) return false;
  }
}

}  // namespace mv
