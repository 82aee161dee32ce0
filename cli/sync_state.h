// What a sync pass remembers of the last one (sync_pass.h): MORVANDA.SYN beside the database,
// never inside a vdir. One section per vdir that was synced (the calendar's .ics vdir and the
// phone list's .vcf vdir), each naming the vdir's absolute path.
//
// Per section, for every item the last pass left in step:
//   own      an item the calendar writes (a note, a holiday, a phone entry), by its UID: the
//            hash of what the database gave it and the file it was in then;
//   foreign  any other file of the vdir, by its file name: the file then, and what it gave
//            the calendar (its pieces): a block of note lines on a day, a holiday, a phone
//            entry.
// A file is known by its size, modification time (ns) and inode, and by the hash of its
// bytes, which decides when the first three differ.
//
// The file is text, one record to a line, fields between single blanks; every text field is
// escaped (a blank, '%', the bytes 00h-1Fh and 7Fh as %XX; an empty text as a lone "%"):
//
//   morvanda-sync 1
//   vdir calendar|contacts PATH
//   own UID DB-HASH FILE-HASH SIZE MTIME-NS INODE [KEY]
//   foreign NAME FILE-HASH SIZE MTIME-NS INODE PIECES
//   block YYYYMMDD LINES              followed by LINES lines "line TEXT"
//   fixed MONTH DAY FIRST SECOND
//   variable MONTH OCCURRENCE WEEKDAY FIRST SECOND
//   phone NAME ADDRESS1 ADDRESS2 ADDRESS3 NUMBER
//   end
//
// Hashes are 16 hex digits; texts are as the database keeps them (code page 437). The last
// line "end" tells a whole file from a cut one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv::cli {

inline constexpr const char* kSyncStateName = "MORVANDA.SYN";

// 64-bit FNV-1a of bytes: stable from machine to machine and run to run.
std::uint64_t content_hash(std::string_view bytes);

struct FileStamp {
  std::uint64_t hash = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
  // The same file as before without reading it: size, time and inode agree.
  bool same_stat(const FileStamp& o) const {
    return size == o.size && mtime_ns == o.mtime_ns && inode == o.inode;
  }
  bool operator==(const FileStamp&) const = default;
};

struct OwnEntry {
  std::uint64_t db_hash = 0;
  FileStamp file;
  std::string key{};  // a phone entry's name (what a changed entry is known again by)
  bool operator==(const OwnEntry&) const = default;
};

struct ForeignPiece {
  enum class Kind { block, fixed, variable, phone };
  Kind kind = Kind::block;
  std::string date;                // block: yyyymmdd
  std::vector<std::string> lines;  // block: the note lines; fixed, variable: the two name
                                   // lines; phone: name, three address lines, number
  int month = 0, a = 0, b = 0;     // fixed: day in a; variable: occurrence (0..4) in a,
                                   // weekday (0..6) in b
  bool operator==(const ForeignPiece&) const = default;
};

struct ForeignEntry {
  FileStamp file;
  std::vector<ForeignPiece> pieces;
  bool operator==(const ForeignEntry&) const = default;
};

struct VdirState {
  std::string path;                             // absolute; empty: no pass yet
  std::map<std::string, OwnEntry> own;          // by UID
  std::map<std::string, ForeignEntry> foreign;  // by file name
  bool operator==(const VdirState&) const = default;
};

struct SyncState {
  VdirState calendar, contacts;
  bool operator==(const SyncState&) const = default;
};

// The text of a state, and a state from its text. parse_state: false with *error (naming the
// line) when the text is not a whole state file.
std::string state_text(const SyncState& s);
bool parse_state(std::string_view text, SyncState* out, std::string* error);

// The state of the database directory dir: empty (no pass yet) when there is no MORVANDA.SYN.
// A CommandError (status 2, naming the file) when it cannot be read or is no state file.
SyncState load_state(const std::string& dir);

// Writes the state to dir's MORVANDA.SYN through a temporary file that is synced and renamed
// over it. A CommandError (status 2, naming the file) when it cannot be written; the old file
// then stays.
void save_state(const std::string& dir, const SyncState& s);

}  // namespace mv::cli
