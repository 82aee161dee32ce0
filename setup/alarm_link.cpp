/*
 * Asks for an alarm time and message, checks them, and runs the alarm program with them as an
 * argument vector. set_alarm() first makes sure a resident program is there, then loops over the
 * form until the time holds, and passes the result of alarm_argv() to hand_alarm_over(), which
 * parses the time once more because other callers do not go through this form. From there
 * run_alarm_argv() goes to the replaced runner or to spawn_and_wait(), which looks the program up
 * afresh for the run. The replaceable check and runner are the state kept between calls.
 */
#include "setup/alarm_link.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/cp437_text.h"
#include "platform/device.h"
#include "platform/dos_path.h"
#include "ringot/alarm_time.h"
#include "ringot/client.h"
#include "ringot/rendezvous.h"
#include "setup/alarm_screen.h"

// Given to the spawned program, which thus runs with the calendar's environment.
extern char** environ;

namespace mv::setup {

namespace {

// Held in a function's static, so it exists from the first use on, whatever the order in which
// other files are initialized. Empty means that the real check is used; runner() works the same
// way.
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
  // Cutting and padding to five characters keeps t[4] and the substr calls in range for a short
  // time: "0930P" gives "09:30p", and "09" gives "09:" followed by three blanks.
  std::string t(time5.substr(0, 5));
  t.resize(5, ' ');
  char half = static_cast<char>(std::tolower(static_cast<unsigned char>(t[4])));
  return t.substr(0, 2) + ":" + t.substr(2, 2) + half;
}

bool executable_file(const std::string& path) {
  struct stat st {};
  // A directory passes access() with X_OK as well, so the regular-file test is what keeps a
  // directory named ringot from being taken for the program.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The alarm program in host directory dir under one of the names the packages give it.
std::string alarm_program_in(const std::string& dir) {
  // The root becomes an empty base, since a slash is added below: "/" gives "/ringot" and not
  // "//ringot".
  const std::string base = dir == "/" ? std::string() : dir;
  if (executable_file(base + "/" + kAlarmProgram)) return base + "/" + kAlarmProgram;
  const std::string dos = host_name_in(dir, kAlarmProgramDos);
  if (!dos.empty() && executable_file(base + "/" + dos)) return base + "/" + dos;
  return "";
}

// The absolute directories of a PATH value, in order.
std::vector<std::string> path_dirs(const char* path) {
  std::vector<std::string> dirs;
  // A null path counts as an empty one. "p0::/a:/b" gives "/a" and "/b": the relative and the
  // empty entry are passed over.
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

// The directory of the running program.
std::string own_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink() writes no terminating NUL, so the string is built from the length it returned.
  std::string self(buf, static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : self.substr(0, slash);
}

int spawn_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // The spawn calls want pointers to writable characters, so the arguments are copied. args must
  // stay unchanged once its pointers are in cargs, and the null pointer ends the list.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::string path;
  // The plain name is resolved by find_alarm_program(), which looks beside the calendar and skips
  // relative PATH entries. The child still gets "ringot" as its argv[0], even when the file run is
  // RINGOT.COM. Another name leaves path empty and is searched for by posix_spawnp.
  if (args[0] == kAlarmProgram) {
    path = find_alarm_program();
    if (path.empty()) return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The program shares the calendar's terminal, where its output would land in the middle of the
  // drawn screen.
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = path.empty() ? posix_spawnp(&pid, args[0].c_str(), &fa, nullptr, cargs.data(), environ)
                        : posix_spawn(&pid, path.c_str(), &fa, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // A signal that interrupts the wait must not end it, or the child would stay unreaped and its
  // status be lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and counts as a failure, -1.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// "Sorry, the alarm was not set: " and why (text with line ends), in the window of the "not
// loaded" message.
void show_not_set(const char* why) {
  // The window is 46 columns wide inside and the opening words take 31 of them, so why brings its
  // own line end, followed by a blank that lines up with the text above.
  std::unique_ptr<kit::Window> w = kit::open_window(10, 16, 14, 63, kit::kBorderDouble, 0x04, 0x70);
  w->move_to(0, 0);
  w->write(" Sorry, the alarm was not set: ");
  w->write(why);
  w->write("\n Press any key...");
  kit::read_key();
}

}  // namespace

std::string find_alarm_program(const std::string& beside, const char* path) {
  if (!beside.empty() && beside.front() == '/') {
    if (std::string p = alarm_program_in(beside); !p.empty()) return p;
  }
  for (const std::string& dir : path_dirs(path)) {
    if (std::string p = alarm_program_in(dir); !p.empty()) return p;
  }
  return "";
}

std::string find_alarm_program() { return find_alarm_program(own_dir(), std::getenv("PATH")); }

std::string alarm_program_name(const std::string& program, const char* path) {
  if (program.empty()) return kAlarmProgram;
  const std::string name = program.substr(program.rfind('/') + 1);
  // The first executable of that name on the path decides. With "/b:/a" and a ringot in both, the
  // program /a/ringot is named by its whole path, because typing "ringot" would start /b/ringot.
  for (const std::string& dir : path_dirs(path)) {
    const std::string candidate = (dir == "/" ? std::string() : dir) + "/" + name;
    if (executable_file(candidate)) {
      if (candidate == program) return name;
      break;  // the name would start another program
    }
  }
  return program;
}

std::vector<std::string> not_loaded_lines(const std::string& name) {
  // The fixed words take 29 characters, so names of up to 17 fit the 46 columns of the usual
  // window.
  const std::string run = " Exit the calendar, run " + name + " and ";
  if (run.size() <= 46)
    return {" Sorry, The alarm program is not loaded. ", run,
            " start the calendar again.  Press any key..."};
  std::string shown = name;
  // Keeping the last 72 characters after "..." gives 75, and with the leading blank 76, the inside
  // width of the wide window. The end is kept because the file name stands there.
  if (shown.size() > 75) shown = "..." + shown.substr(shown.size() - 72);
  return {" Sorry, The alarm program is not loaded.", " Exit the calendar, run", " " + shown,
          " and start the calendar again.  Press any key..."};
}

void show_alarm_not_loaded() {
  const std::vector<std::string> lines =
      not_loaded_lines(alarm_program_name(find_alarm_program(), std::getenv("PATH")));
  // The usual window, or a wider one with a line more when the name is long.
  const bool usual = lines.size() == 3;
  std::unique_ptr<kit::Window> w =
      usual ? kit::open_window(10, 16, 14, 63, kit::kBorderDouble, 0x04, 0x70)
            : kit::open_window(10, 1, 15, 78, kit::kBorderDouble, 0x04, 0x70);
  for (std::size_t i = 0; i < lines.size(); ++i) w->print(static_cast<int>(i), 0, lines[i]);
  // The cursor waits right behind "Press any key...".
  w->set_cursor(static_cast<int>(lines.size()) - 1, static_cast<int>(lines.back().size()));
  kit::read_key();
}

bool alarm_time_complete(std::string_view t) {
  // The length comes first, as the tests below index up to t[4]. "1959a" passes here and is
  // refused by alarm_hour_valid().
  if (t.size() != 5) return false;
  // Once these four are known to be digits, comparing t[2] with '5' is enough for the minutes:
  // "0960P" fails.
  for (int i : {0, 1, 2, 3})
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  char half = static_cast<char>(std::toupper(static_cast<unsigned char>(t[4])));
  return (t[0] == '0' || t[0] == '1') && t[2] <= '5' && (half == 'A' || half == 'P');
}

bool alarm_hour_valid(std::string_view t) {
  if (!alarm_time_complete(t)) return false;
  const int hour = (t[0] - '0') * 10 + (t[1] - '0');
  return hour >= 1 && hour <= 12;
}

std::string alarm_command_line(std::string_view time5, std::string_view message) {
  return "RINGOT " + alarm_word(time5) + " " + kit::trim_right(message) + " > NUL";
}

std::vector<std::string> alarm_argv(std::string_view time5, std::string_view message) {
  return {kAlarmProgram, alarm_word(time5), cp437_to_utf8(kit::trim_right(message))};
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
  // A time the alarm program would refuse is not handed over (the editor's form lets any hour
  // from 00 to 19 through); the message says why.
  std::string why;
  // The reason is told apart by its exact text, so this comparison must follow the wording
  // parse_alarm_time() uses; any other text is reported as a wrong hour. An argv without a time
  // goes to the runner unchecked.
  if (argv.size() > 1 && !ringot::parse_alarm_time(argv[1], &why)) {
    show_not_set(why == "malformed time" ? "the time \n is not complete."
                                         : "the hour \n must be 01 to 12.");
    return ringot::kExitUsage;
  }
  const int status = run_alarm_argv(argv);
  if (status != 0) show_not_set("the alarm \n program did not take it.");
  return status;
}

void set_alarm_resident_check(std::function<bool()> check) { resident_check() = std::move(check); }

void set_alarm_runner(std::function<int(const std::vector<std::string>&)> r) {
  runner() = std::move(r);
}

void set_alarm() {
  cal::state().menu_active = false;  // the clock keeps ticking during the dialog
  if (!alarm_program_resident()) {
    show_alarm_not_loaded();
    return;
  }
  enter_alarm_screen();  // an alarm program started since the calendar takes the hand-over now
  std::unique_ptr<kit::Window> w = kit::open_window(10, 10, 15, 69, kit::kBorderDouble, 0x30, 0x34,
                                                    " Enter time, AM or PM, message ", 0x0F);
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
  // form lives outside the loop and holds the typed values, so a message already entered is still
  // there when the time is asked again.
  for (;;) {
    kit::FormResult r = kit::read_form(*w, form, 0);
    if (!r.accepted) return;  // Esc: nothing is sent
    // A time with a blank left, or an hour outside 01-12, would hand ringot a time it cannot
    // take: the reason below the fields, the bell, and the time is asked again.
    const std::string t = form.fields[0].value();
    // Completeness is tested first, because alarm_hour_valid() is false for an incomplete time too
    // and would give the wrong reason.
    const char* why = !alarm_time_complete(t) ? "Type the whole time: hh:mm and A or P."
                      : !alarm_hour_valid(t)  ? "The hour is 01 to 12, with A or P."
                                              : nullptr;
    if (!why) break;
    w->clear_row(3);
    w->print(3, 1, why);
    device().bell();
  }
  // Closed before the hand-over, so that a failure message stands over the calendar and not over
  // the finished form.
  w->close();
  hand_alarm_over(alarm_argv(form.fields[0].value(), form.fields[1].value()));
}

}  // namespace mv::setup
