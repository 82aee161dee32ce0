// The calendar's start-up on a database of daily notes (1 to 10 lines each), without the
// terminal: a headless device stands in for the screen and the keyboard. Each round starts the
// program state afresh and times, from the start to the drawn month:
//   - the start after a clean close (the pair and its clean-close record as the last close
//     left them);
//   - the start after an end that was not clean (the clean-close record gone, so the start-up
//     checks the whole pair first);
//   - the database part of a clean start (open, holidays) alone;
// and Condense, from the command to the redrawn header. Beside them, the program itself as a
// user starts it: morvanda run on a pseudo-terminal of 80x25, timed from its start to the
// output that holds the drawn month (the grid's last corner), then left with Alt+X, Y and Enter;
// after a clean close and after an end that was not clean. The rounds take turns; the table gives
// the median and the fastest of each.
//
// Usage: startup_bench [benchmark flags]; MORVANDA_BENCH_YEARS sets the years of daily notes
// (10), MORVANDA_BENCH_ROUNDS the rounds (21).
#include <benchmark/benchmark.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/scratch_dir.h"
#include "calendar/calendar_db.h"
#include "calendar/condense.h"
#include "calendar/dates.h"
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "calendar/startup_db.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// The first start makes the database (Enter answers the colour question); a note on every day
// of the years up to 24 December 2020 is added through the record manager.
int make_database(int years) {
  mv::HeadlessScope hs;
  hs.dev().push_keys({mv::key::Enter});
  mv::cal::startup();
  mv::cal::ProgramState& st = mv::cal::state();
  std::mt19937 rng(99);
  const std::int32_t last = mv::cal::day_number(mv::cal::Date{2020, 12, 24});
  const std::int32_t first = mv::cal::day_number(mv::cal::Date{2020 - years, 12, 25});
  int added = 0;
  for (std::int32_t n = first; n <= last; ++n, ++added) {
    std::string text;
    for (int l = 0, lines = 1 + static_cast<int>(rng() % 10); l < lines; ++l) {
      std::string line(74, ' ');
      for (int i = 0; i < 60; ++i)
        line[static_cast<std::size_t>(i)] = static_cast<char>('a' + rng() % 26);
      text += line;
    }
    const std::string date = mv::cal::date_text(mv::cal::date_of(n));
    if (mv::cal::add_record(st.db, nullptr, mv::cal::note_record(date, text)) != ISAM_OK)
      std::abort();
  }
  mv::cal::close_program_database();
  st = mv::cal::ProgramState{};
  isamexit();
  return added;
}

void end_run() {
  mv::cal::close_program_database();
  mv::cal::state() = mv::cal::ProgramState{};
  isamexit();
}

// The program beside this one in bin/.
std::string morvanda_program() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) std::abort();
  std::string self(buf, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/')) + "/morvanda";
}

// Reads the terminal's output until it holds what (or 5 s pass); false on a timeout or an end.
bool read_until(int fd, std::string& seen, const std::string& what) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
  while (seen.find(what) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (Clock::now() > limit || poll(&p, 1, 100) < 0) return false;
    if ((p.revents & POLLIN) == 0) {
      if ((p.revents & (POLLHUP | POLLERR)) != 0) return false;  // the program has ended
      continue;
    }
    char buf[8192];
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(k));
  }
  return true;
}

// Starts morvanda --dir dir on a pseudo-terminal of 80x25: the milliseconds from its start to
// the output that holds the drawn month; then leaves it with Alt+X, Y and Enter. Negative on a
// failure.
double process_start(const std::string& program, const std::string& dir) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd = -1;
  const Clock::time_point t = Clock::now();
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(program.c_str(), program.c_str(), "--dir", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  const bool drawn = read_until(fd, seen, "\u2518");  // the grid's bottom right corner
  const double ms = ms_since(t);
  bool asked = false;
  if (drawn && write(fd, "\x1bx", 2) == 2) asked = read_until(fd, seen, "(Y or N)");
  if (!asked || write(fd, "y\r", 2) != 2) kill(pid, SIGKILL);
  read_until(fd, seen, std::string(2, '\0'));  // to its end (or 5 s)
  close(fd);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return drawn && asked && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

struct Times {
  std::vector<double> v;
  void add(double t) { v.push_back(t); }
  double median() {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double fastest() {
    std::sort(v.begin(), v.end());
    return v.front();
  }
};

void BM_Startup(benchmark::State& state) {
  bench::ScratchDir scratch("startupbench");
  mv::ClockOverride clock{[] { return mv::DateTime{2020, 12, 24, 9, 0, 0}; }};
  const int years = env_int("MORVANDA_BENCH_YEARS", 10);
  const int rounds = env_int("MORVANDA_BENCH_ROUNDS", 21);
  const int notes = make_database(years);
  const std::string record = scratch.dir() + "/MORVANDA.CLN";
  const long long bytes = [&] {
    long long n = 0;
    for (const char* f : {"/MORVANDA.DB", "/MORVANDA.IDX"}) {
      auto file = mv::file_system().open(scratch.dir() + f, mv::OpenMode::read_only);
      if (file) n += file->size();
    }
    return n;
  }();
  Times clean, unclean, db, condense, process_clean, process_unclean;
  const std::string program = morvanda_program();
  // A first run of the program itself brings the notes' carry-forward up to today.
  if (process_start(program, scratch.dir()) < 0) {
    state.SkipWithError("morvanda did not start and end on a terminal");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      {
        mv::HeadlessScope hs;
        auto t = Clock::now();
        mv::cal::startup();
        clean.add(ms_since(t));
        end_run();
      }
      {
        // An end that was not clean: the record of the last clean close is gone.
        mv::file_system().remove(record);
        mv::HeadlessScope hs;
        auto t = Clock::now();
        mv::cal::startup();
        unclean.add(ms_since(t));
        end_run();
      }
      {
        auto t = Clock::now();
        mv::cal::startup_open_database(mv::cal::state());
        db.add(ms_since(t));
        end_run();
      }
      // The program itself, after a clean close and after an end that was not clean.
      const double pc = process_start(program, scratch.dir());
      mv::file_system().remove(record);
      const double pu = process_start(program, scratch.dir());
      if (pc < 0 || pu < 0) {
        state.SkipWithError("morvanda did not start and end on a terminal");
        return;
      }
      process_clean.add(pc);
      process_unclean.add(pu);
      if (i % 4 == 0) {
        // Condense from the key to the redraw, on a started calendar.
        mv::HeadlessScope hs;
        mv::cal::startup();
        auto t = Clock::now();
        mv::cal::condense();
        condense.add(ms_since(t));
        end_run();
      }
    }
  }
  std::printf(
      "\nstart-up on %d daily notes (%d years, %.1f MB of data and index), %d rounds: median / "
      "fastest\n",
      notes, years, static_cast<double>(bytes) / 1e6, rounds);
  std::printf("  clean start to the drawn month     %8.2f ms / %8.2f ms\n", clean.median(),
              clean.fastest());
  std::printf("  unclean start (full check)         %8.2f ms / %8.2f ms\n", unclean.median(),
              unclean.fastest());
  std::printf("  database part of a clean start     %8.2f ms / %8.2f ms\n", db.median(),
              db.fastest());
  std::printf("  Condense, command to redraw        %8.2f ms / %8.2f ms\n", condense.median(),
              condense.fastest());
  std::printf("  the program on a terminal, from its start to the drawn month:\n");
  std::printf("    after a clean close              %8.2f ms / %8.2f ms\n", process_clean.median(),
              process_clean.fastest());
  std::printf("    after an unclean end             %8.2f ms / %8.2f ms\n",
              process_unclean.median(), process_unclean.fastest());
}
BENCHMARK(BM_Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
