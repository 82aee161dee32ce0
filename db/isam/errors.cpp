// isamerrno, the message table and the handle checks.
#include <cstdio>

#include "db/isam/internal.h"

// Keeps the number of the last error, turns it into text and decides whether a handle may be used.
// A failing step passes its number to fail, which stores it and gives the failure result, so the
// step can return in one statement. The handle checks look a pointer up in the list it should
// belong to, and ChangeScope reads the stored number when an operation ends.
int isamerrno = 0;

namespace {

// The place in the table is the error number, so the order must match the ISAM_E constants: 0 is
// no error, 12 the possibly corrupted index file.
const char* const kMessages[] = {
    "No Isam error",
    "Invalid database handle",
    "Invalid index handle",
    "Database in use; cannot perform operation",
    "No current record",
    "Out of memory",
    "Operation not allowed for this index",
    "Error reading or writing file",
    "Unknown index name",
    "Error from cbt level",
    "File not found",
    "Key too long for current buffer size",
    "Isam index file possibly corrupted",
    "Too many indexes for one database",
    "No marked record",
    "Cannot rename data base",
    "Cannot construct name of file",
    "New index name duplicates existing index name",
    "Field name is not name of existing field",
    "Cannot copy database to itself",
    "Block size too big for buffer pool",
    "Cannot overwrite existing index file",
    "isaminit already called",
    "Record size out of range (1 to 32767 bytes)",
};

}  // namespace

const char* isamerrmsg(int errnum) {
  constexpr int count = static_cast<int>(sizeof kMessages / sizeof kMessages[0]);
  // With 24 messages, 0 to 23 are found in the table; -1 or 24 gets the fallback text.
  if (errnum < 0 || errnum >= count) return "Unknown isam error number";
  return kMessages[errnum];
}

void isamperror() {
  std::fputs(isamerrmsg(isamerrno), stdout);
  std::fputs("\n", stdout);
}

namespace isam {

int fail(int err) {
  isamerrno = err;
  return ISAM_FAIL;
}

int check_db(ISAMDB* db) {
  if (db == nullptr || !listfind(open_databases(), db)) return fail(ISAM_EBADDB);
  return 1;
}

// An operation must clear isamerrno when it starts, or an old error would cost the session its
// sound mark here.
ChangeScope::~ChangeScope() {
  const int e = isamerrno;
  if ((e == ISAM_ENOMEM || e == ISAM_EIO || e == ISAM_ECBT || e == ISAM_ECORRUPT) &&
      listfind(open_databases(), db_))
    db_->sound = false;
}

// The database is checked first because its index list is read next; an index of another database
// fails with ISAM_EBADIDX.
int check_idx(ISAMDB* db, ISAMIDX* idx) {
  if (check_db(db) < 0) return -1;
  if (idx == nullptr || !listfind(db->indexes, idx)) return fail(ISAM_EBADIDX);
  return 1;
}

}  // namespace isam
