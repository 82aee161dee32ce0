/*
 * Asks for an alarm time and a message in a form and passes them to the `ringot` program as
 * arguments of a child process. set_alarm drives the path: resident check, form, argument vector,
 * run, and a notice when the status is not 0. The resident check and the run each go through a
 * replaceable function kept in static storage; while it is empty, the built-in version does the
 * work. Text typed by the user stays in code page 437 until alarm_argv turns it into UTF-8.
 */
#include "setup/alarm_link.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/cp437.h"
#include "ringot/rendezvous.h"

extern char** environ;

namespace mv::setup {

namespace {

// Built on the first call, so a setter may run at any time. The reference lets the setter assign
// to the same object that alarm_program_resident calls.
std::function<bool()>& resident_check() {
  static std::function<bool()> f;
  return f;
}

std::function<int(const std::vector<std::string>&)>& runner() {
  static std::function<int(const std::vector<std::string>&)> f;
  return f;
}

// "hh:mmx" from the five characters of the time field.
std::string alarm_word(std::string_view time5) {
  // Cutting and padding to five characters keeps t[4] and both substr calls in range for any
  // input. "0930P" becomes "09:30p"; a short "09" gives "09:" and three blanks.
  std::string t(time5.substr(0, 5));
  t.resize(5, ' ');
  char half = static_cast<char>(std::tolower(static_cast<unsigned char>(t[4])));
  return t.substr(0, 2) + ":" + t.substr(2, 2) + half;
}

// The message as the terminal shows it: code page 437 bytes as UTF-8.
std::string to_utf8(std::string_view cp437) {
  // Three bytes are the longest form needed, since every code page 437 character lies below
  // U+10000. Byte 0x82 is U+00E9, which goes out as 0xC3 0xA9.
  std::string out;
  for (char c : cp437) {
    char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(c));
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The ringot beside the running program, or "" to take the first on the PATH.
std::string ringot_beside_us() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating zero, so the string below is built from the returned length.
  if (n <= 0) return "";
  std::string self(buf, static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  std::string candidate = self.substr(0, slash + 1) + "ringot";
  // The regular-file test matters because a directory can pass the X_OK test too.
  struct stat st {};
  if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      access(candidate.c_str(), X_OK) == 0)
    return candidate;
  return "";
}

int spawn_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // posix_spawn wants pointers to non-const characters, so they point into this copy. args must
  // not change after the pointers are taken, and the null pointer ends the list.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  // Only the exact name "ringot" is looked for beside the program. The child still sees "ringot"
  // as its argv[0], even when it is started by full path.
  std::string path = args[0] == "ringot" ? ringot_beside_us() : std::string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = path.empty() ? posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, cargs.data(), environ)
                        : posix_spawn(&pid, path.c_str(), &fa, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The spawn calls return the error number itself, so errno is not consulted here.
  if (rc != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal has no exit status and gives -1, the same as a failed start.
  return -1;
}

void show_not_loaded() {
  std::unique_ptr<kit::Window> w = kit::open_window(10, 16, 14, 63, kit::kBorderDouble, 0x04, 0x70);
  w->move_to(0, 0);
  w->write(" Sorry, The alarm program is not loaded. \n Exit the calendar, run RINGOT.COM and \n"
           " start the calendar again.  Press any key...");
  kit::read_key();
}

void show_not_taken() {
  std::unique_ptr<kit::Window> w = kit::open_window(10, 16, 14, 63, kit::kBorderDouble, 0x04, 0x70);
  w->move_to(0, 0);
  w->write(" Sorry, the alarm was not set: the alarm \n program did not take it.\n"
           " Press any key...");
  kit::read_key();
}

}  // namespace

bool alarm_time_complete(std::string_view t) {
  // The length test comes first because the lines below index all five characters.
  if (t.size() != 5) return false;
  for (int i : {0, 1, 2, 3})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  char half = static_cast<char>(std::toupper(static_cast<unsigned char>(t[4])));
  // Digits are already certain here, so an upper bound is enough for the tens of minutes. Hours up
  // to 19 pass: "1959a" is complete, "2930P" and "0960P" are not.
  return (t[0] == '0' || t[0] == '1') && t[2] <= '5' && (half == 'A' || half == 'P');
}

std::string alarm_command_line(std::string_view time5, std::string_view message) {
  return "RINGOT " + alarm_word(time5) + " " + kit::trim_right(message) + " > NUL";
}

std::vector<std::string> alarm_argv(std::string_view time5, std::string_view message) {
  return {"ringot", alarm_word(time5), to_utf8(kit::trim_right(message))};
}

bool alarm_program_resident() {
  if (resident_check()) return resident_check()();
  return ringot::resident_pid() != 0;
}

int run_alarm_argv(const std::vector<std::string>& argv) {
  if (runner()) return runner()(argv);
  return spawn_and_wait(argv);
}

int hand_alarm_over(const std::vector<std::string>& argv) {
  const int status = run_alarm_argv(argv);
  if (status != 0) show_not_taken();
  return status;
}

void set_alarm_resident_check(std::function<bool()> check) { resident_check() = std::move(check); }

void set_alarm_runner(std::function<int(const std::vector<std::string>&)> r) {
  runner() = std::move(r);
}

void set_alarm() {
  cal::state().menu_active = false;  // the clock keeps ticking during the dialog
  if (!alarm_program_resident()) {
    show_not_loaded();
    return;
  }
  std::unique_ptr<kit::Window> w = kit::open_window(
      10, 10, 15, 69, kit::kBorderDouble, 0x30, 0x34, " Enter time, AM or PM, message ", 0x0F);
  w->print(1, 1, "Alarm Time: ", 0x3E);
  w->print(2, 1, "Alarm Message:", 0x3E);
  kit::FormSpec form;
  form.field_attr = 0x30;
  form.active_attr = 0x17;
  kit::FormField time;
  time.row = 1;
  time.col = 16;
  time.tmpl = kAlarmTimeTemplate;
  time.upper = true;
  time.help = kHelpAlarmTime;
  kit::FormField message;
  message.row = 2;
  message.col = 16;
  message.tmpl = std::string(kAlarmMessageLength, '*');
  message.help = kHelpAlarmMessage;
  form.fields = {time, message};
  int start = 0;
  for (;;) {
    // The form holds copies of time and message, so the typed values are read from form.fields and
    // not from those two variables.
    kit::FormResult r = kit::read_form(*w, form, start);
    if (!r.accepted) return;  // Esc: nothing is sent
    // A time with a blank left would hand ringot a time it cannot read; ask again.
    if (alarm_time_complete(form.fields[0].value())) break;
    start = 0;
  }
  // Closed before the hand-over, so that a notice from hand_alarm_over does not open on top of the
  // dialog.
  w->close();
  hand_alarm_over(alarm_argv(form.fields[0].value(), form.fields[1].value()));
}

}  // namespace mv::setup
