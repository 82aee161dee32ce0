// Find over ten years of daily notes: 3,650 notes of 1 to 10 lines in the calendar's own
// database (the program's pool of 5 buffers of 512 bytes), searched for a phrase that is in
// none of them, without the screen. Beside it, the floor: every record read once in file
// order through the Physical Index.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/program_state.h"
#include "note_words.h"
#include "transfer/find_notes.h"

namespace {

using namespace mv;

constexpr int kDays = 3650;

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "find_bench: %s failed (isamerrno %d: %s)\n", what, isamerrno,
                 isamerrmsg(isamerrno));
    std::exit(1);
  }
}

// A private working directory holding the database for the whole run.
struct Calendar {
  std::filesystem::path dir, old;
  Calendar() {
    char tmpl[] = "/tmp/findbench_XXXXXX";
    must(mkdtemp(tmpl) != nullptr, "mkdtemp");
    dir = tmpl;
    old = std::filesystem::current_path();
    setenv("MORVANDA_DRIVE_C", tmpl, 1);
    std::filesystem::current_path(dir);
    cal::ProgramState& st = cal::state();
    cal::create_database(st);
    must(st.db != nullptr, "create");
    std::size_t w = 0;
    std::int32_t day = cal::day_number(cal::Date{2016, 1, 1});
    for (int i = 0; i < kDays; ++i, ++day) {
      const std::string text = bench::note_words(i, w);
      must(cal::add_record(db(), nullptr,
                           cal::note_record(cal::date_text(cal::date_of(day)), text)) == 1,
           "add");
    }
    must(isamflush(db()) == 1, "flush");
    // Closed and opened again, as the program finds it at start-up.
    must(isamclose(db()) == 1, "close");
    st.db = isamopen(cal::kDatabaseName);
    must(st.db != nullptr, "open");
  }
  ~Calendar() {
    isamclose(db());
    cal::state().db = nullptr;
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  static ISAMDB* db() { return cal::database(cal::state()); }
};

Calendar& calendar() {
  static Calendar c;
  return c;
}

void BM_FindAbsentPhrase(benchmark::State& state) {
  ISAMDB* db = calendar().db();
  std::vector<char> buffer(12000);
  const std::string phrase = transfer::findphrase("quarterly budget review");
  int searched = 0;
  for (auto _ : state) {
    searched = transfer::findwalk(db, phrase, buffer, [](const transfer::FindHit&) {
      std::abort();  // the phrase is in no note
      return false;
    });
  }
  must(searched == kDays, "search of every note");
  state.counters["notes"] = searched;
}
BENCHMARK(BM_FindAbsentPhrase)->Unit(benchmark::kMillisecond);

// The floor: every record read once, in file order.
void BM_ReadEveryRecordOnce(benchmark::State& state) {
  ISAMDB* db = calendar().db();
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  std::vector<char> buffer(12000);
  char* fields[6] = {};
  for (auto _ : state) {
    int n = 0;
    for (int r = isamfirst(db, phys); r == 1; r = isamnext(db, phys)) {
      if (isamread(db, phys, fields, buffer.data(), 12000) == 1) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_ReadEveryRecordOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
