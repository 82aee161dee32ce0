// The record manager: databases of named text fields in a data file (NAME.DB), with named
// indexes over lists of fields kept as keys of one B-tree in an index file (NAME.IDX). The file
// formats are in db/isam/format.h (included below); the B-tree layer is db/cbt/cbt.h.
//
// Conventions of every operation:
//   - Results: 1 done (or on a record), 2 / 3 exact / inexact match of isamfind, -1 failure
//     with isamerrno set, -2 nothing before (before the first record), -3 nothing after (after
//     the last record). Running off an index is no failure: -2 or -3 and no error. Operations
//     that return a handle or a list return null on failure.
//   - Every operation sets isamerrno to 0 first. An operation on a database handle first checks
//     that it is open (ISAM_EBADDB), then that an index handle belongs to it (ISAM_EBADIDX);
//     those checks come before anything else and change nothing. A closed handle is refused
//     (never dereferenced), as long as its memory has not been given to a new handle.
//   - Index states: 1 on a record, -2 before the first record (after opening), -3 after the
//     last record. Read, update and delete need state 1.
//   - Records and key values travel as arrays of pointers to NUL-terminated strings, one per
//     field in field order (key values: one per key field in key order).
//   - Operations that work through every index (add, update, delete, index build) go on after a
//     failing index and report -1 at the end; what was done stays done (no transactions). The
//     indexes may then disagree with the data file until the database is copied.
//   - All file I/O goes through mv::file_system() (platform/file.h).
//   - One thread; not re-entrant.
//
// Limits: a record holds at most 32767 content bytes (the sum of field length + 1); a longer one
// is refused with ISAM_ERECORD. A key is at most the pool's buffer size long (ISAM_EKEYLEN),
// and the B-tree layer refuses keys over buffer size - 28 (ISAM_ECBT).
#pragma once

#include <cstdint>

#include "db/isam/format.h"

// ---- Handles -------------------------------------------------------------------------------
// An open database and one of its indexes. Opaque; owned by the record manager. A database
// handle lives from isamcreate / isamopen to isamclose (or isamexit); index handles come only
// from isamgetindex, are never freed by the caller and die with their database.
struct ISAMDB;
struct ISAMIDX;

// ---- Result codes --------------------------------------------------------------------------
enum : int {
  ISAM_OK = 1,
  ISAM_EXACT = 2,
  ISAM_INEXACT = 3,
  ISAM_FAIL = -1,
  ISAM_BEFORE_FIRST = -2,
  ISAM_AFTER_LAST = -3,
};

// ---- isamerrno: the error number of the last operation -------------------------------------
extern int isamerrno;
enum : int {
  ISAM_ENONE = 0,        // "No Isam error"
  ISAM_EBADDB = 1,       // "Invalid database handle"
  ISAM_EBADIDX = 2,      // "Invalid index handle"
  ISAM_EINUSE = 3,       // "Database in use; cannot perform operation"
  ISAM_ENOCUR = 4,       // "No current record"
  ISAM_ENOMEM = 5,       // "Out of memory"
  ISAM_ENOTALLOWED = 6,  // "Operation not allowed for this index"
  ISAM_EIO = 7,          // "Error reading or writing file"
  ISAM_ENOINDEX = 8,     // "Unknown index name"
  ISAM_ECBT = 9,         // "Error from cbt level"
  ISAM_ENOFILE = 10,     // "File not found"
  ISAM_EKEYLEN = 11,     // "Key too long for current buffer size"
  ISAM_ECORRUPT = 12,    // "Isam index file possibly corrupted"
  ISAM_ETOOMANY = 13,    // "Too many indexes for one database"
  ISAM_ENOMARK = 14,     // "No marked record" (reserved)
  ISAM_ERENAME = 15,     // "Cannot rename data base" (reserved)
  ISAM_ENAME = 16,       // "Cannot construct name of file"
  ISAM_EDUPNAME = 17,    // "New index name duplicates existing index name"
  ISAM_EFIELD = 18,      // "Field name is not name of existing field"
  ISAM_ESELF = 19,       // "Cannot copy database to itself"
  ISAM_EBLOCKSIZE = 20,  // "Block size too big for buffer pool"
  ISAM_EOVERWRITE = 21,  // "Cannot overwrite existing index file" (reserved)
  ISAM_EINIT = 22,       // "isaminit already called"
  ISAM_ERECORD = 23,     // "Record size out of range" (0 fields, or over 32767 bytes)
};

// The message of an error number; never null. Numbers outside the table give "Unknown isam
// error number".
const char* isamerrmsg(int errnum);
// Writes the message of isamerrno and "\n" to the standard output.
void isamperror();

// ---- Initialisation and shutdown -----------------------------------------------------------
// Initialises the B-tree layer with count buffers of size bytes (cbtinit) and registers
// isamexit to run at program exit. -1: 22 already initialised, 9 the B-tree layer failed.
// isamcreate and isamopen call isaminit(5, 512) when the record manager is not initialised.
int isaminit(int count, int size);
// Closes every open database, then shuts the B-tree layer down. isamerrno ends as 9 when the
// shutdown failed, else as the first error of the closes, else 0; -1 when it is not 0.
int isamexit();

// ---- Databases -----------------------------------------------------------------------------
// A name is a DOS name ("morvanda", "NEWDB", "c:\work\notes.txt"); the data file is its
// canonical path with ".DB", the index file with ".IDX" (platform/dos_path.h maps them onto the
// host). Two names with one canonical data path name the same database.

// Creates NAME.DB with the field names (null-terminated list, at least one name) and NAME.IDX
// with the block size (0 -> 512, below 37 -> 37; existing files are emptied), then opens it.
// null: 3 open already, 16 bad name, 7 data file, 20 block size above the pool's buffer size,
// 9 index file, 5 memory, 23 field names too long for the header. A failed create removes
// the files it made.
ISAMDB* isamcreate(const char* name, int blocksize, const char* const* fieldnames);
// Opens a database. null: 3 open already, 16 bad name, 10 the data file cannot be opened,
// 7 its header cannot be read, 5 memory. When the index file is missing or damaged the handle
// is still returned, with only the Physical Index and isamerrno left at 12 (or 9 or 5 when the
// directory could not be read): callers test isamerrno after a successful open. In that state
// records can be read and appended; deleting and enlarging records fail. The index file's tree
// is verified when it is opened (one pass over the file): a damaged tree counts as a damaged
// index file (12), so no operation runs on it. The data file's chain of length words is read
// too: when it breaks before the end of the file (a block running past the end, a zero length
// word) the handle comes back with isamerrno 7 and the index side open; the file-order scan
// (and so a copy) then ends at the break, and no record is appended behind it (7).
// A pair that its clean-close record (NAME.CLN, format.h) names as it is now is taken as sound
// without either pass: the tree is not verified and the chain is not read (nodes are still
// checked when they are read from the disk). A session that began from a pair known sound (its
// record matched; isamopenchecked, check.h, after a clean check; a copy's new database) leaves
// such a record at its close when every write went down and the chain is whole; its first write
// removes the record first (a write fails with 7 when it cannot be removed).
ISAMDB* isamopen(const char* name);
// Opens the database of the host files DIR/NAME.DB and DIR/NAME.IDX, for a program that is
// given a host directory and must not change its working directory (the command line). dir
// is a host directory, name a base name without a slash; each file name is matched in dir
// without regard to case (an exact match first). The host path of the data file stands for
// the canonical path (a second open of the same files is refused with 3).
//   ISAM_READWRITE: as isamopen.
//   ISAM_READONLY: both files are opened for reading alone, and nothing is read but what is
//     asked: the data file's chain is not walked and the index tree is not verified at open;
//     each node is still checked as it is read (a damaged one fails the operation with 9),
//     and a position outside the data file fails with 7. isamadd, isamupdate, isamdelete and
//     isamaddindex are refused with 6 and change nothing; isamflush and isamclose write
//     nothing. A damaged or missing index file gives the handle with the Physical Index
//     alone and isamerrno 12, as isamopen does.
// null: 16 bad directory, name or mode, and as isamopen.
enum : int { ISAM_READWRITE = 0, ISAM_READONLY = 1 };
ISAMDB* isamopenat(const char* dir, const char* name, int mode);
// Writes the index file back, closes every handle and both files and frees the database, even
// when a step fails. -1: 1, 9 index side, 7 data file.
int isamclose(ISAMDB* db);
// 1 when NAME is not open and its clean-close record is there and names both files as they
// are: isamopen would take the pair as sound without reading it whole. Else 0.
int isamclean(const char* name);
// Writes the index file's modified blocks and header (cbtflush), also for a database without
// user indexes (its free-space entries live there too). Data file writes are never delayed.
// -1: 1, 9.
int isamflush(ISAMDB* db);
// With on 1, the flushes of db may leave the free-space entries of blocks that became free (or
// grew) in memory: an entry that names a block no longer free, or of another size, still leaves
// the tree at every flush, so that the tree never names a block that is not free, but new ones
// wait until isamclose, or until a flush finds many waiting. After an end without isamclose the
// next open that reads the data file's chain (any open of a pair whose clean-close record does
// not name it) takes the blocks the tree does not name from there, so that nothing is lost and
// every allocation is the one it would have been. 0 (the default) writes every entry at every
// flush. 1, or -1 (1).
int isamdeferfree(ISAMDB* db, int on);
// Copies the live records of database src into a new database dst (emptied when it exists)
// with the same fields and index definitions, in the order of the index named (null: file
// order), with blocksize (0: the source's). The source must be closed; it is never changed;
// both are closed on return. The copy holds no free space. -1: 16, 19 same database, 3 open,
// 8 unknown index, 5, 7, 9, or the error of opening or creating. A failed copy may leave a
// partly written destination.
int isamcopy(const char* src, const char* dst, const char* indexname, int blocksize);
// What isamsalvage copied and left out.
struct isamcopycount {
  long copied = 0;   // records copied
  long leftout = 0;  // records the destination could not take
};
// An index definition: a name and its key field names (null-terminated).
struct isamindexdef {
  const char* name;
  const char* const* keyfields;
};
// As isamcopy in file order, for a damaged source: a record the destination cannot take (over
// 32767 content bytes, or a key too long for the key buffer or the B-tree layer) is left out
// and counted in *count instead of ending the copy, and an index definition of the source that
// cannot be made again (a name twice, too many) is left out too. wanted (null, or ended by an
// entry with a null name) lists indexes the destination gets when the source has none of that
// name (its index file is lost), made before the records are copied so that every record
// copied has its keys in them; one that cannot be made fails the copy. count may be null.
// Errors as isamcopy.
int isamsalvage(const char* src, const char* dst, int blocksize, const isamindexdef* wanted,
                isamcopycount* count);

// ---- Indexes -------------------------------------------------------------------------------
// Creates an index over the key fields (null-terminated list, may be empty; names matched
// case-insensitively) and builds it from the records; the new index then stands on its first
// record (or -3 when the database is empty). -1: 1, 17 the name exists (case-insensitively,
// "Physical Index" included), 18 unknown field, 11, 13 no index number free (1..95), 9, 5,
// 12 no index file; or the B-tree layer's result when the directory entry cannot be inserted.
int isamaddindex(ISAMDB* db, const char* name, const char* const* keyfields);
// The index of that name (case-insensitive); "Physical Index" always exists. null: 1, 8 no
// such index, 12 the index file is not open.
ISAMIDX* isamgetindex(ISAMDB* db, const char* name);
// The names of the database's indexes (newest first), null-terminated; null: 1, 5. The list
// lives in record-manager storage reused by the next call.
const char* const* isamindexnames(ISAMDB* db);
// The key field names of an index as the database spells them (the Physical Index: all
// fields), null-terminated; null: 1, 2, 5. Storage reused by the next call.
const char* const* isamindexfields(ISAMDB* db, ISAMIDX* idx);
// The number of fields, or -1 (1).
int isamfieldcount(ISAMDB* db);
// The field names, null-terminated; null (1). Valid while the database is open.
const char* const* isamfieldnames(ISAMDB* db);

// ---- Positioning ---------------------------------------------------------------------------
// isamfind, isamlast, isamprev, isammark and isamtomark are refused on the Physical Index (6).
// B-tree failures give 9.

// Finds the first record (lowest position among equal keys) whose key is not below the key
// values (one per key field, all given; compared case-insensitively): 2 equal key (state 1),
// 3 no exact match (state 1 on the next greater key of this index, or -2 / -3), -1 (11, 9).
int isamfind(ISAMDB* db, ISAMIDX* idx, const char* const* keyvalues);
// To the first record: 1, or -3 when the index has none. The Physical Index scans the data
// file in file order.
int isamfirst(ISAMDB* db, ISAMIDX* idx);
// To the last record: 1, or -2 when the index has none.
int isamlast(ISAMDB* db, ISAMIDX* idx);
// Next record: from -2 as isamfirst; from -3 stays -3; 1 or -3.
int isamnext(ISAMDB* db, ISAMIDX* idx);
// Previous record: from -2 stays -2; from -3 as isamlast; 1 or -2.
int isamprev(ISAMDB* db, ISAMIDX* idx);
// Remembers the current position (one mark per index); state becomes 1. 1 or -1.
int isammark(ISAMDB* db, ISAMIDX* idx);
// Back to the mark: 1 (state 1), -2 / -3 when the mark was before the first / after the last
// entry (state unchanged), -1 (9 no mark or B-tree failure).
int isamtomark(ISAMDB* db, ISAMIDX* idx);

// ---- Reading -------------------------------------------------------------------------------
// Reads the current record into buf (at most bufsize - 1 bytes, then a NUL) and points
// fields[i] at field i inside buf; fields that did not fit are null, a last field cut short
// ends at that NUL, fields[field count] is null (fields needs field count + 1 entries). A
// state other than 1 is returned as it is and nothing is read; a user index whose handle was
// carried onto the keys of another index (its entry was replaced or removed) is after its
// last record (-3). -1: 4 (Physical Index without a current record), 7, 9, 12 (the key names
// no record).
int isamread(ISAMDB* db, ISAMIDX* idx, char** fields, char* buf, int bufsize);
// The current record's length word (*len; 0 on failure); isamread needs a buffer of *len + 1
// bytes for the whole record. Results as isamread.
int isamreclen(ISAMDB* db, ISAMIDX* idx, int* len);

// ---- Changing ------------------------------------------------------------------------------
// Stores a record (one value per field; a null value counts as empty) and inserts its key into
// every user index. With an index given (null: none), that index then stands on the new
// record; the others keep their states. Keys too long for the key buffer (11) or the B-tree
// layer (9) are refused before anything is written. The data file is written first, the index
// file after it holds the record; a failure on the way (a full disk) takes the change back: an
// append is cut off, bytes written over a free block are written back, and the keys inserted
// are removed, so the same add may simply be tried again. -1: 23 too long, 7, 9, 11, 5.
int isamadd(ISAMDB* db, ISAMIDX* idx, const char* const* fields);
// Rewrites the current record of idx (in place when it fits, else anew) and replaces its key in
// every index; the Physical Index then stands on it. An index that stood on a changed entry
// stands on the entry that followed it. A state other than 1 is returned as it is. In place,
// the contents are written before a changed length word; anew, the new copy is written, the
// keys moved to it and only then the old block freed. A failure before the old block is freed
// takes the update back (the old record stays, whole); one while freeing it leaves the record
// at its new place. -1: 23, 4, 7, 9, 11, 5.
int isamupdate(ISAMDB* db, ISAMIDX* idx, const char* const* fields);
// Deletes the current record of idx: its block becomes free space and its keys leave every
// index. Every user index then takes its state from its B-tree handle (one that stood on the
// record stands on the following one, or -3); the Physical Index moves one record on. -1: 4 no
// current record, 7, 9 (also when the index file is not open).
int isamdelete(ISAMDB* db, ISAMIDX* idx);
