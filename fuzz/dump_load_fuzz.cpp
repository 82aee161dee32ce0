// mvdb load's parser: the input is a dump. A load that succeeds makes a pair that checks
// clean, and its dump loads again into a pair whose dump is the same text.
#include <cstdio>
#include <string>

#include "db/isam/check.h"
#include "db/isam/isam.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/memory_file.h"
#include "tools/dump_format.h"
#include "tools/pool_size.h"

namespace {

// Loads text into database name; 0 or 2 as load_database.
int load(const char* name, const std::string& text, std::string* err) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (in == nullptr) return 2;
  const int r = mvdb::load_database(name, in, err);
  std::fclose(in);
  return r;
}

std::string dump(const char* name) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  std::string err;
  mvdb::fit_pool(mvdb::recorded_block_size(name));
  const int r = mvdb::dump_database(name, out, &err);
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  FUZZ_CHECK(r == 0, "the loaded database does not dump: " + err);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv::fuzz::scratch_dir();
  mv::fuzz::fresh_memory_files();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string err;
  if (load("loaded", text, &err) == 0) {
    mvdb::fit_pool(mvdb::recorded_block_size("loaded"));
    const isamcheckresult c = isamcheck("loaded");
    std::string faults;
    for (const std::string& f : c.faults) faults += f + "\n";
    FUZZ_CHECK(c.ok(), faults);
    const std::string first = dump("loaded");
    FUZZ_CHECK(load("again", first, &err) == 0,
               "the dump of a loaded database does not load: " + err);
    FUZZ_CHECK(dump("again") == first, "a dump loaded and dumped again differs:\n" + first);
  }
  isamexit();
  return 0;
}
