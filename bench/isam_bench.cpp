// The record manager against SQLite, side by side in one run: the same bytes in the same order,
// the same seeded lookups, prepared statements on the SQLite side, and the same durability
// (SQLite with journal_mode=OFF, synchronous=OFF, locking_mode=EXCLUSIVE; the engine never
// syncs). Two workloads:
//   general   N records (default 100,000) of a 20-byte key and a 100-byte value inserted in
//             random order; N random lookups reading the record; an ordered scan; deleting
//             half and inserting as many new ones; a copy (against VACUUM); the file sizes.
//   calendar  ten years of daily notes (3,650 notes of 1 to 10 lines of 74 characters), 200
//             phone entries and the holidays; 1,000 month draws of 31 exact finds; a scan of
//             all notes in date order reading each; 1,000 note updates that grow or shrink a
//             note; 500 deletes; a Condense (copy, against VACUUM). The engine's database is
//             opened as the calendar opens its own: the free-space entries of the blocks a
//             save frees wait in memory until the close (isamdeferfree).
// Each runs in three configurations. The engine's memory is its pool of index buffers and the
// data file's cache of as many pages of the same size. The engine's default pool (5 x 512; the
// B-tree layer keeps at least its minimum of buffers) runs against SQLite at page_size=512,
// cache_size=5; with equal memory, 32 x 4096 (4096-byte blocks, and 32 pages of data cache)
// against page_size=4096, cache_size=64; and 500 x 4096 against SQLite's defaults (4096-byte
// pages, 2,000 KiB of cache). Every configuration runs three times, the engine and SQLite taking
// turns at going first; the table gives the median of each time and of each ratio. The read and
// write system calls of every operation are counted from /proc/self/io (the process's calls, both
// engines alike), and the engine's own file-layer transfers per lookup beside them.
//
// Usage: isam_bench [benchmark flags]; MORVANDA_BENCH_N sets N of the general workload,
// MORVANDA_BENCH_ROUNDS the number of runs of each configuration (3).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "db/isam/isam.h"
#include "platform/file.h"

namespace {

// One row of the table: the values of every round.
struct Row {
  std::string op;
  std::vector<double> engine, sqlite;
  const char* unit = "ms";
  std::vector<double> ecalls, scalls;  // read/write system calls of the operation, per round
};
std::vector<Row> g_rows;

Row& row(const std::string& op, const char* unit) {
  for (Row& r : g_rows)
    if (r.op == op) return r;
  g_rows.push_back(Row{op, {}, {}, unit, {}, {}});
  return g_rows.back();
}
void put(const std::string& op, double e, double s, const char* unit = "ms") {
  Row& r = row(op, unit);
  r.engine.push_back(e);
  r.sqlite.push_back(s);
}
void put_calls(const std::string& op, long long e, long long s) {
  Row& r = row(op, "ms");
  r.ecalls.push_back(static_cast<double>(e));
  r.scalls.push_back(static_cast<double>(s));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int rounds() {
  const char* v = std::getenv("MORVANDA_BENCH_ROUNDS");
  int n = v != nullptr ? std::atoi(v) : 3;
  return n > 0 ? n : 3;
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Read and write system calls of this process so far.
long long syscalls() {
  std::ifstream f("/proc/self/io");
  std::string k;
  long long v, total = 0;
  while (f >> k >> v)
    if (k == "syscr:" || k == "syscw:") total += v;
  return total;
}

// The calls that reading /proc/self/io itself costs, taken off every count.
long long syscall_overhead() {
  static const long long o = [] {
    long long a = syscalls();
    long long b = syscalls();
    return b - a;
  }();
  return o;
}
long long calls_since(long long from) { return syscalls() - from - syscall_overhead(); }

long long file_bytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary | std::ios::ate);
  return f ? static_cast<long long>(f.tellg()) : 0;
}

struct Config {
  const char* name;
  int buffers, bufsize, blocksize;
  int sqlite_page, sqlite_cache;  // 0: SQLite's defaults
};
const Config kSmall = {"pool 5x512", 5, 512, 512, 512, 5};
const Config kMiddle = {"equal memory 32+32x4096", 32, 4096, 4096, 4096, 64};
const Config kLarge = {"pool 500x4096", 500, 4096, 4096, 0, 0};

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "isam_bench: %s failed (isamerrno %d: %s)\n", what, isamerrno, isamerrmsg(isamerrno));
    std::exit(1);
  }
}

// ---- SQLite helpers ------------------------------------------------------------------------
struct Lite {
  sqlite3* db = nullptr;
  Lite(const std::string& path, const Config& c) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    if (c.sqlite_page != 0) {
      exec(("PRAGMA page_size=" + std::to_string(c.sqlite_page)).c_str());
      exec(("PRAGMA cache_size=" + std::to_string(c.sqlite_cache)).c_str());
    }
  }
  ~Lite() { sqlite3_close(db); }
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "");
      std::exit(1);
    }
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
    return s;
  }
};

void bind(sqlite3_stmt* s, int i, const std::string& v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}
int step_reset(sqlite3_stmt* s) {
  int r = sqlite3_step(s);
  while (r == SQLITE_ROW) r = sqlite3_step(s);
  sqlite3_reset(s);
  return r;
}

std::vector<const char*> image(const std::vector<std::string>& v) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.push_back(nullptr);
  return p;
}

// Reads the record idx stands on (as every caller does: length, then the whole record).
bool read_current(ISAMDB* db, ISAMIDX* idx, std::vector<char>& buf, std::vector<char*>& f) {
  int len = 0;
  if (isamreclen(db, idx, &len) != 1) return false;
  if (buf.size() < static_cast<std::size_t>(len) + 1) buf.resize(static_cast<std::size_t>(len) + 1);
  return isamread(db, idx, f.data(), buf.data(), len + 1) == 1;
}

void start_engine(const Config& c) {
  isamexit();
  must(isaminit(c.buffers, c.bufsize) == 1, "isaminit");
}

// ---- General workload ----------------------------------------------------------------------
std::string gkey(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "key%017d", i);  // 20 bytes
  return b;
}
std::string gvalue(int i) {
  std::string v(100, 'a');
  for (int j = 0; j < 100; ++j) v[static_cast<std::size_t>(j)] = static_cast<char>('a' + (i * 31 + j * 7) % 26);
  return v;
}

void general(const Config& c, int n, bool engine_first) {
  bench::ScratchDir scratch("isambench");
  std::mt19937 rng(12345);
  std::vector<int> ins(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ins[static_cast<std::size_t>(i)] = i;
  std::shuffle(ins.begin(), ins.end(), rng);
  std::vector<int> look(static_cast<std::size_t>(n));
  for (int& x : look) x = static_cast<int>(rng() % static_cast<unsigned>(n));
  std::vector<int> del(ins.begin(), ins.begin() + n / 2);
  std::shuffle(del.begin(), del.end(), rng);
  const std::string tag = std::string(" (") + c.name + ")";
  double e[6] = {}, s[6] = {};
  long long ec[6] = {}, sc[6] = {};
  long long esys = 0, ssys = 0, ecount = 0;
  long long esize = 0, ssize = 0;
  auto engine = [&] {
    start_engine(c);
    const char* const fields[] = {"Key", "Value", nullptr};
    const char* const keyf[] = {"Key", nullptr};
    ISAMDB* db = isamcreate("general", c.blocksize, fields);
    must(db != nullptr, "isamcreate");
    must(isamaddindex(db, "by key", keyf) == 1, "isamaddindex");
    ISAMIDX* idx = isamgetindex(db, "by key");
    std::vector<char> buf(256);
    std::vector<char*> f(3);
    auto t = Clock::now();
    long long c0 = syscalls();
    for (int i : ins) {
      std::vector<std::string> r = {gkey(i), gvalue(i)};
      must(isamadd(db, nullptr, image(r).data()) == 1, "isamadd");
    }
    must(isamflush(db) == 1, "isamflush");
    e[0] = ms_since(t);
    ec[0] = calls_since(c0);
    long long sys0 = syscalls();
    mv::file_counters().reset();
    t = Clock::now();
    c0 = syscalls();
    for (int i : look) {
      std::string k = gkey(i);
      const char* kv[] = {k.c_str(), nullptr};
      must(isamfind(db, idx, kv) == 2 && read_current(db, idx, buf, f), "lookup");
    }
    e[1] = ms_since(t);
    ec[1] = calls_since(c0);
    esys = syscalls() - sys0;
    ecount = static_cast<long long>(mv::file_counters().reads + mv::file_counters().writes);
    t = Clock::now();
    c0 = syscalls();
    long long scanned = 0;
    for (int r = isamfirst(db, idx); r == 1; r = isamnext(db, idx)) {
      must(read_current(db, idx, buf, f), "scan read");
      ++scanned;
    }
    e[2] = ms_since(t);
    ec[2] = calls_since(c0);
    must(scanned == n, "scan count");
    t = Clock::now();
    c0 = syscalls();
    for (int i : del) {
      std::string k = gkey(i);
      const char* kv[] = {k.c_str(), nullptr};
      must(isamfind(db, idx, kv) == 2 && isamdelete(db, idx) == 1, "delete");
    }
    for (int j = 0; j < n / 2; ++j) {
      std::vector<std::string> r = {gkey(n + j), gvalue(n + j)};
      must(isamadd(db, nullptr, image(r).data()) == 1, "isamadd new");
    }
    must(isamflush(db) == 1, "isamflush");
    e[3] = ms_since(t);
    ec[3] = calls_since(c0);
    must(isamclose(db) == 1, "isamclose");
    t = Clock::now();
    c0 = syscalls();
    must(isamcopy("general", "copy", nullptr, 0) == 1, "isamcopy");
    e[4] = ms_since(t);
    ec[4] = calls_since(c0);
    esize = file_bytes(scratch.dir() + "/COPY.DB") + file_bytes(scratch.dir() + "/COPY.IDX");
    e[5] = static_cast<double>(file_bytes(scratch.dir() + "/GENERAL.DB") + file_bytes(scratch.dir() + "/GENERAL.IDX"));
  };
  auto lite = [&] {
    Lite L(scratch.dir() + "/general.sqlite", c);
    L.exec("CREATE TABLE t(k TEXT, v TEXT)");
    L.exec("CREATE INDEX tk ON t(k)");
    sqlite3_stmt* insert = L.prepare("INSERT INTO t VALUES(?, ?)");
    sqlite3_stmt* find = L.prepare("SELECT k, v FROM t WHERE k = ?");
    sqlite3_stmt* scan = L.prepare("SELECT k, v FROM t ORDER BY k");
    sqlite3_stmt* remove = L.prepare("DELETE FROM t WHERE k = ?");
    auto t = Clock::now();
    long long c0 = syscalls();
    L.exec("BEGIN");
    for (int i : ins) {
      std::string k = gkey(i), v = gvalue(i);
      bind(insert, 1, k);
      bind(insert, 2, v);
      step_reset(insert);
    }
    L.exec("COMMIT");
    s[0] = ms_since(t);
    sc[0] = calls_since(c0);
    long long sys0 = syscalls();
    t = Clock::now();
    c0 = syscalls();
    for (int i : look) {
      std::string k = gkey(i);
      bind(find, 1, k);
      if (sqlite3_step(find) != SQLITE_ROW) std::abort();
      benchmark::DoNotOptimize(sqlite3_column_text(find, 1));
      sqlite3_reset(find);
    }
    s[1] = ms_since(t);
    sc[1] = calls_since(c0);
    ssys = syscalls() - sys0;
    t = Clock::now();
    c0 = syscalls();
    long long scanned = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(scan, 1));
      ++scanned;
    }
    sqlite3_reset(scan);
    s[2] = ms_since(t);
    sc[2] = calls_since(c0);
    if (scanned != n) std::abort();
    t = Clock::now();
    c0 = syscalls();
    L.exec("BEGIN");
    for (int i : del) {
      std::string k = gkey(i);
      bind(remove, 1, k);
      step_reset(remove);
    }
    for (int j = 0; j < n / 2; ++j) {
      std::string k = gkey(n + j), v = gvalue(n + j);
      bind(insert, 1, k);
      bind(insert, 2, v);
      step_reset(insert);
    }
    L.exec("COMMIT");
    s[3] = ms_since(t);
    sc[3] = calls_since(c0);
    s[5] = static_cast<double>(file_bytes(scratch.dir() + "/general.sqlite"));
    for (sqlite3_stmt* st : {insert, find, scan, remove}) sqlite3_finalize(st);
    t = Clock::now();
    c0 = syscalls();
    L.exec("VACUUM");
    s[4] = ms_since(t);
    sc[4] = calls_since(c0);
    ssize = file_bytes(scratch.dir() + "/general.sqlite");
  };
  if (engine_first) {
    engine();
    lite();
  } else {
    lite();
    engine();
  }
  std::string nn = std::to_string(n);
  const std::string ops[] = {"general: insert " + nn + " in random order", "general: " + nn + " random lookups reading the record",
                             "general: ordered scan of all records", "general: delete half, insert as many",
                             "general: copy / VACUUM"};
  for (int i = 0; i < 5; ++i) {
    put(ops[i] + tag, e[i], s[i]);
    put_calls(ops[i] + tag, ec[i], sc[i]);
  }
  put("general: file bytes before the copy" + tag, e[5], s[5], "bytes");
  put("general: file bytes after the copy" + tag, static_cast<double>(esize), static_cast<double>(ssize), "bytes");
  put("general: read/write system calls per lookup" + tag, static_cast<double>(esys) / n,
      static_cast<double>(ssys) / n, "calls");
  put("general: engine file-layer transfers per lookup" + tag, static_cast<double>(ecount) / n, 0, "calls");
}

// ---- Calendar workload ---------------------------------------------------------------------
// Day number of 1 January 1994 and a date text for day d after it.
std::string date_text(int d) {
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int y = 1994, m = 0;
  for (;;) {
    int ylen = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    if (d < ylen) break;
    d -= ylen;
    ++y;
  }
  for (;;) {
    int ml = mdays[m] + (m == 1 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 1 : 0);
    if (d < ml) break;
    d -= ml;
    ++m;
  }
  char b[40];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m + 1, d + 1);
  return b;
}

std::string note_text(std::mt19937& rng) {
  int lines = 1 + static_cast<int>(rng() % 10);
  std::string t;
  for (int l = 0; l < lines; ++l) {
    std::string line(74, ' ');
    for (int i = 0; i < 60; ++i) line[static_cast<std::size_t>(i)] = static_cast<char>('a' + rng() % 26);
    t += line;
  }
  return t;
}

void calendar(const Config& c, bool engine_first) {
  bench::ScratchDir scratch("isambench");
  const int days = 3650;
  std::mt19937 rng(777);
  std::vector<std::vector<std::string>> recs;
  for (int d = 0; d < days; ++d) recs.push_back({date_text(d), "hhmmss", std::string(77, ' '), "N", note_text(rng)});
  for (int p = 0; p < 200; ++p) {
    char name[40];
    std::snprintf(name, sizeof name, "%s, person %03d", p % 2 ? "Taylor" : "Smith", p);
    recs.push_back({"", "", name, "T", "Street 1\n\nTown\n555-" + std::to_string(1000 + p)});
  }
  for (int h = 0; h < 40; ++h)
    recs.push_back({"00" + std::to_string(1000 + h).substr(1), "", "Holiday " + std::to_string(h), "H", ""});
  std::vector<int> months;  // first day number of 1000 random months
  for (int i = 0; i < 1000; ++i) months.push_back(static_cast<int>(rng() % 119) * 30);
  std::vector<int> updates, deletes;
  for (int i = 0; i < 1000; ++i) updates.push_back(static_cast<int>(rng() % days));
  std::vector<std::string> newnotes;
  for (int i = 0; i < 1000; ++i) newnotes.push_back(note_text(rng));
  std::vector<int> order(days);
  for (int i = 0; i < days; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), rng);
  deletes.assign(order.begin(), order.begin() + 500);
  const std::string tag = std::string(" (") + c.name + ")";
  double e[6] = {}, s[6] = {};
  long long ec[6] = {}, sc[6] = {};
  long long esys = 0, ssys = 0;
  auto engine = [&] {
    start_engine(c);
    const char* const fields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};
    const char* const dt[] = {"Switch", "Date", nullptr};
    const char* const ph[] = {"Switch", "Short note", nullptr};
    auto t = Clock::now();
    long long c0 = syscalls();
    ISAMDB* db = isamcreate("morvanda", c.blocksize, fields);
    must(db != nullptr, "isamcreate");
    // As the calendar opens its database: the entries of blocks a save frees wait until close.
    must(isamdeferfree(db, 1) == 1, "isamdeferfree");
    must(isamaddindex(db, "date & time", dt) == 1 && isamaddindex(db, "phone index", ph) == 1, "isamaddindex");
    for (const auto& r : recs) must(isamadd(db, nullptr, image(r).data()) == 1, "isamadd");
    must(isamflush(db) == 1, "isamflush");
    e[0] = ms_since(t);
    ec[0] = calls_since(c0);
    ISAMIDX* idx = isamgetindex(db, "date & time");
    std::vector<char> buf(12000);
    std::vector<char*> f(6);
    long long sys0 = syscalls();
    t = Clock::now();
    c0 = syscalls();
    int marks = 0;
    for (int m : months)
      for (int d = 0; d < 31; ++d) {
        std::string date = date_text(m + d);
        const char* kv[] = {"N", date.c_str(), nullptr};
        marks += isamfind(db, idx, kv) == 2;
      }
    e[1] = ms_since(t);
    ec[1] = calls_since(c0);
    esys = syscalls() - sys0;
    t = Clock::now();
    c0 = syscalls();
    int scanned = 0;
    const char* first[] = {"N", "", nullptr};
    for (int r = isamfind(db, idx, first) != -1 ? 1 : -1; r == 1; r = isamnext(db, idx)) {
      if (!read_current(db, idx, buf, f) || std::strcmp(f[3], "N") != 0) break;
      ++scanned;
    }
    e[2] = ms_since(t);
    ec[2] = calls_since(c0);
    must(scanned == days, "note scan");
    t = Clock::now();
    c0 = syscalls();
    for (int i = 0; i < 1000; ++i) {
      std::string date = date_text(updates[static_cast<std::size_t>(i)]);
      const char* kv[] = {"N", date.c_str(), nullptr};
      must(isamfind(db, idx, kv) == 2, "update find");
      std::vector<std::string> r = {date, "hhmmss", std::string(77, ' '), "N", newnotes[static_cast<std::size_t>(i)]};
      must(isamupdate(db, idx, image(r).data()) == 1, "isamupdate");
      must(isamflush(db) == 1, "isamflush");  // the calendar flushes after each save
    }
    e[3] = ms_since(t);
    ec[3] = calls_since(c0);
    t = Clock::now();
    c0 = syscalls();
    for (int d : deletes) {
      std::string date = date_text(d);
      const char* kv[] = {"N", date.c_str(), nullptr};
      must(isamfind(db, idx, kv) == 2 && isamdelete(db, idx) == 1, "delete");
      must(isamflush(db) == 1, "isamflush");
    }
    e[4] = ms_since(t);
    ec[4] = calls_since(c0);
    must(isamclose(db) == 1, "isamclose");
    t = Clock::now();
    c0 = syscalls();
    must(isamcopy("morvanda", "newdb", nullptr, 0) == 1, "condense copy");
    mv::file_system().remove(scratch.dir() + "/MORVANDA.DB");
    mv::file_system().remove(scratch.dir() + "/MORVANDA.IDX");
    mv::file_system().rename(scratch.dir() + "/NEWDB.DB", scratch.dir() + "/MORVANDA.DB");
    mv::file_system().rename(scratch.dir() + "/NEWDB.IDX", scratch.dir() + "/MORVANDA.IDX");
    e[5] = ms_since(t);
    ec[5] = calls_since(c0);
    benchmark::DoNotOptimize(marks);
  };
  auto lite = [&] {
    Lite L(scratch.dir() + "/cal.sqlite", c);
    auto t = Clock::now();
    long long c0 = syscalls();
    L.exec("CREATE TABLE notes(date TEXT, time TEXT, short TEXT, switch TEXT, note TEXT)");
    L.exec("CREATE INDEX dt ON notes(switch, date)");
    L.exec("CREATE INDEX ph ON notes(switch, short)");
    sqlite3_stmt* insert = L.prepare("INSERT INTO notes VALUES(?, ?, ?, ?, ?)");
    L.exec("BEGIN");  // the engine writes its index file back once, at the end
    for (const auto& r : recs) {
      for (int i = 0; i < 5; ++i) bind(insert, i + 1, r[static_cast<std::size_t>(i)]);
      step_reset(insert);
    }
    L.exec("COMMIT");
    s[0] = ms_since(t);
    sc[0] = calls_since(c0);
    sqlite3_stmt* find = L.prepare("SELECT rowid FROM notes WHERE switch = 'N' AND date = ?");
    long long sys0 = syscalls();
    t = Clock::now();
    c0 = syscalls();
    int marks = 0;
    for (int m : months)
      for (int d = 0; d < 31; ++d) {
        std::string date = date_text(m + d);
        bind(find, 1, date);
        marks += sqlite3_step(find) == SQLITE_ROW;
        sqlite3_reset(find);
      }
    s[1] = ms_since(t);
    sc[1] = calls_since(c0);
    ssys = syscalls() - sys0;
    sqlite3_stmt* scan = L.prepare("SELECT * FROM notes WHERE switch = 'N' ORDER BY date");
    t = Clock::now();
    c0 = syscalls();
    int scanned = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(scan, 4));
      ++scanned;
    }
    sqlite3_reset(scan);
    s[2] = ms_since(t);
    sc[2] = calls_since(c0);
    if (scanned != days) std::abort();
    sqlite3_stmt* update = L.prepare("UPDATE notes SET note = ? WHERE switch = 'N' AND date = ?");
    t = Clock::now();
    c0 = syscalls();
    for (int i = 0; i < 1000; ++i) {
      std::string date = date_text(updates[static_cast<std::size_t>(i)]);
      bind(update, 1, newnotes[static_cast<std::size_t>(i)]);
      bind(update, 2, date);
      step_reset(update);
    }
    s[3] = ms_since(t);
    sc[3] = calls_since(c0);
    sqlite3_stmt* remove = L.prepare("DELETE FROM notes WHERE switch = 'N' AND date = ?");
    t = Clock::now();
    c0 = syscalls();
    for (int d : deletes) {
      std::string date = date_text(d);
      bind(remove, 1, date);
      step_reset(remove);
    }
    s[4] = ms_since(t);
    sc[4] = calls_since(c0);
    for (sqlite3_stmt* st : {insert, find, scan, update, remove}) sqlite3_finalize(st);
    t = Clock::now();
    c0 = syscalls();
    L.exec("VACUUM");
    s[5] = ms_since(t);
    sc[5] = calls_since(c0);
    benchmark::DoNotOptimize(marks);
  };
  if (engine_first) {
    engine();
    lite();
  } else {
    lite();
    engine();
  }
  const char* ops[] = {"calendar: load 3650 notes, 200 phone entries, 40 holidays",
                       "calendar: 1000 month draws (31 exact finds each)",
                       "calendar: scan all notes in date order, reading each",
                       "calendar: 1000 note updates (grow or shrink)", "calendar: 500 deletes",
                       "calendar: Condense (copy and rename / VACUUM)"};
  for (int i = 0; i < 6; ++i) {
    put(ops[i] + tag, e[i], s[i]);
    put_calls(ops[i] + tag, ec[i], sc[i]);
  }
  put("calendar: read/write system calls per month-draw find" + tag, static_cast<double>(esys) / 31000.0,
      static_cast<double>(ssys) / 31000.0, "calls");
}

int general_n() {
  const char* v = std::getenv("MORVANDA_BENCH_N");
  int n = v != nullptr ? std::atoi(v) : 100000;
  return n > 0 ? n : 100000;
}

// Each configuration runs rounds() times; the engine goes first in the even rounds.
void BM_General(benchmark::State& state, const Config* c) {
  for (auto _ : state)
    for (int r = 0; r < rounds(); ++r) general(*c, general_n(), r % 2 == 0);
}
void BM_Calendar(benchmark::State& state, const Config* c) {
  for (auto _ : state)
    for (int r = 0; r < rounds(); ++r) calendar(*c, r % 2 == 0);
}

BENCHMARK_CAPTURE(BM_General, small_pool, &kSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_General, middle_pool, &kMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_General, large_pool, &kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calendar, small_pool, &kSmall)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calendar, middle_pool, &kMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Calendar, large_pool, &kLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string fmt(double v, const char* unit) {
  char b[32];
  if (std::strcmp(unit, "ms") == 0) std::snprintf(b, sizeof b, "%.1f ms", v);
  else if (std::strcmp(unit, "calls") == 0) std::snprintf(b, sizeof b, "%.2f", v);
  else std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

// Medians over the rounds: of the engine's values, of SQLite's, and of the ratios of each round.
void print_table() {
  std::size_t w = 10;
  for (const Row& r : g_rows) w = std::max(w, r.op.size());
  std::printf("\n%d round(s) per configuration; medians\n", rounds());
  std::printf("%-*s | %14s | %14s | %8s | %21s\n", static_cast<int>(w), "operation", "engine", "SQLite", "ratio",
              "r/w calls engine/SQL");
  std::printf("%s\n", std::string(w + 70, '-').c_str());
  for (const Row& r : g_rows) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < r.engine.size() && i < r.sqlite.size(); ++i)
      if (r.sqlite[i] >= 0.005) ratios.push_back(r.engine[i] / r.sqlite[i]);
    const double s = median(r.sqlite);
    char q[32] = "-", calls[48] = "";
    if (!ratios.empty()) std::snprintf(q, sizeof q, "%.2f", median(ratios));
    if (!r.ecalls.empty()) std::snprintf(calls, sizeof calls, "%.0f / %.0f", median(r.ecalls), median(r.scalls));
    std::printf("%-*s | %14s | %14s | %8s | %21s\n", static_cast<int>(w), r.op.c_str(), fmt(median(r.engine), r.unit).c_str(),
                s > 0 ? fmt(s, r.unit).c_str() : "-", q, calls);
  }
  std::printf("ratio = engine / SQLite (below 1: the engine is faster or smaller)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  isamexit();
  print_table();
  return 0;
}
