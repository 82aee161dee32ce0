// The calendar's database: the database "morvanda" (files MORVANDA.DB and MORVANDA.IDX) of the
// record manager (db/isam/isam.h), the record kinds the calendar keeps in it, and the routines
// that open, find, create, check and repair it at start-up and write the configuration record.
//
// Every record has the five text fields "Date", "Time", "Short note", "Switch", "Note"; the
// Switch character tells the kinds apart:
//
//   SWITCH KIND              DATE        TIME      SHORT NOTE             NOTE
//   "N"    note of one day   "yyyymmdd"  "hhmmss"  77 blanks              lines of 74 characters
//   "A"    configuration     "PARAMETR"  "hhmmss"  77 blanks              the area (config_area.h)
//   "F"    fixed holiday     ""          ""        month, day bytes       month, day, 2 x 10 names
//   "V"    variable holiday  ""          ""        month, occ, wd bytes   month, occ, wd, 2 x 10
//   "P"    phone list entry  ""          ""        the name               name, address, phone
//
// Holiday bytes are raw binary values (1 January is 01h 01h; occurrence 1..4, or 5 for the last
// such weekday of the month; weekday 1..7 with 1 = Sunday). Index "date & time" is over "switch",
// "Date"; index "phone index" over "Switch", "Short note".
#pragma once

#include <string>
#include <string_view>

#include "calendar/program_end.h"
#include "calendar/program_state.h"
#include "db/isam/isam.h"

namespace mv::cal {

inline constexpr const char* kDatabaseName = "morvanda";
inline constexpr const char* kDataFileName = "MORVANDA.DB";
inline constexpr const char* kIndexFileName = "MORVANDA.IDX";
// The record of the last clean close beside the pair (db/isam/format.h).
inline constexpr const char* kCleanFileName = "MORVANDA.CLN";
inline constexpr const char* kDateIndex = "date & time";
inline constexpr const char* kPhoneIndex = "phone index";
// The key fields of the two indexes.
inline constexpr const char* kDateKeys[] = {"switch", "Date", nullptr};
inline constexpr const char* kPhoneKeys[] = {"Switch", "Short note", nullptr};
inline constexpr const char* kTimeText = "hhmmss";
inline constexpr const char* kConfigDate = "PARAMETR";
inline constexpr int kShortNoteBlanks = 77;
// Shown when another calendar holds the lock of the database's directory; the program ends.
inline constexpr const char* kDatabaseInUseMessage =
    "Another calendar is working on the database in this directory. Press any key...";

// The five field names, null-terminated, in field order.
extern const char* const kFieldNames[6];

// 77 blanks, the Short note of notes and of the configuration record.
const std::string& short_note_blanks();

// The database handle of the program state (null while the program runs without one).
inline ISAMDB* database(const ProgramState& st) { return static_cast<ISAMDB*>(st.db); }

// A record's five values.
struct CalendarRecord {
  std::string date;
  std::string time;
  std::string short_note;
  std::string sw;
  std::string note;
  bool operator==(const CalendarRecord&) const = default;
};

// The values every writer of a note uses: Date "yyyymmdd", Time "hhmmss", Short note 77 blanks,
// Switch "N", Note the text.
CalendarRecord note_record(std::string_view yyyymmdd, std::string_view text);

// Reads the record idx stands on into rec. Returns 1, or the record manager's result (-2, -3,
// -1) with rec unchanged.
int read_current(ISAMDB* db, ISAMIDX* idx, CalendarRecord& rec);
// Adds rec (idx null or the index to stand on the new record); the record manager's result.
int add_record(ISAMDB* db, ISAMIDX* idx, const CalendarRecord& rec);
// Rewrites the record idx stands on with rec; the record manager's result.
int update_current(ISAMDB* db, ISAMIDX* idx, const CalendarRecord& rec);

// Positions idx (index "date & time") on the record with Switch sw and Date date; true on an
// exact match (idx then stands on it).
bool find_by_date(ISAMDB* db, ISAMIDX* idx, std::string_view sw, std::string_view date);
// True when a note of that day exists (idx is index "date & time"; it is moved).
bool note_exists(ISAMDB* db, ISAMIDX* idx, std::string_view yyyymmdd);

// Reads a day's note text into text. False when there is none (or no database).
bool read_note(ISAMDB* db, std::string_view yyyymmdd, std::string& text);
// Stores a day's note: updates the existing record or adds a new one, then flushes. Returns 1
// or -1 (the record manager's error in isamerrno).
int write_note(ISAMDB* db, std::string_view yyyymmdd, std::string_view text);

// ---- Start-up ----------------------------------------------------------------------------
// Where the database was found and what had to be done to it.
enum class OpenOutcome {
  opened,       // opened as it was
  found_on_path,  // found along PATH; the current directory is now the one holding it
  created,      // created with both indexes and the six default holidays
  repaired,     // opened with a damaged or disagreeing index; rebuilt
  none,         // the program goes on without a database (st.db null)
};

// Opens the database "morvanda" into st.db, recording the start-up directory first:
//   1. a pair that its last close left clean and untouched (its clean-close record matches,
//      db/isam/isam.h) is opened as it is; any other closed pair is checked whole
//      (db/isam/check.h), then opened; a handle with an error
//      (index missing or damaged), or a pair the check found faults in (an index that
//      disagrees with the data file after a crash), is repaired once: condensed, then the
//      missing indexes created again. A data file whose chain of blocks breaks before its end
//      (cut short, a block written in part) is kept whole as MORVANDA.BAD (or .B01 ... .B99)
//      first, the records before the break are condensed into new files, and a message says
//      how many records were kept and where the old file is; when this cannot be done the
//      message says why and the program ends, the files left as they were;
//   2. not there, unless st.search_path is false: MORVANDA.DB is searched in the current
//      directory and along PATH; when found
//      the current directory becomes the directory that holds it, and it is opened there;
//   3. still none and the error is "File not found": the database is created.
// Creation failures show their message and wait for a key; a failed index creation ends the
// program with status 1.
OpenOutcome open_database(ProgramState& st);

// Opens "morvanda" in the current directory and repairs it as step 1 of open_database does,
// without the PATH search and the creation; after Condense. st.db is null when it failed.
OpenOutcome reopen_database(ProgramState& st);

// Creates "morvanda" in the current directory: five fields, index "date & time" over
// "switch", "Date", index "phone index" over "Switch", "Short note", closed and opened again,
// then the six default holidays (fixed first). st.db is the new handle, or null when the file
// could not be created (message shown).
void create_database(ProgramState& st);

// True when both indexes lead, in key order, to exactly the records of the data file, one key
// per record, on an open database. Start-up checks the closed pair with the record manager's
// checker (db/isam/check.h, the database tool's `check`) instead; this walk through the
// record manager's own operations serves the tests as a second opinion.
bool index_agrees(ISAMDB* db);

// The directory along PATH (or the current directory) that holds MORVANDA.DB, matched without
// regard to case; empty when none does. Host paths.
std::string find_database_on_path();

// ---- Configuration record ------------------------------------------------------------------
// Writes st.config back to the "PARAMETR" record (zero bytes stored as FFh). Does nothing when
// there is no such record or no database; a failed update ends the program with status 1.
void save_configuration(ProgramState& st);

// Shows "Cannot open MORVANDA.DB: <message of err>. Press any key..." and ends with status 1.
[[noreturn]] void end_for_open_error(int err);

// What is wrong with the file of that DOS name of the current directory, as a user would be told
// ("it is a directory, not a file", "no permission to read and write it", "no room left on the
// disk", a symbolic link, ...); empty when nothing is seen.
std::string file_problem(const std::string& dosname);

// The cause of a failed change of the database, for its message: "no room left on the disk"
// when the disk is full (the failing write said so, or the database's directory has no room
// left), else the record manager's message of err. Called right after the failure, while errno
// still tells what the write met.
std::string change_failure_cause(int err);

// Shows what (a sentence ending in a full stop) with the file and the cause of the failure
// where the files show one ("MORVANDA.IDX: it is a directory, not a file."), else the record
// manager's message of err, then "Press any key...", waits for a key and ends the program with
// status 1.
[[noreturn]] void end_with_cause(const std::string& what, int err);

// Shows msg in the window of the start-up errors (rows 10-15, columns 24-55, border type 1,
// colours 20h) and waits for a key.
void show_database_message(std::string_view msg);

}  // namespace mv::cal
