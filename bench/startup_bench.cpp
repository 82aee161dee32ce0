// The calendar's start-up on a database of ten years of daily notes (3,650 notes of 1 to 10
// lines), without the terminal: a headless device stands in for the screen and the keyboard.
// Each round starts the program state afresh and times, from the start to the drawn month,
// the whole start-up and its database part (open, check, holidays) alone; the table gives the
// median and the fastest of the rounds.
//
// Usage: startup_bench [benchmark flags]; MORVANDA_BENCH_ROUNDS sets the rounds (21).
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
#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "calendar/startup_db.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }


std::string date_text(int y, int m, int d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
  return b;
}

// The first start makes the database (Enter answers the colour question); the notes of ten
// years up to today are added through the record manager.
void make_database() {
  mv::HeadlessScope hs;
  hs.dev().push_keys({mv::key::Enter});
  mv::cal::startup();
  mv::cal::ProgramState& st = mv::cal::state();
  std::mt19937 rng(99);
  int added = 0;
  for (int y = 2011; y <= 2020 && added < 3650; ++y)
    for (int m = 1; m <= 12 && added < 3650; ++m)
      for (int d = 1; d <= 28 + (m == 2 ? 0 : 2) && added < 3650; ++d, ++added) {
        std::string text;
        for (int l = 0, lines = 1 + static_cast<int>(rng() % 10); l < lines; ++l) {
          std::string line(74, ' ');
          for (int i = 0; i < 60; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>('a' + rng() % 26);
          text += line;
        }
        const std::string date = date_text(y, m, d);
        const std::string blanks(77, ' ');
        const char* const rec[] = {date.c_str(), "hhmmss", blanks.c_str(), "N", text.c_str(), nullptr};
        if (isamadd(st.db, nullptr, rec) != 1) std::abort();
      }
  mv::cal::close_program_database();
  st = mv::cal::ProgramState{};
  isamexit();
}

void BM_Startup(benchmark::State& state) {
  bench::ScratchDir scratch("startupbench");
  mv::ClockOverride clock{[] { return mv::DateTime{2020, 12, 24, 9, 0, 0}; }};
  make_database();
  const char* r = std::getenv("MORVANDA_BENCH_ROUNDS");
  const int rounds = r != nullptr && std::atoi(r) > 0 ? std::atoi(r) : 21;
  std::vector<double> whole, db;
  for (auto _ : state) {
    for (int i = 0; i < rounds; ++i) {
      mv::HeadlessScope hs;
      mv::cal::state() = mv::cal::ProgramState{};
      auto t = Clock::now();
      mv::cal::startup();
      whole.push_back(ms_since(t));
      mv::cal::close_program_database();
      mv::cal::state() = mv::cal::ProgramState{};
      isamexit();
      // The database steps alone.
      t = Clock::now();
      mv::cal::startup_open_database(mv::cal::state());
      db.push_back(ms_since(t));
      mv::cal::close_program_database();
      mv::cal::state() = mv::cal::ProgramState{};
      isamexit();
    }
  }
  std::sort(whole.begin(), whole.end());
  std::sort(db.begin(), db.end());
  std::printf("\nstart-up on 3650 daily notes, %d rounds: median / fastest\n", rounds);
  std::printf("  start to the drawn month          %8.2f ms / %8.2f ms\n", whole[whole.size() / 2], whole.front());
  std::printf("  database: open, check, holidays   %8.2f ms / %8.2f ms\n", db[db.size() / 2], db.front());
}
BENCHMARK(BM_Startup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
