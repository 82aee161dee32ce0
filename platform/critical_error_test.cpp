/*
 * Checks the retry loop, the handler's answers and the errno table. Each test puts its own handler
 * in the process-wide slot through a guard, so none is left behind for the next test. Operations
 * are lambdas that set errno and return false, and counters show how often the operation ran and
 * the handler was asked.
 */
#include "platform/critical_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mv {
namespace {

// Holds the handler that was registered before and puts it back at scope end, even when an
// assertion leaves the test early.
struct HandlerGuard {
  explicit HandlerGuard(CriticalHandler h) : old(set_critical_handler(std::move(h))) {}
  ~HandlerGuard() { set_critical_handler(std::move(old)); }
  CriticalHandler old;
};

TEST(CriticalError, WithoutHandlerTheAnswerIsAbort) {
  HandlerGuard g{CriticalHandler{}};
  EXPECT_EQ(report_critical_error(CriticalError{}), CriticalAnswer::abort);
}

TEST(CriticalError, RetryRepeatsTheOperationUntilItSucceeds) {
  int asked = 0;
  HandlerGuard g{[&](const CriticalError& e) {
    ++asked;
    EXPECT_EQ(e.code, kCritWriteFault);
    EXPECT_EQ(e.path, "OUT.TXT");
    return CriticalAnswer::retry;
  }};
  int tries = 0;
  CriticalError err;
  err.path = "OUT.TXT";
  EXPECT_TRUE(retry_critical(err, [&] {
    // Tries 1 and 2 fail and try 3 succeeds, so the handler is asked twice.
    if (++tries < 3) {
      errno = ENOSPC;
      return false;
    }
    return true;
  }));
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(asked, 2);
}

TEST(CriticalError, AbortGivesUpAfterOneQuestion) {
  int asked = 0;
  HandlerGuard g{[&](const CriticalError&) {
    ++asked;
    return CriticalAnswer::abort;
  }};
  int tries = 0;
  CriticalError err;
  err.disk = false;
  EXPECT_FALSE(retry_critical(err, [&] {
    ++tries;
    errno = EPIPE;
    return false;
  }));
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(asked, 1);
}

TEST(CriticalError, CodesForHostErrors) {
  struct Case { int err; bool writing, device; int code; };
  const Case cases[] = {
      {EROFS, true, false, kCritWriteProtect},   {ENOSPC, true, false, kCritWriteFault},
      {EPIPE, true, true, kCritPrinterOutOfPaper}, {EPIPE, true, false, kCritWriteFault},
      {EIO, false, false, kCritReadFault},       {EIO, true, false, kCritWriteFault},
      {ENODEV, true, true, kCritDriveNotReady},  {EINVAL, true, false, kCritGeneralFailure},
  };
  for (const Case& c : cases)
    EXPECT_EQ(critical_code_for_errno(c.err, c.writing, c.device), c.code) << c.err;
}

}  // namespace
}  // namespace mv
