// Condense: rebuilds the database "morvanda" without its free space. The records are copied in
// file order into a new database "NEWDB" (NEWDB.DB, NEWDB.IDX) with the same fields and
// indexes; when the copy succeeds the old files are deleted and the new ones take their names.
// A failed copy leaves MORVANDA.DB and MORVANDA.IDX as they were (a partly written NEWDB is
// removed).
#pragma once

#include <string>

#include "calendar/program_state.h"
#include "db/isam/isam.h"

namespace mv::cal {

inline constexpr const char* kCondenseName = "NEWDB";

// Closes st.db (null afterwards), copies and replaces the files. Returns true when the copy
// succeeded and the new files took the old names; false leaves the old files, with isamerrno
// and errno as the failing copy left them.
bool condense_files(ProgramState& st);

// The two halves of condense_files. copy_to_condense_files closes st.db and copies "morvanda"
// into NEWDB; with salvage, as the repair copies (isamsalvage with the calendar's two indexes
// wanted: a record that cannot be keyed is left out and counted there). False (isamerrno and
// errno kept) leaves no NEWDB files.
// replace_with_condense_files then gives them the old names; false removes them (errno kept).
bool copy_to_condense_files(ProgramState& st, isamcopycount* salvage);
bool replace_with_condense_files();
// Removes NEWDB.DB, NEWDB.IDX and NEWDB.CLN where they exist.
void remove_condense_files();

// The cause of a failed condense_files for its message: the host's error number of the failing
// call (host_err: a full disk, no permission), else what the files show (file_problem), else
// the record manager's message of err.
std::string condense_failure_cause(int host_err, int err);

// The command (c, C, Alt+C, menu "Condense"): busy notice, condense_files, the database opened
// again with its repair (calendar_db.h), header refresh. When it cannot be opened again the
// message is shown and the program ends with status 1. A copy that failed is said in the
// database message window: "The database could not be condensed: <cause>. Nothing was
// changed. Press any key...".
void condense();

}  // namespace mv::cal
