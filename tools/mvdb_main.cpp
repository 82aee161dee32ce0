// mvdb: the database tool. check, dump and load a database pair NAME.DB / NAME.IDX.
#include <cstdio>
#include <cstring>
#include <string>

#include "db/isam/check.h"
#include "db/isam/isam.h"
#include "tools/dump_format.h"
#include "tools/pool_size.h"

namespace {

const char kUsage[] =
      "usage: mvdb check NAME   verify the database NAME.DB / NAME.IDX; a message per fault\n"
      "       mvdb dump NAME    write every record and the index definitions as text\n"
      "       mvdb load NAME    make the new database NAME from a dump read from the input\n"
      "NAME is a database name as the calendar gives it (for example MORVANDA).\n"
      "       mvdb --help       this text;  mvdb --version  the version\n";

// A wrong call gets the text on stderr and exit code 2, while --help prints the same text on
// stdout and exits with 0.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

// Exit codes for scripts: 0 for success, 1 for faults found by check or a dump that is only partly
// written, 2 for a wrong call or a command that could not do its work.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("mvdb %s\n", MORVANDA_VERSION);
    return 0;
  }
  if (argc != 3) return usage();
  const std::string cmd = argv[1];
  const char* name = argv[2];
  // The pool holds blocks of the database's size (load sizes it from the dump's block size).
  if ((cmd == "check" || cmd == "dump") && !mvdb::fit_pool(mvdb::recorded_block_size(name))) {
    std::fprintf(stderr, "mvdb %s: cannot make the buffer pool: %s\n", cmd.c_str(), isamerrmsg(isamerrno));
    return 2;
  }
  if (cmd == "check") {
    isamcheckresult r = isamcheck(name);
    // The faults are the result of check, so they go to stdout, one per line, with their count
    // last.
    for (const std::string& f : r.faults) std::printf("%s\n", f.c_str());
    if (!r.ok()) {
      std::printf("%zu fault(s) found\n", r.faults.size());
      return 1;
    }
    std::printf("ok: %lld records, %lld free blocks (%lld bytes), %lld indexes, %lld keys, %lld bytes\n",
                static_cast<long long>(r.records), static_cast<long long>(r.freeblocks),
                static_cast<long long>(r.freebytes), static_cast<long long>(r.indexes),
                static_cast<long long>(r.keys), static_cast<long long>(r.datasize));
    return 0;
  }
  // Stays empty unless dump or load has something to say. It is printed whatever rc is, so a
  // partial dump with code 1 also explains itself.
  std::string err;
  int rc;
  if (cmd == "dump") {
    rc = mvdb::dump_database(name, stdout, &err);
  } else if (cmd == "load") {
    rc = mvdb::load_database(name, stdin, &err);
  } else {
    return usage();
  }
  // Messages go to stderr because stdout may be carrying the dump, where an extra line would spoil
  // the text for load.
  if (!err.empty()) std::fprintf(stderr, "mvdb %s: %s\n", cmd.c_str(), err.c_str());
  return rc;
}
