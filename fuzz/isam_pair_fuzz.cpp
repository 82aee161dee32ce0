// The database pair: a data file and an index file (two parts; an empty part is a missing file)
// and a third part of operation bytes. The pair is checked, opened, every index scanned both
// ways with every record read, then a find, an add, an update and a delete are made from the
// operation bytes, and the pair is flushed, closed and checked again. Property: a pair that
// checked clean and opened without an error checks clean after the operations.
#include <string>

#include "db/isam/check.h"
#include "db/isam/isam.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/memory_file.h"

namespace {

using mv::fuzz::MemoryFileSystem;

// Field values cut from the operation bytes: each value runs to the next NUL.
struct Values {
  std::vector<std::string> v;
  std::vector<const char*> ptrs;
  Values(std::string_view ops, int count) {
    for (int i = 0; i < count; ++i) {
      const std::size_t nul = ops.find('\0');
      v.emplace_back(ops.substr(0, nul));
      ops.remove_prefix(nul == std::string_view::npos ? ops.size() : nul + 1);
    }
    for (const std::string& s : v) ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
  }
};

// Reads the current record of idx whole; the result of the read.
int read_whole(ISAMDB* db, ISAMIDX* idx, int fields) {
  int len = 0;
  int r = isamreclen(db, idx, &len);
  if (r != 1) return r;
  std::vector<char> buf(static_cast<std::size_t>(len) + 1);
  std::vector<char*> f(static_cast<std::size_t>(fields) + 1);
  return isamread(db, idx, f.data(), buf.data(), static_cast<int>(buf.size()));
}

void scan(ISAMDB* db, ISAMIDX* idx, int fields, bool physical) {
  int steps = 0;
  for (int r = isamfirst(db, idx); r == 1 && steps < 20000; r = isamnext(db, idx), ++steps)
    read_whole(db, idx, fields);
  if (physical) return;
  steps = 0;
  for (int r = isamlast(db, idx); r == 1 && steps < 20000; r = isamprev(db, idx), ++steps)
    read_whole(db, idx, fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = mv::fuzz::scratch_dir();
  MemoryFileSystem& fs = mv::fuzz::fresh_memory_files();
  const std::vector<std::string_view> parts = mv::fuzz::split_parts(data, size, 3);
  fs.put_part(dir + "/FUZZ.DB", parts[0]);
  if (parts.size() > 1) fs.put_part(dir + "/FUZZ.IDX", parts[1]);
  const std::string_view ops = parts.size() > 2 ? parts[2] : std::string_view();

  const isamcheckresult before = isamcheck("fuzz");
  ISAMDB* db = isamopen("fuzz");
  const bool sound = before.ok() && db != nullptr && isamerrno == 0;
  if (db != nullptr) {
    const int fields = isamfieldcount(db);
    std::vector<std::string> names;
    for (const char* const* n = isamindexnames(db); n != nullptr && *n != nullptr; ++n)
      names.emplace_back(*n);
    ISAMIDX* user = nullptr;
    for (const std::string& n : names) {
      ISAMIDX* idx = isamgetindex(db, n.c_str());
      if (idx == nullptr) continue;
      const bool physical = n == "Physical Index";
      scan(db, idx, fields, physical);
      if (!physical) user = idx;
    }
    ISAMIDX* on = user != nullptr ? user : isamgetindex(db, "Physical Index");
    if (user != nullptr) {
      const int keys = [&] {
        int k = 0;
        for (const char* const* f = isamindexfields(db, user); f != nullptr && *f != nullptr; ++f)
          ++k;
        return k;
      }();
      Values key(ops, keys);
      isamfind(db, user, key.ptrs.data());
      read_whole(db, user, fields);
    }
    if (fields > 0 && fields < 64) {
      Values rec(ops, fields);
      isamadd(db, on, rec.ptrs.data());
      Values changed(ops.size() > 3 ? ops.substr(3) : ops, fields);
      if (on != nullptr) isamupdate(db, on, changed.ptrs.data());
      if (on != nullptr && isamfirst(db, on) == 1) isamdelete(db, on);
    }
    isamflush(db);
    isamclose(db);
  }
  const isamcheckresult after = isamcheck("fuzz");
  std::string faults;
  for (const std::string& f : after.faults) faults += f + "\n";
  FUZZ_CHECK(!sound || after.ok(), faults);
  isamexit();
  return 0;
}
