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

// True when the time is complete and its hour is 01 to 12, the hours the alarm program takes
// (the template lets 00 and 13-19 through).
bool alarm_hour_valid(std::string_view time5);

// The command line as the calendar writes it: "RINGOT 09:30p Call home > NUL" (the half of
// the day in lower case, the message with its trailing blanks removed; an empty message
// leaves two blanks before "> NUL"). For showing and for logs; it is never handed to a shell.
std::string alarm_command_line(std::string_view time5, std::string_view message);

// The same command as an argument vector: {"ringot", "09:30p", "Call home"}; the message is
// one argument (empty when the message is blank), turned from code page 437 into UTF-8.
std::vector<std::string> alarm_argv(std::string_view time5, std::string_view message);

// The names the packages give the alarm program: the Linux install's, and the DOS-style
// package's (found without regard to case, as a DOS path is).
inline constexpr const char* kAlarmProgram = "ringot";
inline constexpr const char* kAlarmProgramDos = "RINGOT.COM";

// The alarm program the link runs: `ringot` in directory beside (the running program's), then
// `RINGOT.COM` there, then the same two in each directory of path (a PATH value) in turn. Only
// absolute directories count: an empty or relative PATH entry would make the calendar's
// working directory (the database's) a place that programs are run from. "" when none is found.
std::string find_alarm_program(const std::string& beside, const char* path);
// The same for the running program and the environment's PATH.
std::string find_alarm_program();

// How the "not loaded" message names program (a path find_alarm_program gave): its file name
// when a search of path for that name finds this very file, else the whole path; "ringot"
// when there is no program at all.
std::string alarm_program_name(const std::string& program, const char* path);

// The lines of the "not loaded" message for that name: the three of the usual window, or, for
// a name too long for it, four lines with the name on a line of its own (shortened from the
// left to 75 characters) for a window as wide as the screen.
std::vector<std::string> not_loaded_lines(const std::string& name);

// The "not loaded" message in its window, naming the alarm program as it is installed; waits
// for a key. The calendar's and the note editor's alarm commands show it.
void show_alarm_not_loaded();

// The resident check: the identification file of the alarm program names a live process
// that answers with the identification text.
bool alarm_program_resident();

// Runs argv (argv[0] "ringot": the program find_alarm_program() gives) with standard input,
// output and error on the null device, and waits for it. Returns its exit status, or -1 when
// it could not be started (or there is no alarm program).
int run_alarm_argv(const std::vector<std::string>& argv);

// Runs argv as run_alarm_argv does; when the alarm program did not take the alarm (it could
// not be started or ended with a status other than 0), says so in a window and waits for a
// key, so that nobody counts on an alarm that will not ring. A time the alarm program would
// refuse (argv[1] incomplete, or its hour outside 1-12) is not handed over: the window says
// why. Returns the exit status (2 for a refused time).
int hand_alarm_over(const std::vector<std::string>& argv);

// The calendar's Alarm command (modal; the clock keeps ticking while it waits).
void set_alarm();

// Tests replace the check and the runner; an empty function puts the real one back.
void set_alarm_resident_check(std::function<bool()> check);
void set_alarm_runner(std::function<int(const std::vector<std::string>&)> runner);

}  // namespace mv::setup
