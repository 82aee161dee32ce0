// The calendar's end of the hand-over (protocol.h): a SCREEN connection to the resident alarm
// program, held while the calendar draws on its terminal, on which alarms for that terminal
// arrive to be shown by the calendar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ringot/alarm_time.h"
#include "ringot/rendezvous.h"

namespace mv::ringot {

struct HandedAlarm {
  std::uint64_t seq = 0;
  AlarmTime time;
  std::string message;  // UTF-8, without control characters
  bool operator==(const HandedAlarm&) const = default;
};

class ScreenLink {
 public:
  ScreenLink() = default;
  ~ScreenLink() { close(); }
  ScreenLink(const ScreenLink&) = delete;
  ScreenLink& operator=(const ScreenLink&) = delete;

  // Connects to the resident one at place and sends "SCREEN" with terminal_fd attached; does
  // not wait for the answer. False (and the link closed) when no resident one could be
  // reached.
  bool open(const Place& place, int terminal_fd);
  // Ends the hand-over: the resident one writes alarms to the terminal again.
  void close();
  bool is_open() const { return fd_ >= 0; }

  // What the resident one sent since the last call, read without waiting: the alarms handed
  // over, in order, without those it took back (LATE) before they were read. An "ERR" answer,
  // anything malformed and the end of the connection close the link.
  std::vector<HandedAlarm> take();

  // Tells the resident one that alarm seq is on the screen.
  void shown(std::uint64_t seq);

 private:
  int fd_ = -1;
  std::string input_;
};

}  // namespace mv::ringot
