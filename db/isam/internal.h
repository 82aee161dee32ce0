// The record manager's own structures and internal operations, shared by its source files and
// by the database tool (tools/). Callers of the record manager use isam.h only.
//
// Invariants kept by every operation:
//   - A database handle is in the list of open databases from its open to its close; its index
//     handles are in its list of indexes, the Physical Index (number 0, no B-tree handle)
//     always among them.
//   - The index side is open (dir, freesp and every user index's bt non-null) or closed (all
//     null, index path empty, the Physical Index alone).
//   - Every B-tree handle on an index file uses isam::keycmp, so all of them order the entries
//     alike.
//   - data_end is the data file's length, or -1 when it must be asked from the file again
//     (after a failed write).
//   - chain_end is where the chain of blocks read at open stops being whole: the data file's
//     length when it is whole. Records are appended only while chain_end equals the length, so
//     nothing is ever written behind a break; -1 after an append that could not be cut back.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/cbt/cbt.h"
#include "db/isam/check.h"
#include "db/isam/data_cache.h"
#include "db/isam/isam.h"
#include "platform/file.h"

struct ISAMIDX {
  std::unique_ptr<ISAMIDX> next;
  int number = 0;
  std::string name;
  cbthandle* bt = nullptr;  // closed with cbtclose; null for the Physical Index
  ISAMDB* db = nullptr;
  std::vector<int> keyfields;  // field numbers in key order
  int state = ISAM_BEFORE_FIRST;
  std::int32_t position = 0;  // Physical Index only: the current record, 0 = none
};

// A free-space entry as the view and its log of pending changes hold it (data_file.cpp,
// free_space.cpp). Ordered as the tree orders the entries: position entries (FEh) before size
// entries (FFh), then by the number in the key (non-negative), then by the data value.
struct FreeEntry {
  unsigned char kind = 0;  // FEh position entry: number a position, data its content length;
                           // FFh size entry: number a content length, data its position
  std::int32_t number = 0;
  std::int32_t data = 0;
  auto operator<=>(const FreeEntry&) const = default;
};
// Spreads the three fields over the bits of a hash (multiply-shift).
struct FreeEntryHash {
  std::size_t operator()(const FreeEntry& e) const {
    std::uint64_t k = (std::uint64_t(std::uint32_t(e.number)) << 32 | std::uint32_t(e.data)) ^ e.kind;
    k *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(k ^ (k >> 29));
  }
};

struct ISAMDB {
  std::unique_ptr<ISAMDB> next;
  bool readonly = false;  // opened by isamopenat for reading: every change is refused (6)
  std::string datapath;  // canonical DOS path of the data file
  std::string datahost;  // its host path
  std::string cleanhost;  // the host path of its clean-close record (format.h)
  // The session began from a pair known sound (its clean-close record matched, a full check
  // passed, or the engine made it as a copy): isamclose leaves a record when every write went
  // down. Cleared by a failure that may leave the pair other than the writes made it.
  bool sound = false;
  bool record_matched = false;  // the record matched at open (it stays valid until a write)
  bool record_removed = false;  // the record has gone, before this session's first write
  bool defer_free = false;      // isamdeferfree: new free-space entries may wait past a flush
  std::unique_ptr<isam::DataCache> data;  // writes held back until a flush (data_cache.h)
  int fieldcount = 0;
  std::vector<std::string> fieldnames;
  std::vector<const char*> fieldptrs;  // into fieldnames, null-terminated
  std::vector<unsigned char> nameblock;
  std::int32_t firstblock = 0;
  std::int64_t data_end = -1;
  std::int64_t chain_end = -1;
  // The length word last read (its position, 0 = none); every write to the data file forgets
  // it. Saves the repeated reads of one length word by length, read and next in file order.
  std::int32_t cached_pos = 0;
  int cached_length = 0;
  // The bytes after that length word that were read with it (by read_length_ahead; they may
  // be fewer than the record holds), valid while cached_pos is.
  std::vector<unsigned char> cached_bytes;
  std::string indexpath;  // canonical DOS path of the index file; empty while not open
  std::string indexhost;
  int blocksize = 0;  // of the index file, while it is open
  cbthandle* dir = nullptr;
  cbthandle* freesp = nullptr;
  // The free-space entries, read from the tree when first needed. While the view is used it is
  // the authority: allocation and release change it alone and note each change in the log, and
  // the tree is brought in step with it (sync_free_space) only when the index file must show
  // the entries, at isamflush and isamclose. The log holds each entry the two differ in: adds
  // those only the view has (to be inserted), drops those only the tree has (to be deleted).
  // state 0: not read yet; 1: used; -1: not used (an entry of the wrong length), the tree itself
  // is asked and changed each time.
  struct FreeView {
    int state = 0;
    std::map<std::int32_t, int> positions;         // FEh entries: position -> content length
    std::set<std::pair<int, std::int32_t>> sizes;  // FFh entries: (content length, position)
    struct Log {
      std::unordered_set<FreeEntry, FreeEntryHash> adds, drops;  // changes not yet in the tree
      bool empty() const { return adds.empty() && drops.empty(); }
      void clear() {
        adds.clear();
        drops.clear();
      }
      // A change of the view: one that undoes a change still in the log cancels it.
      void note(const FreeEntry& e, bool add) {
        if ((add ? drops : adds).erase(e) == 0) (add ? adds : drops).insert(e);
      }
      // The tree has been brought in step for e.
      void done(const FreeEntry& e) {
        adds.erase(e);
        drops.erase(e);
      }
    } log;
    // The free blocks of the chain as walk_chain read them at open, by position, until the
    // view is read: an entry that names no such block is stale (an index file left behind
    // by a crash) and is dropped.
    bool chain_read = false;
    std::vector<std::pair<std::int32_t, int>> chain;
  } freeview;
  int indexcount = 0;
  std::unique_ptr<ISAMIDX> indexes;  // newest first
};

namespace isam {

// ---- Global state (errors.cpp, database.cpp) -----------------------------------------------
std::unique_ptr<ISAMDB>& open_databases();
// The shared key buffer, sized by the pool's buffer size.
std::vector<unsigned char>& key_buffer();

int fail(int err);  // sets isamerrno, returns -1

// Handle checks: 1 when valid, else -1 with 1 or 2.
int check_db(ISAMDB* db);
int check_idx(ISAMDB* db, ISAMIDX* idx);

// Held by each operation that changes a database (after its handle checks): when the operation
// ends with isamerrno 5, 7, 9 or 12, a failure that may leave the files other than a whole
// change leaves them, the session no longer counts as sound (its close leaves no clean-close
// record, and the next start checks the pair).
class ChangeScope {
 public:
  explicit ChangeScope(ISAMDB* db) : db_(db) {}
  ~ChangeScope();
  ChangeScope(const ChangeScope&) = delete;
  ChangeScope& operator=(const ChangeScope&) = delete;

 private:
  ISAMDB* db_;
};

// ---- Keys (keys.cpp) -----------------------------------------------------------------------
int keycmp(const unsigned char* a, int alen, const unsigned char* b, int blen);
char fold(char c);
bool same_name(const char* a, const char* b);  // case-insensitive ASCII
// Record key of idx from the record's fields into out (a null value counts as empty, as the
// writers store it); -1 (11) when longer than limit.
int build_record_key(const ISAMIDX* idx, const char* const* fields, std::vector<unsigned char>& out,
                     std::size_t limit);
// Search key from one value per key field; -1 when too long.
int build_search_key(const ISAMIDX* idx, const char* const* values, std::vector<unsigned char>& out,
                     std::size_t limit);
// Directory key: 00h, name, NUL, each field name with NUL; -1 (11) when too long.
int build_directory_key(const char* name, const char* const* fields, std::vector<unsigned char>& out,
                        std::size_t limit);
void free_position_key(std::int32_t pos, unsigned char out[5]);
void free_size_key(int size, unsigned char out[3]);

// ---- Names (names.cpp) ---------------------------------------------------------------------
// The canonical DOS path of a database name with extension ext (".DB", ".IDX"); false (16).
bool build_path(const std::string& name, const char* ext, std::string* path);
// Canonical path and host path of both files; false with isamerrno 16.
bool database_paths(const char* name, std::string* data, std::string* datahost, std::string* index,
                    std::string* indexhost);
ISAMDB* find_open(const std::string& datapath);
// Closes again the B-tree handles whose close failed (database.cpp), so that a later open of
// their file reads it from the disk rather than sharing their stale open-file record.
void retry_unclosed();

// ---- Data file (data_file.cpp) -------------------------------------------------------------
struct RecordArea {
  std::vector<char> bytes;        // contents + NUL
  std::vector<const char*> fields;  // fieldcount + 1 entries
  int length = 0;                 // the length word
};

int read_length(ISAMDB* db, std::int32_t pos, int* length);
// As read_length, for a record about to be read: the bytes behind the length word, up to the
// end of their page, come in the same read and are kept for read_contents, and a random read
// that misses the data cache keeps no page.
int read_length_ahead(ISAMDB* db, std::int32_t pos, int* length);
int read_contents(ISAMDB* db, std::int32_t pos, int count, char* buf);
void split_contents(char* buf, int count, const char** ptrs, int fieldcount);
// Content length of a record image (sum of length + 1), null values counting as empty.
std::int64_t content_length(ISAMDB* db, const char* const* fields);
int release(ISAMDB* db, std::int32_t pos, int size);
int load_record(ISAMDB* db, std::int32_t pos, RecordArea& area);

// One change of the data file by an add or an update, kept until the indexes agree with it so
// that it can be taken back. The data file is written before any index entry changes:
//   place_block   chooses where a new block goes (the largest free block, or the end);
//   write_placed  writes it there, write_over rewrites a record in its own block;
//   take_back     puts the data file back as it was before the write (an append is cut off,
//                 bytes written over are written back, the length word first);
//   settle        then brings the free-space entries (the view) in step with a block placed in
//                 a free block (taken whole or split); unsettle undoes that.
// A write that fails has already been taken back when it returns -1 (error 7).
struct DataChange {
  std::int32_t pos = 0;        // the record's block
  int length = 0;              // its length word
  int free_size = 0;           // the free block the new block was placed in (0: none)
  std::int64_t old_end = -1;   // appended: the file's length before (-1: not appended)
  std::int32_t tail = 0;       // a shrunk record's free tail, and its content length
  int tail_size = 0;
  int settled = 0;             // free-space entry steps done by settle (undone by unsettle)
  int undo_length = 0;         // the length word to write back at pos (0: it did not change)
  std::vector<unsigned char> undo_bytes;  // the contents to write back at pos + 2
};
// The position chosen for needed content bytes (0 on failure, -1 set).
std::int32_t place_block(ISAMDB* db, int needed, DataChange* c);
int write_placed(ISAMDB* db, DataChange& c, const char* const* fields);
int write_over(ISAMDB* db, std::int32_t pos, const RecordArea& old, const char* const* fields, DataChange* c);
void take_back(ISAMDB* db, const DataChange& c);
int settle(ISAMDB* db, DataChange& c);
void unsettle(ISAMDB* db, const DataChange& c);
// Frees the tail a shrinking write_over left (merging it with a free block behind it).
int release_tail(ISAMDB* db, const DataChange& c);
// ---- Free space between flushes (free_space.cpp) -------------------------------------------
// Changes the view by the entry taken out and the one put in (either null) and notes the
// change in the log. Only while the view is used (state 1).
void change_view(ISAMDB* db, const FreeEntry* out, const FreeEntry* in);
// Brings the tree's free-space entries in step with the view: the net changes of the log, in
// key order, entries taken out before entries put in. 1 (also when there is nothing to do), or
// -1 (9, or 5 out of memory) with the changes not made still in the log, for a later call.
int sync_free_space(ISAMDB* db);
// As sync_free_space for a database whose new entries may wait (isamdeferfree): only the entries
// that name a block no longer free, or of another size, leave the tree; those put in wait, unless
// many do (then all is brought in step). 1, or -1 as sync_free_space.
int sync_free_space_outs(ISAMDB* db);
// Reads the length words from the first block on, sets db->chain_end and lists the free blocks
// of the chain for the view; 1, or -1 (7) when the file cannot be read.
int walk_chain(ISAMDB* db);
// File order: 1 with *pos, -3 at the end (*pos 0), -1 (7).
int first_in_file(ISAMDB* db, std::int32_t* pos);
int next_in_file(ISAMDB* db, std::int32_t from, std::int32_t* pos);
std::int64_t data_size(ISAMDB* db);
int write_header(mv::File& f, const std::vector<unsigned char>& nameblock, int fieldcount);
// Parses a header image; false when it is inconsistent.
bool parse_header(const std::vector<unsigned char>& nameblock, int fieldcount,
                  std::vector<std::string>* names);

// ---- The clean-close record (clean_close.cpp) ----------------------------------------------
// The record's host path: that of the database name with ".CLN" (null name: beside the data
// file of that host path).
std::string clean_record_path(const char* name, const std::string& datahost);
// Both files' marks as they are now; false when a file cannot be read.
bool read_marks(const std::string& datahost, const std::string& indexhost, isampairmarks* out);
// True when the record at path is whole and names both files as they are.
bool clean_record_matches(const std::string& path, const std::string& datahost,
                          const std::string& indexhost);
// Writes the record at path for the closed pair as it is now (each file's modification time set
// back first); false when it cannot be written (no whole record is left then).
bool write_clean_record(const std::string& path, const std::string& datahost,
                        const std::string& indexhost);
// Removes db's record before the session's first write (once); false (errno EIO) when a whole
// record would be left.
bool forget_clean_record(ISAMDB* db);
// The data file with the watch that calls forget_clean_record before its first write or cut.
std::unique_ptr<mv::File> watch_writes(std::unique_ptr<mv::File> file, ISAMDB* db);

// ---- Records (records.cpp, copy.cpp) ------------------------------------------------------
// Every user key of the record fits the key buffer (11) and the B-tree layer's limit (9).
int check_keys(ISAMDB* db, const char* const* fields, std::vector<unsigned char>& key);
// Copies every record of from, in the order of the index order, into the empty database to,
// each appended with a length word equal to its content length, and builds to's index tree
// from all the keys at once. 1, or -1 with isamerrno (as isamcopy reports it). With count
// (isamsalvage) a record to cannot take (too long, a key too long for the key buffer or the
// B-tree layer) is left out and counted instead of ending the copy.
int copy_records(ISAMDB* from, ISAMIDX* order, ISAMDB* to, isamcopycount* count);

// ---- Indexes (indexes.cpp) -----------------------------------------------------------------
int range_test(ISAMIDX* idx);  // 1 in, 0 out, -1 (9 or 4)
int insert_keys(ISAMDB* db, const char* const* fields, std::int32_t pos);
int replace_keys(ISAMDB* db, const char* const* oldf, std::int32_t oldpos, const char* const* newf,
                 std::int32_t newpos);
int delete_keys(ISAMDB* db, const char* const* oldf, std::int32_t pos);
// Makes the index handle for a directory key; null with isamerrno (12 unknown field, 9, 5).
std::unique_ptr<ISAMIDX> make_index(ISAMDB* db, const unsigned char* key, int keylen, int number,
                                    bool open_tree);
std::unique_ptr<ISAMIDX> make_physical(ISAMDB* db);
int read_directory(ISAMDB* db);
void close_index_side(ISAMDB* db, int* first_error);
// Closes a B-tree handle; one whose close fails twice is kept and closed again before the next
// create or open (the B-tree layer keeps a handle open when writing its file back fails).
int close_tree(cbthandle* h);
// The position of idx's current record: 1 with *pos, -2 / -3 (state set), -1.
int current_position(ISAMIDX* idx, std::int32_t* pos);

}  // namespace isam
