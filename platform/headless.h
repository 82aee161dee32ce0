// A device without a terminal, for tests: it counts presents and delivers a script of input
// events. When the script is used up, a look (time limit 0) returns nothing; a wait with a
// time limit returns nothing a fixed number of times (so that idle routines run) and then,
// like a wait without limit, throws HeadlessExhausted, which ends the code under test.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>

#include "platform/device.h"

namespace mv {

struct HeadlessExhausted : std::runtime_error {
  HeadlessExhausted() : std::runtime_error("headless device: no more input") {}
};

class HeadlessDevice : public Device {
 public:
  void push(const InputEvent& e) { script_.push_back(e); }
  void push_key(int code);
  void push_keys(std::initializer_list<int> codes);
  // A press and a release of button at screen cell (row, col).
  void push_click(int row, int col, MouseButton button = MouseButton::left);
  // A break request; signal as a termination signal gives it (0: Ctrl-Break typed).
  void push_break(int signal = 0);
  // How many time-limited waits return nothing before the device throws (default 0).
  void set_idle_waits(int n) { idle_waits_ = n; }
  int idle_waits_done() const { return idle_waits_done_; }
  std::size_t pending() const { return script_.size(); }

  void present(const Screen&) override { ++presents_; }
  std::optional<InputEvent> wait_event(int timeout_ms) override;
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }
  void bell() override { ++bells_; }

  int presents() const { return presents_; }
  int suspends() const { return suspends_; }
  int bells() const { return bells_; }

 private:
  std::deque<InputEvent> script_;
  int idle_waits_ = 0;
  int idle_waits_done_ = 0;
  int presents_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
  int bells_ = 0;
};

// Installs a headless device for the life of the object (set_device), restoring the default.
class HeadlessScope {
 public:
  HeadlessScope();
  ~HeadlessScope();
  HeadlessDevice& dev() { return dev_; }

 private:
  HeadlessDevice dev_;
};

}  // namespace mv
