/*
 * Keeps the pending alarms sorted by moment and then by order of setting, so the next one is at
 * the front and those due form a run at the start that can be cut off in one piece.
 */
#include "ringot/alarm_list.h"

#include <algorithm>

namespace mv::ringot {

bool AlarmList::add(std::time_t due, AlarmTime time, std::string message) {
  if (alarms_.size() >= kMaxAlarms) return false;
  PendingAlarm a{due, time, std::move(message), next_seq_++};
  auto at = std::upper_bound(alarms_.begin(), alarms_.end(), a,
                             [](const PendingAlarm& x, const PendingAlarm& y) {
                               return x.due < y.due || (x.due == y.due && x.seq < y.seq);
                             });
  alarms_.insert(at, std::move(a));
  return true;
}

std::vector<PendingAlarm> AlarmList::take_due(std::time_t now) {
  auto end = std::find_if(alarms_.begin(), alarms_.end(),
                          [now](const PendingAlarm& a) { return a.due > now; });
  // The messages are moved out, so the emptied entries must be erased before the list is used
  // again.
  std::vector<PendingAlarm> due(std::make_move_iterator(alarms_.begin()),
                                std::make_move_iterator(end));
  alarms_.erase(alarms_.begin(), end);
  return due;
}

std::optional<std::time_t> AlarmList::next_due() const {
  if (alarms_.empty()) return std::nullopt;
  return alarms_.front().due;
}

}  // namespace mv::ringot
