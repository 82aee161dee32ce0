// Ways out of the program. Every one of them leaves the terminal as it was found:
// - the ordinary end (exit) and Ctrl-Break run through the program's own paths, which call
//   device().suspend();
// - SIGINT, SIGTERM and SIGHUP become a break request (InputEvent::brk) that the next wait
//   for input delivers, so that the program ends through its Ctrl-Break handler (the
//   database closed); a second such signal before that ends the program at once;
// - crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restore the terminal from the
//   signal handler and then end the program with the signal.
#pragma once

#include <functional>

namespace mv {

// Installs the handlers. restore() must be async-signal-safe (the terminal device supplies
// one that writes fixed escape sequences and resets the terminal modes).
void install_signal_handlers(void (*restore)());

// The routine a break request runs (the calendar's Ctrl-Break handler). It ends the program;
// if it returns, the request is ignored. run_break_handler gets the request's signal (the code
// of an InputEvent::brk): SIGHUP, SIGTERM or SIGINT, or 0 for Ctrl-Break (Ctrl-C) typed at
// the keyboard; break_signal() tells the handler which one it is serving.
void set_break_handler(std::function<void()> handler);
void run_break_handler(int signal = 0);
int break_signal();

// A file descriptor that becomes readable when a termination signal arrived (the devices
// wait on it together with their input), and whether one arrived since the last call; *sig
// (when given) is then the signal's number.
int signal_wakeup_fd();
bool take_termination_request(int* sig = nullptr);

}  // namespace mv
