// The alarms the resident program holds: each rings once at its moment and is then forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ringot/alarm_time.h"

namespace mv::ringot {

struct PendingAlarm {
  std::time_t due = 0;  // seconds since the epoch
  AlarmTime time;       // as it was set, for showing
  std::string message;
  std::uint64_t seq = 0;  // order of setting; equal moments ring in this order
};

class AlarmList {
 public:
  static constexpr std::size_t kMaxAlarms = 100;

  // Adds an alarm; false (and nothing added) when kMaxAlarms are pending.
  bool add(std::time_t due, AlarmTime time, std::string message);
  // Removes and returns every alarm whose moment is at or before now, in ringing order.
  std::vector<PendingAlarm> take_due(std::time_t now);
  // The moment of the next alarm, or nothing when none is pending.
  std::optional<std::time_t> next_due() const;
  // The pending alarms in ringing order (moment, then order of setting).
  const std::vector<PendingAlarm>& pending() const { return alarms_; }

 private:
  std::vector<PendingAlarm> alarms_;
  std::uint64_t next_seq_ = 0;
};

}  // namespace mv::ringot
