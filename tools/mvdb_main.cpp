// mvdb: the database tool. check, dump and load a database pair NAME.DB / NAME.IDX.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    "       mvdb -h, --help   this text;  mvdb --version  the version\n";

// A wrong command line: what is wrong, then the usage, on the error output.
int usage(const std::string& what) {
  if (!what.empty()) std::fprintf(stderr, "mvdb: %s\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int check(const char* name) {
  isamcheckresult r = isamcheck(name);
  if (!r.opened) {
    for (const std::string& f : r.faults) std::fprintf(stderr, "mvdb check: %s\n", f.c_str());
    return 2;
  }
  for (const std::string& f : r.faults) std::printf("%s\n", f.c_str());
  if (!r.ok()) {
    std::printf("%zu fault(s) found\n", r.faults.size());
    return 1;
  }
  std::printf(
      "ok: %lld records, %lld free blocks (%lld bytes), %lld indexes, %lld keys, %lld bytes\n",
      static_cast<long long>(r.records), static_cast<long long>(r.freeblocks),
      static_cast<long long>(r.freebytes), static_cast<long long>(r.indexes),
      static_cast<long long>(r.keys), static_cast<long long>(r.datasize));
  // Blocks whose entries waited in memory when the last session ended without a close.
  if (r.unlisted > 0)
    std::printf("%lld free blocks are not yet named by the index file (the next open finds them)\n",
                static_cast<long long>(r.unlisted));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Options first: -h or --help anywhere shows the usage, --version the version; any other
  // word that starts with '-' is an unknown option. "--" ends the options.
  std::vector<std::string> words;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && a == "--version") {
      std::printf("mvdb %s\n", MORVANDA_VERSION);
      return 0;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return usage("unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return usage("");
  const std::string& cmd = words[0];
  if (cmd != "check" && cmd != "dump" && cmd != "load") return usage("unknown command " + cmd);
  if (words.size() != 2)
    return usage(words.size() < 2 ? "mvdb " + cmd + " needs a database NAME"
                                  : "too many arguments");
  const char* name = words[1].c_str();
  // The pool holds blocks of the database's size (load sizes it from the dump's block size).
  if ((cmd == "check" || cmd == "dump") && !mvdb::fit_pool(mvdb::recorded_block_size(name))) {
    std::fprintf(stderr, "mvdb %s: cannot make the buffer pool: %s\n", cmd.c_str(),
                 isamerrmsg(isamerrno));
    return 2;
  }
  if (cmd == "check") return check(name);
  std::string err;
  const int rc = cmd == "dump" ? mvdb::dump_database(name, stdout, &err)
                               : mvdb::load_database(name, stdin, &err);
  if (!err.empty()) std::fprintf(stderr, "mvdb %s: %s\n", cmd.c_str(), err.c_str());
  return rc;
}
