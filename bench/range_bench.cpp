// The range run over a year with a note on every day, exported: 365 exact finds in index
// "date & time", 365 note reads and 365 files of three lines written in text mode, with the
// screen only as the cell array (no terminal). Reported per run and as days per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/program_state.h"
#include "transfer/range_run.h"

namespace {

namespace cal = mv::cal;

std::string line(const std::string& s) { return s + std::string(74 - s.size(), ' '); }

void range_export_of_a_year(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "mvrangeXXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  setenv("MORVANDA_DRIVE_C", dir.c_str(), 1);
  cal::ProgramState& st = cal::state();
  cal::create_database(st);
  const std::int32_t first = cal::day_number(1, 1, 2026);
  const std::int32_t last = cal::day_number(12, 31, 2026);
  for (std::int32_t n = first; n <= last; ++n) {
    const std::string date = cal::date_text(cal::date_of(n));
    cal::write_note(cal::database(st), date,
                    line("Note of " + date) + line("  a second line") + line("and a third"));
  }
  st.range_mode = true;  // as the selection leaves it: per-day messages go to the run's count
  int written = 0;
  for (auto _ : state) {
    mv::transfer::RangeOutcome out = mv::transfer::run_range_days(first, last, 'E');
    written = out.written;
    benchmark::DoNotOptimize(out);
  }
  st.range_mode = false;
  if (written != 365) state.SkipWithError("not every day was written");
  state.SetItemsProcessed(state.iterations() * (last - first + 1));
  isamclose(cal::database(st));
  st.db = nullptr;
  st.database_lock.reset();
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  unsetenv("MORVANDA_DRIVE_C");
}
BENCHMARK(range_export_of_a_year)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
