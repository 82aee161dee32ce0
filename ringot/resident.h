// The resident alarm program: it listens on the socket of its private place (rendezvous.h),
// answers the requests of protocol.h, and rings every alarm at its moment, once.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "ringot/alarm_list.h"
#include "ringot/rendezvous.h"

namespace mv::ringot {

// What ringing an alarm does (the program writes to its terminal and sends a notification).
using Ringer = std::function<void(const PendingAlarm&)>;
// The wall clock in milliseconds since the epoch (tests and faketime set it).
using WallClock = std::function<long long()>;
long long system_clock_ms();

class Resident {
 public:
  // Binds the socket of place, replacing a socket file that nobody answers on. Fails with a
  // message when the socket cannot be made (or a resident one answers on it).
  static std::unique_ptr<Resident> open(const Place& place, std::string* error);
  // Removes the socket, and the identification file when it names this process.
  ~Resident();
  Resident(const Resident&) = delete;
  Resident& operator=(const Resident&) = delete;

  // Writes the identification file naming this process.
  bool publish(std::string* error);

  // Serves requests and rings due alarms until a QUIT request or request_stop().
  void run(const Ringer& ring, const WallClock& clock = system_clock_ms);

  // Ends run() soon; safe in a signal handler and from another thread.
  void request_stop();

  const AlarmList& alarms() const { return alarms_; }

 private:
  Resident() = default;
  void serve_one(int fd, const WallClock& clock);
  std::string answer(const std::string& request, const WallClock& clock);

  Place place_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  bool quit_ = false;
  AlarmList alarms_;
};

// Rings an alarm on the terminal the program was started from: a bell and the message on
// standard output; then a desktop notification when a notify-send program is on the PATH
// (run with an argument vector, its output discarded).
void ring_on_terminal(const PendingAlarm& alarm);

// The text ring_on_terminal writes: "\a\r\n*** Alarm 09:30 PM: Call home ***\r\n".
std::string ring_text(const PendingAlarm& alarm);

// Path of an executable named name in a directory of path (a PATH value; empty entries,
// which mean the current directory, are skipped), or "" when there is none.
std::string find_program(const std::string& name, const char* path);

// Collects finished notification children without waiting.
void reap_children();

}  // namespace mv::ringot
