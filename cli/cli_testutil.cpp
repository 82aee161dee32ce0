/*
 * Sets up and observes whole runs of the program for tests. make_database fills a directory with a
 * real database through the calendar's own functions, and run_morvanda then starts the built
 * binary as a child process and collects both output streams and the exit status. The two share
 * nothing but the files on disk, so the database is closed before make_database returns. Working
 * directory, SIGPIPE handling and environment belong to the test process: the first is switched
 * for a while, the second is changed for good, and the third is only copied.
 */
#include "cli/cli_testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "lists/phone_entry.h"
#include "platform/headless.h"

extern char** environ;

namespace mv::cli::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mvcliXXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so tmpl holds the real name only after the
  // call.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not report failure by throwing, which matters in a destructor.
  std::filesystem::remove_all(path_, ec);
}

void make_database(const std::string& dir,
                   const std::map<std::string, std::vector<std::string>>& notes,
                   const std::vector<PhoneFixture>& phones) {
  const std::string old = std::filesystem::current_path().string();
  // create_database is given no directory, so dir is made the working directory around the block.
  // The block also ends hs and st before the old directory comes back.
  std::filesystem::current_path(dir);
  {
    HeadlessScope hs;
    cal::ProgramState st;
    cal::create_database(st);
    ISAMDB* db = cal::database(st);
    if (db == nullptr) throw std::runtime_error("create_database");
    ISAMIDX* idx = isamgetindex(db, cal::kDateIndex);
    cal::CalendarRecord conf{cal::kConfigDate, cal::kTimeText, cal::short_note_blanks(), "A",
                             ConfigArea::defaults(Palette::colour).stored()};
    cal::add_record(db, idx, conf);
    for (const auto& [date, lines] : notes) {
      std::string text;
      for (std::string l : lines) {
        // Sets each line to exactly 74 columns, cutting longer ones, because the note is one text
        // without line ends: the second line must start at offset 74.
        l.resize(74, ' ');
        text += l;
      }
      if (cal::write_note(db, date, text) != ISAM_OK) throw std::runtime_error("write_note");
    }
    for (const PhoneFixture& p : phones) {
      PhoneEntry e{p.name, {p.a1, p.a2, p.a3}, p.phone};
      cal::add_record(db, nullptr, phone_record(e));
    }
    isamclose(db);
  }
  std::filesystem::current_path(old);
}

// In the third note 64 blanks and the 10 characters of "budget mee" fill the 74 columns exactly,
// so the word goes on in the next line with no padding between. The street name is split into two
// literals because the "e" after \xe1 would otherwise be read as another hex digit.
void make_fixture(const std::string& dir) {
  make_database(dir,
                {
                    // Leading blanks stay, trailing blanks and empty lines go.
                    {"20241225", {"Buy presents   ", "  for the kids", "", ""}},
                    // Code page 437 letters: 82h e acute, 89h e diaeresis.
                    {"20240301", {"Caf\x82 with Zo\x89", "meeting at noon"}},
                    // "budget meeting" runs across the end of the first line.
                    {"20240304", {std::string(64, ' ') + "budget mee", "ting in room 4"}},
                    {"20240310", {"no match here"}},
                    // A blank note is no note.
                    {"20240311", {"   "}},
                },
                {
                    {"Smith, John", "1 Main Street", "Springfield", "IL", "555-1234"},
                    {"Doe, Jane", "", "", "", "555-9876"},
                    {"M\x81ller, Zo\x89",
                     "Hauptstra\xe1"
                     "e 5",
                     "Berlin", "", "030 1234"},
                });
}

std::string morvanda_path() {
  const char* b = std::getenv("MORVANDA_BINARY_DIR");
  return std::string(b ? b : ".") + "/bin/morvanda";
}

namespace {

// The first readable path wins; the result is empty when there is none.
std::string faketime_lib() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"})
    if (access(p, R_OK) == 0) return p;
  return {};
}

}  // namespace

Result run_morvanda(const std::vector<std::string>& args, const std::string& cwd,
                    const std::vector<std::string>& env, const std::string& input,
                    const std::string& faketime) {
  // With the signal ignored, writing to a closed pipe fails with an error that the loop below
  // handles, instead of ending the test process.
  std::signal(SIGPIPE, SIG_IGN);  // a program that ends before reading its input
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s = *e;
    std::size_t eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  // Later values win: env replaces what was inherited. Each entry must hold an '='; "TZ=" has it
  // as its last character and so removes TZ.
  for (const std::string& s : env) {
    std::size_t eq = s.find('=');
    if (eq + 1 == s.size())
      vars.erase(s.substr(0, eq));
    else
      vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  // These come last and so override both the inherited values and env. The "@" makes libfaketime
  // start at the given time and run on from there. The ASAN option keeps AddressSanitizer from
  // refusing to start because a preloaded library comes before its runtime.
  if (!faketime.empty()) {
    vars["LD_PRELOAD"] = faketime_lib();
    vars["FAKETIME"] = "@" + faketime;
    vars["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  std::vector<std::string> envs;
  for (const auto& [k, v] : vars) envs.push_back(k + "=" + v);
  // Pointers are taken only once envs is full, since growing the vector could move its strings.
  // The same holds for argv_s; both pointer lists end in a null.
  std::vector<char*> envp;
  for (std::string& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_s{morvanda_path()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from inheriting the spare pipe ends; the copies made by dup2 do
  // not carry the flag. If the child held the write end of its own input, it would not see the end
  // of that input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  // posix_spawn does not search PATH, and the change of directory comes before the program is
  // started, so a relative program path is looked up from cwd.
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // The parent has to give up its copies of the write ends, or the reads below would not reach end
  // of file when the child exits.
  close(out[1]);
  close(err[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn " + argv_s[0]);
  Result r;
  // Input, output and errors at once, so that no pipe fills while another waits.
  std::size_t sent = 0;
  int in_fd = in[1];
  // With nothing to send, closing at once gives the child an immediate end of input.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open || in_fd >= 0) {
    pollfd p[3];
    int n = 0;
    if (out_open) p[n++] = {out[0], POLLIN, 0};
    if (err_open) p[n++] = {err[0], POLLIN, 0};
    if (in_fd >= 0) p[n++] = {in_fd, POLLOUT, 0};
    // A failed poll, such as one interrupted by a signal, is tried again with a freshly built
    // list.
    if (poll(p, static_cast<nfds_t>(n), -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      // Any event counts, not just the one asked for: when the child closes its end, poll can
      // report a hang-up alone, and the read then returns 0.
      if (p[i].revents == 0) continue;
      if (p[i].fd == in_fd) {
        ssize_t w = write(in_fd, input.data() + sent, input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        // A failed write is treated like completed input: the pipe is closed and the loop goes on
        // collecting output.
        if (w <= 0 || sent == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t got = read(p[i].fd, buf, sizeof buf);
      std::string& dst = p[i].fd == out[0] ? r.out : r.err;
      if (got > 0) {
        dst.append(buf, static_cast<std::size_t>(got));
      } else {
        (p[i].fd == out[0] ? out_open : err_open) = false;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as shells do it: signal 11 gives 139.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void expect_folded_lines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    // The limit leaves out the CR LF but counts the blank that opens a continuation line.
    EXPECT_LE(end - start, 75u);
    start = end + 2;
    // A fold never splits a character: the continuation starts at one.
    if (start < text.size() && text[start] == ' ') {
      // UTF-8 continuation bytes have the top bits 10. If C3 A9 were split by a fold, the next
      // line would start with A9, and A9 & C0 is 80.
      EXPECT_NE(static_cast<unsigned char>(text[start + 1]) & 0xC0, 0x80) << text.substr(start, 20);
    }
  }
}

}  // namespace mv::cli::testing
