// morvanda sync over ten years of daily notes (3,650 notes of 1 to 10 lines, the six default
// holidays) and a vdir of their 3,656 own files and 100 foreign events, after a first pass
// that brought both in step: a pass with nothing changed (the target: under 200 ms), and a
// pass after one note and one foreign file changed. Each round is one whole pass as the
// command runs it (locks, state, vdir listing, database read, plan), in this process.
//
// Usage: sync_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/scratch_dir.h"
#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "cli/sync_pass.h"
#include "platform/headless.h"

namespace {

std::string date_text(int y, int m, int d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
  return b;
}

std::string event(const std::string& uid, const std::string& date, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20201201T000000Z\r\nDTSTART;VALUE=DATE:" + date + "\r\nSUMMARY:" + summary +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class Fixture {
 public:
  Fixture() : scratch_("syncbench") {
    std::filesystem::create_directory(vdir());
    {
      mv::HeadlessScope hs;
      mv::cal::ProgramState st;
      mv::cal::create_database(st);
      ISAMDB* db = mv::cal::database(st);
      std::mt19937 rng(7);
      int added = 0;
      for (int y = 2011; y <= 2020 && added < 3650; ++y)
        for (int m = 1; m <= 12 && added < 3650; ++m)
          for (int d = 1; d <= 28 + (m == 2 ? 0 : 2) && added < 3650; ++d, ++added) {
            std::string text;
            const int lines = 1 + static_cast<int>(rng() % 10);
            for (int l = 0; l < lines; ++l) {
              std::string line =
                  "Line " + std::to_string(l) + " of the note of " + date_text(y, m, d);
              line.resize(74, ' ');
              text += line;
            }
            mv::cal::write_note(db, date_text(y, m, d), text);
          }
      isamclose(db);
    }
    for (int i = 0; i < 100; ++i)
      write(vdir() + "/f" + std::to_string(i) + ".ics",
            event("f" + std::to_string(i), date_text(2019, 1 + i % 12, 1 + i % 28),
                  "Meeting " + std::to_string(i)));
    pass();  // in step from here on
  }
  std::string vdir() const { return scratch_.dir() + "/vdir"; }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path + ".tmp", std::ios::binary) << text;
    std::filesystem::rename(path + ".tmp", path);
  }
  mv::cli::SyncResult pass() const {
    mv::cli::SyncOptions o;
    o.calendar_vdir = vdir();
    o.today = mv::cal::Date{2020, 12, 23};
    o.stamp = 1608710400;
    return mv::cli::sync_pass(scratch_.dir(), o);
  }

 private:
  bench::ScratchDir scratch_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_SyncNothingChanged(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const mv::cli::SyncResult r = f.pass();
    if (r.files_written + r.files_removed + r.notes_changed != 0 || r.state_written)
      state.SkipWithError("a pass with nothing changed changed something");
  }
}
BENCHMARK(BM_SyncNothingChanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SyncOneChangeEachSide(benchmark::State& state) {
  Fixture& f = fixture();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    Fixture::write(f.vdir() + "/f7.ics", event("f7", "20190808", "Moved " + std::to_string(round)));
    Fixture::write(f.vdir() + "/morvanda-note-20150505.ics",
                   event("morvanda-note-20150505", "20150505", "Edited " + std::to_string(round)));
    state.ResumeTiming();
    f.pass();
  }
}
BENCHMARK(BM_SyncOneChangeEachSide)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
