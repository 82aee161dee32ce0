// The host clock: local date and time. Tests fix it from outside with faketime, or inside a
// test program with ClockOverride.
#pragma once

#include <functional>

namespace mv {

struct DateTime {
  int year = 0;
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;
  int second = 0;
  bool operator==(const DateTime&) const = default;
};

// The current local date and time.
DateTime now();

// Milliseconds until the wall clock's next whole second (1..1000).
int ms_to_next_second();

// Replaces the clock by fn until destroyed (tests). Overrides nest.
class ClockOverride {
 public:
  explicit ClockOverride(std::function<DateTime()> fn);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  std::function<DateTime()> previous_;
};

}  // namespace mv
