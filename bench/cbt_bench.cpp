// The B-tree layer under load: insert, find, sequential scan and delete of 100,000 entries with
// 20-byte keys, with the default pool (5 x 512) and with 64 buffers. Each benchmark runs its
// 100,000 operations once and reports the time per operation and the block reads and writes
// per operation (every block transfer is one positioned system call).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/cbt/cbt.h"
#include "platform/file.h"

namespace {

constexpr int kEntries = 100000;

std::string key_of(int i) {
  char buf[32];
  // Four characters of prefix and sixteen digits. The zero padding makes byte order equal numeric
  // order: 42 gives "key-0000000000000042", which sorts before the key of 100.
  std::snprintf(buf, sizeof buf, "key-%016d", i);  // 20 bytes
  return buf;
}

// A permutation of 0 to kEntries - 1, so no key comes up twice. The fixed seed repeats the same
// order in every run with the same library; the benchmarks use different seeds for filling,
// finding and deleting, so those orders are unrelated.
std::vector<int> shuffled(unsigned seed) {
  std::vector<int> v(kEntries);
  for (int i = 0; i < kEntries; ++i) v[static_cast<std::size_t>(i)] = i;
  std::mt19937 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

// One index file in a temporary directory, together with the buffer pool it runs on. cbtinit and
// cbtexit take no handle and so act on the whole layer, and the directory name depends on the
// process id alone: two objects alive at once would share both pool and file.
class Bench {
 public:
  explicit Bench(int buffers) {
    dir_ = std::filesystem::temp_directory_path() / ("cbt-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "bench.idx").string();
    cbtinit(buffers, 512);
    h_ = cbtcreate(path_, nullptr, 512);
  }
  ~Bench() {
    // The layer is shut down before its file is deleted. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    cbtexit();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Stores i as the data of key_of(i), a pairing BM_Delete relies on. The flush comes before the
  // callers reset the counters, so the writes of the build stay out of their figures.
  void fill() {
    for (int i : shuffled(1)) {
      const std::string k = key_of(i);
      cbtinsert(h_, k.data(), static_cast<int>(k.size()), i, 1);
    }
    cbtflush(h_);
  }
  cbthandle* h() const { return h_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
  cbthandle* h_ = nullptr;
};

void report(benchmark::State& state, const mv::FileCounters& c, int ops) {
  // The inverted rate is seconds per operation: 100,000 operations in 0.5 s are 200,000 per
  // second, shown as 5 microseconds.
  state.counters["time/op"] = benchmark::Counter(ops, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["reads/op"] = static_cast<double>(c.reads) / ops;
  state.counters["writes/op"] = static_cast<double>(c.writes) / ops;
}

void BM_Insert(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench b(static_cast<int>(state.range(0)));
    const std::vector<int> order = shuffled(1);
    // Keys are formatted while the clock is paused, so that string building is not measured as
    // B-tree work.
    std::vector<std::string> keys;
    keys.reserve(order.size());
    for (int i : order) keys.push_back(key_of(i));
    mv::file_counters().reset();
    state.ResumeTiming();
    for (std::size_t j = 0; j < keys.size(); ++j)
      cbtinsert(b.h(), keys[j].data(), static_cast<int>(keys[j].size()), order[j], 1);
    // Inside the timed part and before the report, so that blocks still waiting in the pool are
    // charged to the inserts that changed them.
    cbtflush(b.h());
    state.PauseTiming();
    report(state, mv::file_counters(), kEntries);
    state.ResumeTiming();
  }
}

void BM_Find(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench b(static_cast<int>(state.range(0)));
    b.fill();
    const std::vector<int> order = shuffled(2);
    std::vector<std::string> keys;
    for (int i : order) keys.push_back(key_of(i));
    mv::file_counters().reset();
    state.ResumeTiming();
    std::int32_t d;
    for (const std::string& k : keys)
      benchmark::DoNotOptimize(cbtfind(b.h(), k.data(), static_cast<int>(k.size()), &d));
    state.PauseTiming();
    report(state, mv::file_counters(), kEntries);
    state.ResumeTiming();
  }
}

// The same key found again and again: its path stays in the pool.
void BM_FindCached(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench b(static_cast<int>(state.range(0)));
    b.fill();
    const std::string k = key_of(4242);
    std::int32_t d;
    // A first find brings the path into the pool before the counters are reset, so its reads are
    // not counted.
    cbtfind(b.h(), k.data(), static_cast<int>(k.size()), &d);
    mv::file_counters().reset();
    state.ResumeTiming();
    for (int i = 0; i < kEntries; ++i)
      benchmark::DoNotOptimize(cbtfind(b.h(), k.data(), static_cast<int>(k.size()), &d));
    state.PauseTiming();
    report(state, mv::file_counters(), kEntries);
    state.ResumeTiming();
  }
}

void BM_Scan(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench b(static_cast<int>(state.range(0)));
    b.fill();
    // Verifying reads the tree as well, so it runs before the reset.
    const cbtverifyresult v = cbtverify(b.h());
    state.counters["leaves"] = static_cast<double>(v.leaves);
    state.counters["height"] = v.height;
    mv::file_counters().reset();
    state.ResumeTiming();
    std::int32_t d;
    int n = 0;
    while (cbtnext(b.h(), &d) == 1) ++n;
    state.PauseTiming();
    // The figures are divided by kEntries, so they would mean nothing for a scan that stopped
    // early or ran over; even 99,999 entries is reported as an error.
    if (n != kEntries) state.SkipWithError("scan lost entries");
    report(state, mv::file_counters(), kEntries);
    state.ResumeTiming();
  }
}

void BM_Delete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Bench b(static_cast<int>(state.range(0)));
    b.fill();
    const std::vector<int> order = shuffled(3);
    std::vector<std::string> keys;
    for (int i : order) keys.push_back(key_of(i));
    mv::file_counters().reset();
    state.ResumeTiming();
    // The data value goes along with the key and matches what fill() stored: key_of(7) is deleted
    // with 7.
    for (std::size_t j = 0; j < keys.size(); ++j)
      cbtdelete(b.h(), keys[j].data(), static_cast<int>(keys[j].size()), order[j]);
    cbtflush(b.h());
    state.PauseTiming();
    report(state, mv::file_counters(), kEntries);
    state.ResumeTiming();
  }
}

}  // namespace

// The argument is the number of 512-byte buffers, 2,560 bytes of pool against 32,768. A single
// iteration is needed for time/op: report() gives the operations of one pass, while the library
// divides by the time of the whole run, so two iterations would double the figure.
BENCHMARK(BM_Insert)->Arg(5)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->Arg(5)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCached)->Arg(5)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Arg(5)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Arg(5)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
