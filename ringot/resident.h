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

// The device name of the terminal the program is started from: the first of standard
// output, standard error and standard input that is a terminal, else the controlling
// terminal; "" when there is none.
std::string starting_terminal();

// Rings alarms on the terminal named device (the resident part has left that terminal's
// session and has its standard streams on /dev/null): a bell and the message, written to the
// device opened by its name (without making it a controlling terminal), kept open and opened
// again once when a write fails; then a desktop notification when a notify-send program is on
// the PATH (run with an argument vector, its output discarded). An empty device name rings
// through the notification only.
class TerminalRinger {
 public:
  explicit TerminalRinger(std::string device);
  ~TerminalRinger();
  TerminalRinger(const TerminalRinger&) = delete;
  TerminalRinger& operator=(const TerminalRinger&) = delete;

  void ring(const PendingAlarm& alarm);
  const std::string& device() const { return device_; }

 private:
  bool open_device();
  std::string device_;
  int fd_ = -1;
};

// The text an alarm writes on the terminal: "\a\r\n*** Alarm 09:30 PM: Call home ***\r\n".
std::string ring_text(const PendingAlarm& alarm);

// Path of an executable named name in a directory of path (a PATH value; empty entries,
// which mean the current directory, are skipped), or "" when there is none.
std::string find_program(const std::string& name, const char* path);

// Collects finished notification children without waiting.
void reap_children();

}  // namespace mv::ringot
