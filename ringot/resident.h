// The resident alarm program: it listens on the socket of its private place (rendezvous.h),
// answers the requests of protocol.h, and rings every alarm at its moment, once: through the
// calendar that draws on its terminal when one holds the hand-over (protocol.h), else on the
// terminal itself.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ringot/alarm_list.h"
#include "ringot/rendezvous.h"

namespace mv::ringot {

// What ringing an alarm does. notify (when set) runs for every alarm; write puts the bell and
// the text on the terminal, for every alarm that no calendar shows; device is that terminal's
// device number, for which calendars take the alarms (none: no hand-over).
struct Ringer {
  std::function<void(const PendingAlarm&)> write;
  std::function<void(const PendingAlarm&)> notify;
  std::optional<dev_t> device;
};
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

  // How long a calendar has to show an alarm handed to it (tests shorten it).
  void set_hand_over_ms(int ms) { hand_over_ms_ = ms; }

  const AlarmList& alarms() const { return alarms_; }

 private:
  using SteadyTime = std::chrono::steady_clock::time_point;
  // A calendar's SCREEN connection.
  struct Screen {
    int fd = -1;
    dev_t device = 0;
    std::uint64_t order = 0;  // later connections are preferred
    std::string input;        // a line not yet whole
  };
  // An alarm handed to a calendar that has not said SHOWN yet.
  struct HandOver {
    std::uint64_t seq = 0;
    int fd = -1;
    PendingAlarm alarm;
    SteadyTime deadline;
  };

  Resident() = default;
  // Serves one request connection; true when it became a calendar's SCREEN connection (kept).
  bool serve_one(int fd, const WallClock& clock);
  std::string answer(const std::string& request, const WallClock& clock);
  bool take_screen(int fd, std::vector<int>& descriptors);
  void ring_one(const PendingAlarm& alarm, const Ringer& ring);
  void read_screen(int fd, const Ringer& ring);
  void drop_screen(int fd, const Ringer& ring);
  void expire_hand_overs(const Ringer& ring);

  Place place_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  bool quit_ = false;
  AlarmList alarms_;
  std::vector<Screen> screens_;
  std::vector<HandOver> handed_;
  std::uint64_t next_order_ = 0;
  std::uint64_t next_seq_ = 1;
  int hand_over_ms_ = 0;  // 0: kHandOverMs
};

// The device name of the terminal the program is started from: the first of standard
// output, standard error and standard input that is a terminal, else the controlling
// terminal; "" when there is none.
std::string starting_terminal();

// Rings alarms on the terminal named device (the resident part has left that terminal's
// session and has its standard streams on /dev/null): write() puts a bell and the message on
// the device opened by its name (without making it a controlling terminal), kept open and
// opened again once when a write fails; notify() sends a desktop notification when a
// notify-send program is on the PATH (run with an argument vector, its output discarded);
// ring() does both. An empty device name rings through the notification only.
class TerminalRinger {
 public:
  explicit TerminalRinger(std::string device);
  ~TerminalRinger();
  TerminalRinger(const TerminalRinger&) = delete;
  TerminalRinger& operator=(const TerminalRinger&) = delete;

  void write(const PendingAlarm& alarm);
  void notify(const PendingAlarm& alarm);
  void ring(const PendingAlarm& alarm) {
    write(alarm);
    notify(alarm);
  }
  const std::string& device() const { return device_; }
  // The device number of the terminal (as it was when the ringer was made), or none.
  std::optional<dev_t> device_number() const { return device_number_; }
  // The Ringer for Resident::run() that rings through this one.
  Ringer ringer();

 private:
  bool open_device();
  std::string device_;
  int fd_ = -1;
  std::optional<dev_t> device_number_;
};

// The text an alarm writes on the terminal: "\a\r\n*** Alarm 09:30 PM: Call home ***\r\n".
std::string ring_text(const PendingAlarm& alarm);

// Path of an executable named name in a directory of path (a PATH value; empty entries,
// which mean the current directory, are skipped), or "" when there is none.
std::string find_program(const std::string& name, const char* path);

// Collects finished notification children without waiting.
void reap_children();

}  // namespace mv::ringot
