// The command line as whole processes, as a script runs it: morvanda started, its answer read
// from a pipe, its end waited for. Two databases of daily notes of 1 to 10 lines, one of ten
// years and one of a hundred, each around today; on each, show of one day and agenda of the
// seven days from today; on ten years, export-ics of everything and find of a phrase in no
// note and of one in many. Beside them, the floor: morvanda --version, a start that opens
// nothing. The targets: show and agenda under 10 ms at either size, export-ics of ten years
// under 40 ms, find on ten years under 20 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/program_state.h"
#include "note_words.h"
#include "scratch_dir.h"

extern char** environ;

namespace {

using namespace mv;

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cli_bench: %s failed (isamerrno %d: %s)\n", what, isamerrno,
                 isamerrmsg(isamerrno));
    std::exit(1);
  }
}

cal::Date today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return cal::Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The program beside this one in bin/.
std::string morvanda() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  must(n > 0, "readlink /proc/self/exe");
  std::string self(buf, static_cast<std::size_t>(n));
  return self.substr(0, self.rfind('/')) + "/morvanda";
}

// A database of a note on every day of years years, half before today and half after, in a
// scratch directory of its own.
class Notes {
 public:
  explicit Notes(int years) : dir_("clibench") {
    cal::ProgramState& st = cal::state();
    cal::create_database(st);
    ISAMDB* db = cal::database(st);
    must(db != nullptr, "create");
    std::size_t w = 0;
    const int days = years * 365 + years / 4;
    std::int32_t day = cal::day_number(today()) - days / 2;
    for (int i = 0; i < days; ++i, ++day) {
      const std::string text = bench::note_words(i, w);
      must(cal::add_record(db, nullptr,
                           cal::note_record(cal::date_text(cal::date_of(day)), text)) == 1,
           "add");
    }
    must(isamclose(db) == 1, "close");
    st.db = nullptr;
  }
  const std::string& dir() const { return dir_.dir(); }

 private:
  bench::ScratchDir dir_;
};

const Notes& notes(int years) {
  static std::map<int, Notes*> made;  // kept for the whole run
  Notes*& n = made[years];
  if (n == nullptr) n = new Notes(years);
  return *n;
}

// Runs morvanda --dir DIR args once, its output read and dropped; its exit status.
int run(const std::string& dir, const std::vector<std::string>& args) {
  static const std::string program = morvanda();
  std::vector<std::string> all{program};
  if (!dir.empty()) all.insert(all.end(), {"--dir", dir});
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  must(pipe2(out, O_CLOEXEC) == 0, "pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  pid_t pid = 0;
  must(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0, "posix_spawn");
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  char buf[65536];
  while (read(out[0], buf, sizeof buf) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void command(benchmark::State& state, int years, std::vector<std::string> args, int want) {
  const std::string dir = years > 0 ? notes(years).dir() : std::string();
  for (auto _ : state) {
    const int st = run(dir, args);
    if (st != want) {
      state.SkipWithError(("status " + std::to_string(st)).c_str());
      break;
    }
  }
}

std::string day_before(int days) {
  const cal::Date d = cal::date_of(cal::day_number(today()) - days);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

void BM_Version(benchmark::State& s) { command(s, 0, {"--version"}, 0); }
void BM_Show10Years(benchmark::State& s) { command(s, 10, {"show", day_before(100)}, 0); }
void BM_Show100Years(benchmark::State& s) { command(s, 100, {"show", day_before(100)}, 0); }
void BM_Agenda10Years(benchmark::State& s) { command(s, 10, {"agenda"}, 0); }
void BM_Agenda100Years(benchmark::State& s) { command(s, 100, {"agenda"}, 0); }
void BM_ExportIcs10Years(benchmark::State& s) { command(s, 10, {"export-ics", "-"}, 0); }
void BM_FindAbsent10Years(benchmark::State& s) {
  command(s, 10, {"find", "quarterly budget review"}, 1);
}
void BM_FindFrequent10Years(benchmark::State& s) { command(s, 10, {"find", "post office"}, 0); }

BENCHMARK(BM_Version)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Show10Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Show100Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Agenda10Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Agenda100Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportIcs10Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindAbsent10Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindFrequent10Years)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
