/*
 * Supplies the local time, from the system or from a function that replaces it.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>

namespace mv {

namespace {
std::function<DateTime()>& override_fn() {
  static std::function<DateTime()> fn;
  return fn;
}
}  // namespace

DateTime now() {
  if (override_fn()) return override_fn()();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Reads the system clock even while an override is active. At 250000 microseconds into a second it
// gives 1000 - 250 = 750.
int ms_to_next_second() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  int ms = 1000 - static_cast<int>(tv.tv_usec / 1000);
  return ms < 1 ? 1 : ms;
}

ClockOverride::ClockOverride(std::function<DateTime()> fn) : previous_(override_fn()) {
  override_fn() = std::move(fn);
}

// Puts back what the constructor saved, so nested overrides must end in reverse order.
ClockOverride::~ClockOverride() { override_fn() = std::move(previous_); }

}  // namespace mv
