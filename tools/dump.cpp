// `mvdb dump`: every record as text, with the definitions needed to load it again.
#include <algorithm>
#include <cstring>
#include <map>

#include "db/isam/internal.h"
#include "tools/dump_format.h"

namespace mvdb {

// Returns 0 when no trouble was met, 1 when the dump was written but is incomplete, and 2 when the
// database cannot be opened or the output fails; *err is set for 1 and 2.
int dump_database(const char* name, std::FILE* out, std::string* err) {
  ISAMDB* db = isamopen(name);
  if (db == nullptr) {
    *err = std::string("cannot open ") + name + ": " + isamerrmsg(isamerrno);
    return 2;
  }
  // An open handle can still come with isamerrno set; the result then becomes 1 and the dump goes
  // on with what is readable.
  int result = 0;
  if (isamerrno != 0 && db->dir == nullptr) {
    *err = std::string("the index file is unusable (") + isamerrmsg(isamerrno) +
           "); the records are dumped, the index definitions are not";
    result = 1;
  } else if (isamerrno != 0) {
    *err = "the data file is damaged at position " + std::to_string(db->chain_end) + " of " +
           std::to_string(db->data_end) + " bytes; the records before the damage are dumped";
    result = 1;
  }
  std::string line = "mvdb dump 1\n";
  // Without a directory the index host is not asked, and -1 leads to the 512 written for any size
  // not above zero.
  int bs = db->dir != nullptr ? cbtblocksize(db->indexhost) : -1;
  line += "blocksize " + std::to_string(bs > 0 ? bs : 512) + "\n";
  for (const std::string& f : db->fieldnames) {
    line += "field ";
    quote(f, &line);
    line += "\n";
  }
  // The map puts the definitions in ascending number order, whatever the order of the list; number
  // 0 is left out.
  std::map<int, ISAMIDX*> byNumber;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get())
    if (i->number != 0) byNumber[i->number] = i;
  for (const auto& [num, idx] : byNumber) {
    std::int64_t keys = 0;
    for (int r = isamfirst(db, idx); r == 1; r = isamnext(db, idx)) ++keys;
    line += "# index ";
    quote(idx->name, &line);
    line += " (number " + std::to_string(num) + "): " + std::to_string(keys) + " keys over ";
    line += idx->keyfields.empty() ? "no fields" : std::to_string(idx->keyfields.size()) + " field(s)";
    line += "\nindex ";
    quote(idx->name, &line);
    for (int f : idx->keyfields) {
      line += " ";
      quote(db->fieldnames[static_cast<std::size_t>(f)], &line);
    }
    line += "\n";
  }
  std::fputs(line.c_str(), out);
  ISAMIDX* phys = isamgetindex(db, isamformat::kPhysicalIndexName);
  std::vector<char> buf;
  std::vector<char*> fields(static_cast<std::size_t>(db->fieldcount) + 1);
  long count = 0;
  int r = isamfirst(db, phys);
  while (r == 1) {
    int len = 0;
    if (isamreclen(db, phys, &len) != 1) break;
    // One byte more than the record length, matching the len + 1 passed to isamread.
    buf.assign(static_cast<std::size_t>(len) + 1, 0);
    if (isamread(db, phys, fields.data(), buf.data(), len + 1) != 1) break;
    line = "record";
    for (int i = 0; i < db->fieldcount; ++i) {
      line += " ";
      quote(fields[static_cast<std::size_t>(i)] != nullptr ? fields[static_cast<std::size_t>(i)] : "", &line);
    }
    line += "\n";
    std::fputs(line.c_str(), out);
    ++count;
    r = isamnext(db, phys);
  }
  // A break above leaves r at 1, so a failed length or read is reported here like a failed step;
  // this message replaces an earlier one.
  if (r != ISAM_AFTER_LAST) {
    *err = std::string("reading the records stopped: ") + isamerrmsg(isamerrno);
    result = 1;
  }
  std::fprintf(out, "end %ld\n", count);
  isamclose(db);
  // The stream's error flag stays set once a write has failed, so one test covers the writes
  // above; 2 overrides a result of 1.
  if (std::ferror(out)) {
    *err = "cannot write the dump";
    return 2;
  }
  return result;
}

}  // namespace mvdb
