// The alarm link: the calendar hands alarms to the resident alarm program `ringot`.
//
// set_alarm() is the calendar's Alarm command (any A key, the main menu's "Alarm"): it checks
// that the alarm program is resident, asks for a time and a message in a form, and runs
// `ringot hh:mmx message` with its output discarded. The program is run with an argument
// vector, never through a shell: the message reaches ringot as one argument whatever it
// holds. The note editor's alarm command uses the same check and runner (the editor's
// AlarmHooks are alarm_program_resident and run_alarm_argv).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::setup {

// The time field: a character from "01", a digit, the shown colon, a character from
// "012345", a digit, the shown blank, one of a, p, A, P and the shown 'M'. Its value is the
// five typed characters, "0930P".
inline constexpr const char* kAlarmTimeTemplate = "<01>#':'<012345>#' '<apAP>'M'";
inline constexpr int kAlarmMessageLength = 40;
inline constexpr int kHelpAlarmTime = 18;
inline constexpr int kHelpAlarmMessage = 19;

// True when the five characters are a whole alarm time as the time field gives it (no
// blank left).
bool alarm_time_complete(std::string_view time5);

// The command line as the calendar writes it: "RINGOT 09:30p Call home > NUL" (the half of
// the day in lower case, the message with its trailing blanks removed; an empty message
// leaves two blanks before "> NUL"). For showing and for logs; it is never handed to a shell.
std::string alarm_command_line(std::string_view time5, std::string_view message);

// The same command as an argument vector: {"ringot", "09:30p", "Call home"}; the message is
// one argument (empty when the message is blank).
std::vector<std::string> alarm_argv(std::string_view time5, std::string_view message);

// The resident check: the identification file of the alarm program names a live process
// that answers with the identification text.
bool alarm_program_resident();

// Runs argv (argv[0] "ringot": the ringot next to the running program, else the first on
// the PATH) with standard input, output and error on the null device, and waits for it.
// Returns its exit status, or -1 when it could not be started.
int run_alarm_argv(const std::vector<std::string>& argv);

// Runs argv as run_alarm_argv does; when the alarm program did not take the alarm (it could
// not be started or ended with a status other than 0), says so in a window and waits for a
// key, so that nobody counts on an alarm that will not ring. Returns the exit status.
int hand_alarm_over(const std::vector<std::string>& argv);

// The calendar's Alarm command (modal; the clock keeps ticking while it waits).
void set_alarm();

// Tests replace the check and the runner; an empty function puts the real one back.
void set_alarm_resident_check(std::function<bool()> check);
void set_alarm_runner(std::function<int(const std::vector<std::string>&)> runner);

}  // namespace mv::setup
