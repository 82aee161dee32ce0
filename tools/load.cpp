// `mvdb load`: a new database from a dump.
#include <memory>
#include <utility>

#include "db/isam/internal.h"
#include "tools/dump_format.h"
#include "tools/pool_size.h"

namespace mvdb {

namespace {

// The newline is dropped. A last line without one is still returned, because false means that the
// input ended with nothing read.
bool read_line(std::FILE* in, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return !line->empty();
}

// The pointers borrow the strings of v, so v must outlive the result and stay unchanged meanwhile.
// The closing nullptr marks the end of the list, as the isam calls take no count.
std::vector<const char*> pointers(const std::vector<std::string>& v) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.push_back(nullptr);
  return p;
}

}  // namespace

// Reads the dump in one pass. The header line comes first, then block size and fields are only
// collected; the first index or record line creates the database from them, and the end line must
// match the records added. Every refusal after the path checks goes through failed, which undoes
// the work.
int load_database(const char* name, std::FILE* in, std::string* err) {
  std::string data, datahost, index, indexhost;
  if (!isam::database_paths(name, &data, &datahost, &index, &indexhost)) {
    *err = std::string("bad database name ") + name;
    return 2;
  }
  // Load never writes over a database, nor over either of its files alone.
  for (const auto& [dos, host] : {std::pair{data, datahost}, std::pair{index, indexhost}}) {
    if (mv::file_system().exists(host)) {
      *err = dos + " exists; load makes a new database (remove the old files or choose another name)";
      return 2;
    }
  }
  ISAMDB* db = nullptr;
  bool made = false;  // the two files are this load's own: a refused load removes them
  // Closes the database before removing its files. made is set only after isamcreate succeeded, so
  // a refusal before that removes nothing. It returns 2, so that a caller can write return
  // failed(...).
  auto failed = [&](long lineno, const std::string& what) {
    if (db != nullptr) isamclose(db);
    if (made) {
      mv::file_system().remove(datahost);
      mv::file_system().remove(indexhost);
    }
    *err = "line " + std::to_string(lineno) + ": " + what;
    return 2;
  };
  std::string line, word, perr;
  std::vector<std::string> texts, fields;
  long number = -1, lineno = 0, records = 0, blocksize = 512;
  bool header = false, ended = false;
  // The database of the dump's block size, with a pool that holds such blocks.
  auto create = [&](const std::vector<const char*>& fp) -> ISAMDB* {
    // The pool has to hold blocks of this size before isamcreate makes a database with them.
    if (!fit_pool(static_cast<int>(blocksize))) return nullptr;
    ISAMDB* made_db = isamcreate(name, static_cast<int>(blocksize), fp.data());
    made = made_db != nullptr;
    return made_db;
  };
  while (read_line(in, &line)) {
    ++lineno;
    if (line.empty() || line[0] == '#') continue;
    // Blank lines and comments were skipped just above, so they may still follow the end line.
    if (ended) return failed(lineno, "text after the end line");
    // Lets a dump with CR LF line ends load: read_line takes off only the LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header) {
      if (line != "mvdb dump 1") return failed(lineno, "not a database dump (no \"mvdb dump 1\" line)");
      header = true;
      continue;
    }
    if (!parse_line(line, &word, &texts, &number, &perr)) return failed(lineno, perr);
    // A value ends at its NUL byte: one inside it (\x00) would cut the value short.
    for (const std::string& t : texts)
      if (t.find('\0') != std::string::npos) return failed(lineno, "a NUL byte (\\x00) inside a quoted text");
    // Block size and fields are fixed once the database exists, so either line after the first
    // index or record falls through to the "misplaced" refusal below.
    if (word == "blocksize" && db == nullptr && number > 0) {
      if (number > 32767) return failed(lineno, "block size " + std::to_string(number) + " out of range");
      blocksize = number;
    } else if (word == "field" && db == nullptr && texts.size() == 1) {
      fields.push_back(texts[0]);
    } else if (word == "index" || word == "record") {
      if (db == nullptr) {
        if (fields.empty()) return failed(lineno, "no field lines before the first index or record");
        std::vector<const char*> fp = pointers(fields);
        db = create(fp);
        if (db == nullptr) return failed(lineno, std::string("cannot create the database: ") + isamerrmsg(isamerrno));
      }
      if (texts.empty()) return failed(lineno, word + " without texts");
      if (word == "index") {
        if (records > 0) return failed(lineno, "index line after the records");
        // The first text is the index name, the rest are its key fields: "date & time" "Switch"
        // "Date" gives an index on two fields.
        std::vector<std::string> keys(texts.begin() + 1, texts.end());
        std::vector<const char*> kp = pointers(keys);
        if (isamaddindex(db, texts[0].c_str(), kp.data()) != 1)
          return failed(lineno, std::string("cannot create the index: ") + isamerrmsg(isamerrno));
      } else {
        if (texts.size() != fields.size())
          return failed(lineno, "the record has " + std::to_string(texts.size()) + " fields, the database " +
                                    std::to_string(fields.size()));
        std::vector<const char*> rp = pointers(texts);
        if (isamadd(db, nullptr, rp.data()) != 1)
          return failed(lineno, std::string("cannot add the record: ") + isamerrmsg(isamerrno));
        ++records;
      }
    } else if (word == "end") {
      // An end line without a number is refused here too: number is then -1, which no record count
      // equals.
      if (number != records) return failed(lineno, "the end line counts " + std::to_string(number) +
                                                       " records, the dump holds " + std::to_string(records));
      ended = true;
    } else {
      return failed(lineno, "unknown or misplaced line \"" + word + "\"");
    }
  }
  if (!header) return failed(lineno, "empty input");
  if (!ended) return failed(lineno, "the dump is cut off (no end line)");
  // A dump with fields but no index and no record has not created anything yet, so the empty
  // database is made here.
  if (db == nullptr) {
    if (fields.empty()) return failed(lineno, "no field lines");
    std::vector<const char*> fp = pointers(fields);
    db = create(fp);
    if (db == nullptr) return failed(lineno, std::string("cannot create the database: ") + isamerrmsg(isamerrno));
  }
  if (isamclose(db) != 1) {
    // Keeps failed from closing the database a second time; made is still true, so the files are
    // removed all the same.
    db = nullptr;
    return failed(lineno, std::string("cannot close the database: ") + isamerrmsg(isamerrno));
  }
  return 0;
}

}  // namespace mvdb
