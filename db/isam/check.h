// The database checker: verifies a closed database pair without changing it, and says what is
// wrong. The database tool (`mvdb check`) and the tests use it.
//
// What it checks:
//   - the data file's header and its block chain from the first block position to the end
//     (no zero length word, no block past the end of the file, every record with all its
//     fields and at most two spare bytes);
//   - the index file's header block, whose bytes past its fields are zero, and its tree, by
//     the B-tree verifier (cbtverify) with the record manager's key order;
//   - the directory: the Physical Index present with its entry exactly as it is made (00h,
//     its name, NUL, number 0), index numbers 0..95 used once, key fields that are fields of
//     the database;
//   - one key per record in every user index, built from that record's fields, and no key that
//     names no record;
//   - the free-space entries against the free blocks of the chain: each entry names a free
//     block of that size, and a free block has both its entries or none (a block without them,
//     counted in unlisted, is no fault: its entries may have waited in memory when a session
//     ended without a close, and the next open that reads the chain takes it from there).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/isam/isam.h"
#include "platform/file.h"

// What a file looked like, from its stamp and the digests of its two ends (format.h, the
// clean-close record's file mark).
struct isamfilemark {
  mv::FileStamp stamp;
  std::uint64_t head = 0;  // digest of the first min(size, 4096) bytes
  std::uint64_t tail = 0;  // digest of the last min(size, 4096) bytes
  bool operator==(const isamfilemark&) const = default;
};
struct isampairmarks {
  isamfilemark data, index;
  bool operator==(const isampairmarks&) const = default;
};

struct isamcheckresult {
  std::vector<std::string> faults;  // one message per fault; empty when the pair is sound
  std::int64_t records = 0;
  std::int64_t freeblocks = 0;
  std::int64_t freebytes = 0;   // content bytes of the free blocks
  std::int64_t unlisted = 0;    // free blocks without either entry (found from the chain)
  std::int64_t sparebytes = 0;  // spare bytes behind the last field of records
  std::int64_t indexes = 0;     // user indexes in the directory
  std::int64_t keys = 0;        // record keys in the tree
  std::int64_t datasize = 0;    // bytes of the data file
  // Where the data file's chain of blocks breaks (a zero length word, a block or length word
  // running past the end), -1 when it reaches the end; records counts the records before it.
  std::int64_t chain_break = -1;
  // False when the pair could not be checked at all: a bad name, a database that is open, a
  // data file that cannot be opened; faults then holds the one reason.
  bool opened = true;
  // For isamopenchecked: both files' marks, the same when the check began and when it ended
  // (seen false when they differed or could not be read), and the free blocks of the data
  // file's chain, (position, content length) by position.
  bool seen = false;
  isampairmarks marks;
  std::vector<std::pair<std::int32_t, int>> free_blocks;
  bool ok() const { return faults.empty(); }
};

// Checks the database NAME (a DOS name, as for isamopen); messages name the files by their
// host paths. The database must not be open (a
// fault says so). Initialises the record manager when needed. Never writes to the data file;
// the index file is opened through the B-tree layer and closed unchanged.
isamcheckresult isamcheck(const char* name);

// Opens NAME after the caller checked it with isamcheck: when check found no fault and neither
// file has changed since it was made (their marks), the pair is taken as sound without being
// read whole again (no tree verification, no walk of the chain: the check's free blocks stand
// for it), and isamclose leaves a clean-close record when every write of the session went
// down. Otherwise it is isamopen. Results as isamopen.
ISAMDB* isamopenchecked(const char* name, const isamcheckresult& check);
