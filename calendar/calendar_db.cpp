#include "calendar/calendar_db.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "calendar/condense.h"
#include "calendar/holiday_store.h"
#include "db/isam/check.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/device.h"
#include "platform/dir_lock.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace mv::cal {

const char* const kFieldNames[6] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

const std::string& short_note_blanks() {
  static const std::string s(kShortNoteBlanks, ' ');
  return s;
}

CalendarRecord note_record(std::string_view yyyymmdd, std::string_view text) {
  return CalendarRecord{std::string(yyyymmdd), kTimeText, short_note_blanks(), "N",
                        std::string(text)};
}

int read_current(ISAMDB* db, ISAMIDX* idx, CalendarRecord& rec) {
  int len = 0;
  int r = isamreclen(db, idx, &len);
  if (r != ISAM_OK) return r;
  std::vector<char> buf(static_cast<std::size_t>(len) + 1);
  char* fields[8] = {};
  if (isamfieldcount(db) > 7) return ISAM_FAIL;
  r = isamread(db, idx, fields, buf.data(), static_cast<int>(buf.size()));
  if (r != ISAM_OK) return r;
  auto get = [&](int i) { return fields[i] ? std::string(fields[i]) : std::string(); };
  rec = CalendarRecord{get(0), get(1), get(2), get(3), get(4)};
  return ISAM_OK;
}

namespace {

struct Values {
  explicit Values(const CalendarRecord& r)
      : v{r.date.c_str(), r.time.c_str(), r.short_note.c_str(), r.sw.c_str(), r.note.c_str(),
          nullptr} {}
  const char* v[6];
};

}  // namespace

int add_record(ISAMDB* db, ISAMIDX* idx, const CalendarRecord& rec) {
  Values v(rec);
  return isamadd(db, idx, v.v);
}

int update_current(ISAMDB* db, ISAMIDX* idx, const CalendarRecord& rec) {
  Values v(rec);
  return isamupdate(db, idx, v.v);
}

bool find_by_date(ISAMDB* db, ISAMIDX* idx, std::string_view sw, std::string_view date) {
  std::string s(sw), d(date);
  const char* key[3] = {s.c_str(), d.c_str(), nullptr};
  return isamfind(db, idx, key) == ISAM_EXACT;
}

bool note_exists(ISAMDB* db, ISAMIDX* idx, std::string_view yyyymmdd) {
  return find_by_date(db, idx, "N", yyyymmdd);
}

bool read_note(ISAMDB* db, std::string_view yyyymmdd, std::string& text) {
  if (db == nullptr) return false;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  if (idx == nullptr || !note_exists(db, idx, yyyymmdd)) return false;
  CalendarRecord rec;
  if (read_current(db, idx, rec) != ISAM_OK) return false;
  text = std::move(rec.note);
  return true;
}

int write_note(ISAMDB* db, std::string_view yyyymmdd, std::string_view text) {
  if (db == nullptr) return ISAM_FAIL;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  if (idx == nullptr) return ISAM_FAIL;
  CalendarRecord rec = note_record(yyyymmdd, text);
  int r = note_exists(db, idx, yyyymmdd) ? update_current(db, idx, rec) : add_record(db, idx, rec);
  if (r != ISAM_OK) return ISAM_FAIL;
  return isamflush(db) == ISAM_OK ? ISAM_OK : ISAM_FAIL;
}

// ---- Messages and the end ------------------------------------------------------------------

namespace {

// msg broken at blanks into lines of at most width characters (a longer word is cut).
std::vector<std::string> wrap_words(std::string_view msg, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < msg.size()) {
    std::size_t j = msg.find(' ', i);
    if (j == std::string_view::npos) j = msg.size();
    std::string_view word = msg.substr(i, j - i);
    i = j + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width)
      lines.push_back(std::move(line)), line.clear();
    while (line.empty() && word.size() > width) {
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

void show_database_message(std::string_view msg) {
  // Rows 10-15, columns 24-55: four lines of 30 inside. A longer message makes the window
  // taller (down to row 23), then wider (centred, up to 76 inside), so that all of it shows.
  int top = 10, left = 24, right = 55;
  std::vector<std::string> lines = wrap_words(msg, 30);
  for (std::size_t width = 30; lines.size() > 12 && width < 76;) {
    width = std::min<std::size_t>(76, width + 8);
    lines = wrap_words(msg, width);
    left = static_cast<int>(40 - (width + 2) / 2);
    right = left + static_cast<int>(width) + 1;
  }
  if (lines.size() > 12) lines.resize(12);
  const int bottom = top + 1 + std::max(4, static_cast<int>(lines.size()));
  auto w = kit::open_window(top, left, bottom, right, kit::kBorderDouble, 0x20, 0x20);
  for (std::size_t r = 0; r < lines.size(); ++r) w->print(static_cast<int>(r), 0, lines[r]);
  kit::read_key();
  w->close();
}

// ---- Start-up directory and PATH -----------------------------------------------------------

namespace {

std::string current_dos_directory() {
  char drive = dos_current_drive();
  std::string dir;
  dos_current_dir(drive, &dir);
  std::string s;
  s += drive;
  s += ":\\";
  s += dir;
  if (s.size() > 256) s.resize(256);
  return s;
}

bool directory_holds_database(const std::string& dir) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, kDataFileName) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

std::vector<std::string> path_directories() {
  std::vector<std::string> dirs;
  const char* p = std::getenv("PATH");
  if (p == nullptr) return dirs;
  std::string path(p);
  // A PATH with ';' is read as a DOS path list ("C:\CAL;D:\BIN"), else as the host's list.
  bool dos = path.find(';') != std::string::npos || path.find('\\') != std::string::npos;
  char sep = dos ? ';' : ':';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(sep, start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (dos) {
      std::string host;
      if (!dos_to_host(entry, &host)) continue;
      entry = host.empty() ? "/" : host;
    }
    dirs.push_back(entry);
  }
  return dirs;
}

}  // namespace

std::string find_database_on_path() {
  if (directory_holds_database(".")) return ".";
  for (const std::string& dir : path_directories())
    if (directory_holds_database(dir)) return dir;
  return {};
}

// ---- Check ----------------------------------------------------------------------------------

namespace {

// Every record of the data file, read in file order through the Physical Index.
bool physical_records(ISAMDB* db, std::vector<CalendarRecord>& out) {
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  if (phys == nullptr) return false;
  for (int r = isamfirst(db, phys); r == ISAM_OK; r = isamnext(db, phys)) {
    CalendarRecord rec;
    if (read_current(db, phys, rec) != ISAM_OK) return false;
    out.push_back(std::move(rec));
  }
  return isamerrno == ISAM_ENONE;
}

// The records an index leads to, in key order; false when a key leads nowhere or the keys are
// out of order.
bool index_records(ISAMDB* db, ISAMIDX* idx, bool date_keys, std::vector<CalendarRecord>& out) {
  std::string last;
  for (int r = isamfirst(db, idx); r == ISAM_OK; r = isamnext(db, idx)) {
    CalendarRecord rec;
    if (read_current(db, idx, rec) != ISAM_OK) return false;
    std::string key = rec.sw + '\0' + (date_keys ? rec.date : rec.short_note);
    for (char& c : key)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!out.empty() && key < last) return false;
    last = std::move(key);
    out.push_back(std::move(rec));
  }
  return isamerrno == ISAM_ENONE;
}

bool record_less(const CalendarRecord& a, const CalendarRecord& b) {
  return std::tie(a.date, a.time, a.short_note, a.sw, a.note) <
         std::tie(b.date, b.time, b.short_note, b.sw, b.note);
}

}  // namespace

bool index_agrees(ISAMDB* db) {
  std::vector<CalendarRecord> data;
  if (!physical_records(db, data)) return false;
  std::sort(data.begin(), data.end(), record_less);
  for (const char* name : {kDateIndex, kPhoneIndex}) {
    ISAMIDX* idx = isamgetindex(db, name);
    if (idx == nullptr) return false;
    std::vector<CalendarRecord> keyed;
    if (!index_records(db, idx, name == kDateIndex, keyed)) return false;
    std::sort(keyed.begin(), keyed.end(), record_less);
    if (keyed != data) return false;
  }
  return true;
}

// ---- Causes --------------------------------------------------------------------------------

std::string file_problem(const std::string& dosname) {
  std::string host;
  if (!dos_to_host(dosname, &host)) return "the name cannot be made into a path";
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
    if (!S_ISREG(st.st_mode)) return "it is not a plain file";
    if (::access(host.c_str(), R_OK | W_OK) != 0) return "no permission to read and write it";
  } else if (errno == EACCES) {
    return "no permission to reach it";
  }
  std::string dir = host.substr(0, host.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  if (::access(dir.c_str(), W_OK) != 0) return "no permission to write in its directory";
  struct statvfs vs;
  // Less than a few blocks left: a write that needs room fails.
  if (::statvfs(dir.c_str(), &vs) == 0 && static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize < 65536)
    return "no room left on the disk";
  return {};
}

std::string change_failure_cause(int err) {
  const int e = errno;
  if (err == ISAM_EIO || err == ISAM_ECBT) {
    if (e == ENOSPC || e == EDQUOT) return "no room left on the disk";
    for (const char* name : {kDataFileName, kIndexFileName})
      if (file_problem(name) == "no room left on the disk") return "no room left on the disk";
  }
  return isamerrmsg(err);
}

namespace {

// The data file's error: the record manager's message, or the cause the files show.
std::string cause_of(int err, const char* dosname) {
  std::string p = file_problem(dosname);
  if (!p.empty()) return p;
  return isamerrmsg(err);
}

}  // namespace

// ---- Open, create, repair --------------------------------------------------------------------

namespace {

// Copies MORVANDA.DB, as it is, to a new file beside it: MORVANDA.BAD, or MORVANDA.B01 ... B99
// when that name is taken (such a file is never written over). The copy is synced before it
// counts. Returns false with *cause when it cannot be made.
bool keep_aside(std::string* kept, std::string* cause) {
  FileSystem& fs = file_system();
  std::string src;
  if (!dos_to_host(kDataFileName, &src)) {
    *cause = "the name cannot be made into a path";
    return false;
  }
  std::unique_ptr<File> in = fs.open(src, OpenMode::read_only);
  std::int64_t size = in ? in->size() : -1;
  std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (!in || size < 0 || (size > 0 && in->read_at(0, bytes.data(), bytes.size()) != size)) {
    *cause = "it cannot be read";
    return false;
  }
  in.reset();
  const std::string dir = src.substr(0, src.find_last_of('/') + 1);
  // The names of the directory that may be such copies, read once, by their upper-case form
  // (a name is matched without regard to case, as every DOS name).
  std::map<std::string, std::string> present;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string upper = e->d_name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper.rfind("MORVANDA.B", 0) == 0 && !present.count(upper)) present[upper] = e->d_name;
    }
    closedir(d);
  }
  auto host_of = [&](int n, std::string* name) {
    char ext[8];
    std::snprintf(ext, sizeof ext, n == 0 ? "BAD" : "B%02d", n);
    *name = std::string("MORVANDA.") + ext;
    auto it = present.find(*name);
    return dir + (it != present.end() ? it->second : *name);
  };
  // The same damaged file found again (a repair that could not end) is kept once: a copy
  // already kept aside with the same bytes stands for it.
  for (int n = 0; n < 100; ++n) {
    std::string name;
    std::unique_ptr<File> f = fs.open(host_of(n, &name), OpenMode::read_only);
    if (!f || f->size() != size) continue;
    std::vector<unsigned char> other(bytes.size());
    if (size > 0 && f->read_at(0, other.data(), other.size()) != size) continue;
    if (other == bytes) {
      *kept = name;
      return true;
    }
  }
  for (int n = 0; n < 100; ++n) {
    std::string name;
    const std::string host = host_of(n, &name);
    std::unique_ptr<File> out = fs.open(host, OpenMode::create_new);
    if (!out) {
      if (errno == EEXIST) continue;
      *cause = errno == ENOSPC ? "no room left on the disk" : "cannot create " + name;
      return false;
    }
    bool ok = bytes.empty() || out->write_at(0, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
    ok = ok && out->sync() == 0;
    if (!ok) {
      int e = errno;
      out.reset();
      fs.remove(host);
      *cause = e == ENOSPC ? "no room left on the disk" : "cannot write " + name;
      return false;
    }
    *kept = name;
    return true;
  }
  *cause = "MORVANDA.BAD to MORVANDA.B99 exist already";
  return false;
}

// The calendar's data file header: the name-block length and the field count (16-bit
// little-endian), then the field names, each with its NUL.
std::vector<unsigned char> calendar_header() {
  std::vector<unsigned char> h(4, 0);
  int count = 0;
  for (const char* const* f = kFieldNames; *f != nullptr; ++f, ++count)
    for (const char* c = *f;; ++c) {
      h.push_back(static_cast<unsigned char>(*c));
      if (*c == '\0') break;
    }
  const std::size_t names = h.size() - 4;
  h[0] = static_cast<unsigned char>(names & 0xFF);
  h[1] = static_cast<unsigned char>(names >> 8);
  h[2] = static_cast<unsigned char>(count & 0xFF);
  h[3] = static_cast<unsigned char>(count >> 8);
  return h;
}

// True when MORVANDA.DB is a plain file that can be read and does not begin with the
// calendar's header (garbage, a header cut, overwritten or with changed names).
bool header_damaged() {
  if (!file_problem(kDataFileName).empty()) return false;
  std::string host;
  if (!dos_to_host(kDataFileName, &host)) return false;
  std::unique_ptr<File> f = file_system().open(host, OpenMode::read_only);
  if (!f) return false;
  const std::vector<unsigned char> want = calendar_header();
  std::vector<unsigned char> have(want.size());
  const long n = f->read_at(0, have.data(), have.size());
  return n >= 0 && (n != static_cast<long>(have.size()) || have != want);
}

// Writes the calendar's header over the first bytes of MORVANDA.DB; a file shorter than the
// header becomes the header alone.
bool write_calendar_header() {
  const std::vector<unsigned char> h = calendar_header();
  std::string host;
  if (!dos_to_host(kDataFileName, &host)) return false;
  std::unique_ptr<File> f = file_system().open(host, OpenMode::read_write);
  if (!f) return false;
  const std::int64_t size = f->size();
  if (size < 0 || f->write_at(0, h.data(), h.size()) != static_cast<long>(h.size())) return false;
  if (size < static_cast<std::int64_t>(h.size()) && f->truncate(h.size()) != 0) return false;
  return f->sync() == 0;
}

// Shows what (a message of its own) and, when the files show one, the cause of the failure with
// the name of the file, then ends the program with status 1.
}  // namespace

void end_with_cause(const std::string& what, int err) {
  std::string msg = what;
  for (const char* name : {kDataFileName, kIndexFileName}) {
    std::string p = file_problem(name);
    if (!p.empty()) {
      msg += std::string(" ") + name + ": " + p + ".";
      break;
    }
  }
  if (msg == what && err != ISAM_ENONE) msg += std::string(" ") + isamerrmsg(err) + ".";
  show_database_message(msg + " Press any key...");
  end_program(1);
}

namespace {

// Adds the two indexes where they are missing; a failure shows its message and ends.
void add_missing_indexes(ISAMDB* db) {
  if (isamgetindex(db, kDateIndex) != nullptr && isamgetindex(db, kPhoneIndex) != nullptr) return;
  if (isamgetindex(db, kDateIndex) == nullptr && isamaddindex(db, kDateIndex, kDateKeys) != ISAM_OK)
    end_with_cause("Error Creating date index.", isamerrno);
  if (isamgetindex(db, kPhoneIndex) == nullptr &&
      isamaddindex(db, kPhoneIndex, kPhoneKeys) != ISAM_OK)
    end_with_cause("Error Creating phone index.", isamerrno);
  isamflush(db);
}

// Takes the lock of the current directory for st, unless st holds it already; a directory
// whose lock another calendar holds ends the program with a message. Where the host gives no
// lock the calendar goes on without one.
void lock_database_directory(ProgramState& st) {
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return;
  const std::string here = buf;
  if (st.database_lock && st.database_lock->directory() == here) return;
  std::unique_ptr<DirectoryLock> lock;
  switch (DirectoryLock::take(here, &lock)) {
    case DirectoryLock::Result::taken:
      st.database_lock = std::move(lock);
      // Let go of an old one first: the lock file of the new directory.
      if (st.write_lock) st.write_lock->end_write();
      st.write_lock = DatabaseLock::open(here);
      return;
    case DirectoryLock::Result::unlocked:
      st.database_lock.reset();
      return;
    case DirectoryLock::Result::held:
      break;
  }
  show_database_message(kDatabaseInUseMessage);
  end_program(1);
}

// Opens "morvanda" in the current directory into st.db. A handle whose index side reports an
// error, or whose indexes disagree with the data file, is repaired once: condensed (the copy
// holds every record of the data file), then the missing indexes are created. Returns false
// with isamerrno kept when no handle came back.
bool open_here(ProgramState& st, bool* repaired) {
  *repaired = false;
  lock_database_directory(st);
  std::string kept;
  auto keep_old_file = [&] {
    // The whole old data file is kept aside, never deleted, before anything replaces it.
    std::string cause;
    if (keep_aside(&kept, &cause)) return;
    remove_condense_files();
    show_database_message("Cannot repair the damaged MORVANDA.DB: " + cause + ". Press any key...");
    end_program(1);
  };
  // A data file that does not begin with the calendar's header (garbage, a header cut or
  // overwritten) gets it written over its first bytes, the old file kept aside first; the
  // blocks behind it are then repaired as any others.
  if (header_damaged()) {
    keep_old_file();
    if (!write_calendar_header()) {
      show_database_message(
          "Cannot repair the damaged MORVANDA.DB: " + cause_of(ISAM_EIO, kDataFileName) +
          ". It is kept as " + kept + ". Press any key...");
      end_program(1);
    }
  }
  // A pair that its last close left clean, untouched since, is opened as it is. Any other is
  // checked whole first (the checker needs the pair closed; a missing data file only gives a
  // fault here and the open below reports it), and opened on the strength of that check.
  isamcheckresult check;
  ISAMDB* db = nullptr;
  if (isamclean(kDatabaseName) == 1) {
    db = isamopen(kDatabaseName);
  } else {
    check = isamcheck(kDatabaseName);
    db = isamopenchecked(kDatabaseName, check);
  }
  if (db == nullptr) return false;
  bool damaged = isamerrno != ISAM_ENONE || !check.ok() || !kept.empty();
  st.db = db;
  // The free-space entries of the blocks a save frees may wait until the close (db/isam/isam.h).
  isamdeferfree(db, 1);
  if (!damaged) {
    // A sound pair without the calendar's indexes (made by another program) gets them.
    add_missing_indexes(db);
    return true;
  }
  *repaired = true;
  const bool data_damaged = check.chain_break >= 0;
  isamclose(db);
  st.db = nullptr;
  // The chain of the data file breaks before its end: the records before the break are
  // copied, and the old file is kept first.
  if (data_damaged && kept.empty()) keep_old_file();
  // The copy leaves the old files when it fails (a damaged data file ends the program then:
  // nothing could be stored behind its break). A record it cannot key is left out and counted,
  // and the old file is kept for it.
  isamcopycount count;
  const bool copied = copy_to_condense_files(st, &count);
  if (copied && count.leftout > 0 && kept.empty()) keep_old_file();
  if (!copied || !replace_with_condense_files()) {
    int err = isamerrno;
    if (data_damaged) {
      show_database_message("Cannot repair the damaged MORVANDA.DB: " + cause_of(err, "NEWDB.DB") +
                            ". It is kept as " + kept + ". Press any key...");
      end_program(1);
    }
    // The index file cannot be rebuilt (no room for the copy, a directory in its place): the
    // calendar cannot work without its indexes.
    std::string cause = file_problem(kIndexFileName);
    if (cause.empty()) cause = file_problem("NEWDB.IDX");
    if (cause.empty()) cause = isamerrmsg(err);
    show_database_message("Cannot repair MORVANDA.IDX: " + cause + ". Press any key...");
    end_program(1);
  }
  db = isamopen(kDatabaseName);
  if (db == nullptr) return false;
  st.db = db;
  isamdeferfree(db, 1);
  add_missing_indexes(db);
  if (!kept.empty()) {
    auto counted = [](long n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string msg =
        "Damaged MORVANDA.DB repaired: " + counted(count.copied, "record kept", "records kept");
    if (count.leftout > 0)
      msg += ", " + counted(count.leftout, "damaged record left out", "damaged records left out");
    show_database_message(msg + ". Old file kept as " + kept + ". Press any key...");
  }
  return true;
}

}  // namespace

void create_database(ProgramState& st) {
  ISAMDB* db = isamcreate(kDatabaseName, 0, kFieldNames);
  if (db == nullptr) {
    // The message names the file and the cause where the files show one (a symbolic link, a
    // directory, no permission, no room).
    std::string msg = "Error Creating file.";
    for (const char* name : {kDataFileName, kIndexFileName}) {
      std::string p = file_problem(name);
      if (!p.empty()) {
        msg += std::string(" ") + name + ": " + p + ".";
        break;
      }
    }
    show_database_message(msg + " Press any key...");
    st.db = nullptr;
    return;
  }
  if (isamaddindex(db, kDateIndex, kDateKeys) != ISAM_OK) end_with_cause("Error Creating date index.", isamerrno);
  if (isamaddindex(db, kPhoneIndex, kPhoneKeys) != ISAM_OK)
    end_with_cause("Error Creating phone index.", isamerrno);
  isamclose(db);
  db = isamopen(kDatabaseName);
  st.db = db;
  if (db == nullptr) return;
  isamdeferfree(db, 1);
  add_default_holidays(db);
  isamflush(db);
}

OpenOutcome reopen_database(ProgramState& st) {
  bool repaired = false;
  if (!open_here(st, &repaired)) {
    st.db = nullptr;
    return OpenOutcome::none;
  }
  return repaired ? OpenOutcome::repaired : OpenOutcome::opened;
}

OpenOutcome open_database(ProgramState& st) {
  st.startup_directory = current_dos_directory();
  st.db = nullptr;
  bool repaired = false;
  if (open_here(st, &repaired)) return repaired ? OpenOutcome::repaired : OpenOutcome::opened;

  int err = isamerrno;
  if (err == ISAM_ENOFILE && st.search_path) {
    std::string dir = find_database_on_path();
    if (dir == ".") {
      // The file is here but would not open: never create over it.
      err = ISAM_EIO;
    } else if (!dir.empty()) {
      if (::chdir(dir.c_str()) == 0 && open_here(st, &repaired))
        return repaired ? OpenOutcome::repaired : OpenOutcome::found_on_path;
      err = isamerrno == ISAM_ENONE ? ISAM_ENOFILE : isamerrno;
      if (err == ISAM_ENOFILE) err = ISAM_EIO;
    }
  }
  if (err == ISAM_ENOFILE) {
    create_database(st);
    if (st.db != nullptr) return OpenOutcome::created;
    // Without a database nothing the user enters could be kept: the message has been shown.
    end_program(1);
  }
  end_for_open_error(err);
}

void end_for_open_error(int err) {
  std::string msg = "Cannot open ";
  msg += kDataFileName;
  msg += ": ";
  // The cause as the files show it; a data file that is a plain file but cannot be read as one
  // (garbage, an index file in its place) is damaged.
  std::string cause = file_problem(kDataFileName);
  if (cause.empty() && err == ISAM_EIO) cause = "the file is damaged (no data file header)";
  if (cause.empty()) cause = isamerrmsg(err);
  msg += cause;
  msg += ". Press any key...";
  show_database_message(msg);
  end_program(1);
}

// ---- Configuration record ------------------------------------------------------------------

void save_configuration(ProgramState& st) {
  ISAMDB* db = database(st);
  if (db == nullptr) return;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  if (idx == nullptr || !find_by_date(db, idx, "A", kConfigDate)) return;
  CalendarRecord rec{kConfigDate, kTimeText, short_note_blanks(), "A", st.config.stored()};
  if (update_current(db, idx, rec) != ISAM_OK || isamflush(db) != ISAM_OK)
    end_with_cause("Cannot store the configuration record.", isamerrno);
}

}  // namespace mv::cal
