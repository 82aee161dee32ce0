// The calendar's start-up on a database of daily notes (1 to 10 lines each), without the
// terminal: a headless device stands in for the screen and the keyboard. Each round starts the
// program state afresh and times, from the start to the drawn month:
//   - the start after a clean close (the pair and its clean-close record as the last close
//     left them);
//   - the start after an end that was not clean (the clean-close record gone, so the start-up
//     checks the whole pair first);
//   - the database part of a clean start (open, holidays) alone;
// and Condense, from the command to the redrawn header. The rounds take turns; the table gives
// the median and the fastest of each.
//
// Usage: startup_bench [benchmark flags]; MORVANDA_BENCH_YEARS sets the years of daily notes
// (10), MORVANDA_BENCH_ROUNDS the rounds (21).
#include <benchmark/benchmark.h>
#include <stdlib.h>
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
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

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
      for (int i = 0; i < 60; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>('a' + rng() % 26);
      text += line;
    }
    const std::string date = mv::cal::date_text(mv::cal::date_of(n));
    const std::string blanks(77, ' ');
    const char* const rec[] = {date.c_str(), "hhmmss", blanks.c_str(), "N", text.c_str(), nullptr};
    if (isamadd(st.db, nullptr, rec) != 1) std::abort();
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
  Times clean, unclean, db, condense;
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
  std::printf("\nstart-up on %d daily notes (%d years, %.1f MB of data and index), %d rounds: median / fastest\n",
              notes, years, static_cast<double>(bytes) / 1e6, rounds);
  std::printf("  clean start to the drawn month     %8.2f ms / %8.2f ms\n", clean.median(), clean.fastest());
  std::printf("  unclean start (full check)         %8.2f ms / %8.2f ms\n", unclean.median(), unclean.fastest());
  std::printf("  database part of a clean start     %8.2f ms / %8.2f ms\n", db.median(), db.fastest());
  std::printf("  Condense, command to redraw        %8.2f ms / %8.2f ms\n", condense.median(), condense.fastest());
}
BENCHMARK(BM_Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
