// cbt: one B+-tree of variable-length keys with a signed 32-bit data value per entry, kept in
// the fixed-size blocks of one index file, read and written through one pool of block buffers
// shared by every open index file. The layer stores keys and data values and never interprets
// them (the record manager gives each kind of entry its own first key byte: directory entries,
// index keys, free-space entries FEh / FFh).
//
// The file format is in db/cbt/format.h (included below).
//
// Conventions of every operation:
//   - Results: 1 done, 2 / 3 exact / inexact match of a find, -1 failure with cbterrno set,
//     -2 before the first entry, -3 after the last entry (CBT_* below).
//   - cbtcreate, cbtopen, cbtclose, cbtflush and cbtexit set cbterrno to 0 on entry; the other
//     operations leave it unchanged when they succeed.
//   - An operation on a handle first checks that the handle is open (15) and that its file is
//     open (14), and does nothing else when it is not.
//   - Data out pointers may be null; nothing is stored then.
//   - Every handle on a file keeps standing on its entry (current and marked position) through
//     changes made through any handle; a handle on a removed entry stands on the entry that
//     followed it, or after the last entry.
//   - A failure inside a change of the tree (a block that cannot be read or written) stops the
//     change where it failed; the tree may then be inconsistent (cbtverify says how).
//   - One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/cbt/format.h"

// ---- Result codes --------------------------------------------------------------------------
enum : int {
  CBT_OK = 1,
  CBT_EXACT = 2,
  CBT_INEXACT = 3,
  CBT_FAIL = -1,
  CBT_BEFORE_FIRST = -2,
  CBT_AFTER_LAST = -3,
};

// ---- cbterrno: the layer's error number ----------------------------------------------------
extern int cbterrno;
enum : int {
  CBT_ENONE = 0,
  CBT_ECREATE = 1,      // the index file cannot be created
  CBT_EOPEN = 2,        // the index file cannot be opened
  CBT_ENOINIT = 3,      // the layer is not initialised (no buffer pool)
  CBT_EINIT = 4,        // the layer is already initialised
  CBT_ENOMEM = 5,       // out of memory
  CBT_EREAD = 6,        // a block cannot be read (fetched through the pool)
  CBT_ENOBUF = 7,       // no buffer can be had for a new block
  CBT_EWRITE = 8,       // a block cannot be written (written or released as modified)
  CBT_ERELEASE = 9,     // a block cannot be released
  CBT_EFLUSH = 10,      // writing back the modified blocks failed
  CBT_ECLOSE = 11,      // closing the file failed
  CBT_ECHECK = 12,      // the header's check word is wrong
  CBT_EBLOCKSIZE = 13,  // the block size is bigger than the pool's buffer size
  CBT_ENOFILE = 14,     // the handle's open-file record is not known
  CBT_ENOHANDLE = 15,   // the handle is not known
  CBT_ESLOT = 16,       // the handle's slot lies outside its block (position out of date)
  CBT_EDUPKEY = 17,     // an equal key exists and duplicates are not allowed
  CBT_EEXISTS = 18,     // the entry (key and data value) exists already
  CBT_EEMPTY = 19,      // the tree is empty
  CBT_ENOCHILD = 20,    // an inner node has no leftmost child (damaged tree)
  CBT_ENOENTRY = 21,    // the entry (key and data value) does not exist
  CBT_ENOMARK = 22,     // no position has been marked
};

// ---- poolerrno: the buffer pool's error number ---------------------------------------------
extern int poolerrno;
enum : int {
  POOL_ENONE = 0,
  POOL_ENOPOOL = 1,     // the pool is not in the list of pools
  POOL_ENOMEM = 2,      // out of memory
  POOL_ENOBUF = 3,      // no buffer can be reused: all are pinned or their write-back failed
  POOL_EIO = 4,         // a read, write or open of the file failed
  POOL_EPINNED = 6,     // a block of the file is still pinned when the file is closed
  POOL_EBLOCKSIZE = 7,  // the file's block size is bigger than the pool's buffer size
  POOL_ENOFILE = 8,     // the block file is not in the list of block files
};

// ---- Types ---------------------------------------------------------------------------------
// Comparator: (key a, length a, key b, length b) -> exactly -1, 0 or +1. All comparators used
// on one file must order the entries they reach alike.
using cbtcmpfn = int (*)(const unsigned char* a, int alen, const unsigned char* b, int blen);

// A cursor on the tree of one open index file, with its comparator. Opaque; made by cbtopen or
// cbtcreate, freed by cbtclose or cbtexit. A closed handle must not be used again (it is
// refused with 15 as long as its memory has not been given to a new handle).
struct cbthandle;

// The default comparator: bytes compared as unsigned values after ASCII upper-casing (only a-z
// change); a shorter key that is a prefix of a longer one is smaller; the empty key is
// smallest. Keys that differ only in letter case are equal.
int cbtdefaultcmp(const unsigned char* a, int alen, const unsigned char* b, int blen);

// ---- The layer and its pool ----------------------------------------------------------------
// The pool never has fewer buffers than this. No operation of the layer keeps more than
// kCbtMostPinned blocks pinned at once, so no operation can run out of buffers half way
// through a change of the tree.
constexpr int kCbtMinBuffers = 4;
constexpr int kCbtMostPinned = 3;

// Makes the pool. count 0 means 5, a count below kCbtMinBuffers is raised to it; size 0 or
// below 26 means 512. Fails with 4 when already initialised, 5 when the pool cannot be made.
int cbtinit(int count, int size);
// Closes every open handle (each once, failures or not), destroys the pool. Fails with 3 when
// not initialised; -1 with the first failure's code (4 when destroying the pool failed).
int cbtexit();
// The buffer size (0 while not initialised) and the buffer count.
int cbtbufsize();
int cbtnbufs();
// Adds n buffers; returns the number added (5 when fewer could be made; 0 and 3 when not
// initialised).
int cbtaddbufs(int n);
// Removes up to n unpinned buffers, least recently used first, writing modified ones back;
// never leaves fewer than kCbtMinBuffers. Returns the number removed (0 and 3 when not
// initialised).
int cbtdelbufs(int n);

// ---- Files and handles ---------------------------------------------------------------------
// The block size recorded in an existing index file (its header read directly, not through
// the pool), or -1: 2 the file cannot be opened, 6 fewer than 26 bytes, 12 bad check word.
int cbtblocksize(const std::string& path);
// Creates the file (or empties an existing one) with the block size (0 -> 512, below 37 ->
// 37) and returns a handle before the first entry, or null (13 block size above the buffer
// size, 3 no pool, 1 cannot create, 8 cannot write, 2 cannot open, 7 no buffer, 5 memory).
// A null comparator means cbtdefaultcmp. The path must not be open through any handle.
cbthandle* cbtcreate(const std::string& path, cbtcmpfn cmp, int blocksize);
// Opens an existing file; a handle before the first entry, or null (3, 5, 2, 13, 6, 12).
// Paths are compared as exact text: handles given the same path share one open-file record.
// readonly opens the host file for reading alone (when no handle has it open yet): the
// caller then makes no change, since any block written would fail (8).
cbthandle* cbtopen(const std::string& path, cbtcmpfn cmp, bool readonly = false);
// Flushes, frees the handle and, when it was the last on its file, closes the file (11).
// A failed flush leaves the handle open and usable.
int cbtclose(cbthandle* h);
// Writes every modified block of the handle's file (10), then the header block (6, 8).
int cbtflush(cbthandle* h);
// Sets the function called before any block of the handle's file reaches the disk: a modified
// buffer written back when it is reused, at a flush or close, a block written at once, a tree
// built past the pool. A result other than 1 fails that write as a failing transfer would
// (the block stays modified). One per open file, shared by its handles, kept until the file is
// closed or another is set; a null fn removes it. The record manager writes its data file's
// pending bytes through it, so that no index block names data that is not on the disk.
// With stamp given, each block changed in the pool is stamped with stamp(ctx) when it is
// released as changed (the last time, when it is changed again), and fn gets the stamp of the
// block it is about to write: the block can name only what was done before that stamp. A write
// of no one block (a tree built past the pool) gets the largest stamp, as does every write when
// stamp is null. 1, or -1 (15, 14).
using cbtwritehookfn = int (*)(void* ctx, std::uint64_t stamp);
using cbtstampfn = std::uint64_t (*)(void* ctx);
int cbtsetwritehook(cbthandle* h, cbtwritehookfn fn, void* ctx, cbtstampfn stamp = nullptr);
// Drops the changes of the handle's file that are not on the disk (modified blocks, a changed
// header) without writing them: the file stays as its last writes left it, and every handle on
// it stands before the first entry. For a close after the data its blocks name could not be
// written. 1, or -1 (15, 14, 9 a block of the file is pinned).
int cbtdiscard(cbthandle* h);

// ---- Positioning and reading ---------------------------------------------------------------
// To the first entry not below (key, 0): 2 its key is equal, 3 greater (data out written), -3
// none (after the last entry).
int cbtfind(cbthandle* h, const void* key, int keylen, std::int32_t* data);
// To the first entry not below (key, *data): 2 same key and data value, else 3; *data receives
// the entry's data value. -3 none.
int cbtfindexact(cbthandle* h, const void* key, int keylen, std::int32_t* data);
// Steps: 1 on an entry, -3 past the last, -2 before the first.
int cbtnext(cbthandle* h, std::int32_t* data);
int cbtprev(cbthandle* h, std::int32_t* data);
// To the last entry: 1, or -2 when the tree is empty.
int cbtlast(cbthandle* h, std::int32_t* data);
// The current entry's data value: 1, or the status -2 / -3 (cbterrno untouched), -1 (16).
int cbtcurrent(cbthandle* h, std::int32_t* data);
// Copies min(key length, max) bytes of the current key, and a zero byte only when the key is
// shorter than max. 1, -2, -3 or -1.
int cbtkey(cbthandle* h, void* buf, int max);
int cbtkeylen(cbthandle* h, int* len);
// Remembers the position (status, block, slot); the mark follows its entry like the cursor.
int cbtmark(cbthandle* h);
// Back to the mark: 1 (data out written), -2 / -3 the marked status, -1 (22 no mark).
int cbtrestore(cbthandle* h, std::int32_t* data);

// ---- Changing the tree ---------------------------------------------------------------------
// Inserts (key, data). A key longer than cbtbufsize() - 28 or the file's block size - 28 is
// refused with -1 and cbterrno unchanged. 18 the entry exists; 17 an equal key sits next to
// the position in the target leaf and dupsallowed is 0; 20 damaged tree; 6, 7, 8, 9 blocks.
// No handle moves off its entry.
int cbtinsert(cbthandle* h, const void* key, int keylen, std::int32_t data, int dupsallowed);
// Removes exactly (key, data): 19 empty tree, 21 no such entry, 20 damaged, 6..9 blocks.
// Handles on the entry go to the entry that followed it, or after the last.
int cbtdelete(cbthandle* h, const void* key, int keylen, std::int32_t data);
// Replaces (oldkey, olddata) by (newkey, newdata): 1 at once when they compare equal; 18 the
// new entry exists (also on an empty tree), 17 duplicate key, 21 old entry missing. Length
// limit as cbtinsert.
int cbtreplace(cbthandle* h, const void* oldkey, int oldlen, std::int32_t olddata,
               const void* newkey, int newlen, std::int32_t newdata, int dupsallowed);

// ---- Building a tree in one pass ------------------------------------------------------------
struct cbtentry {
  std::vector<unsigned char> key;
  std::int32_t data = 0;
};
// Lays the tree of the handle's file out anew from the entries it holds and the given ones,
// bottom-up: all entries in order (the handle's comparator, then the data value), leaves filled
// left to right, then each level of inner nodes above them, written past the pool in large
// writes. Blocks of the old tree that the new one does not reuse go on the free list. Each
// handle on the file then stands before the first entry, without a mark. -1: 9 a block of the
// file is pinned, 18 an entry given twice or already in the tree, 10 the old blocks cannot be
// written back, 6 the old tree cannot be read, 8 a write failed (the tree may then be damaged);
// a key longer than the limit of cbtinsert is refused with cbterrno unchanged.
int cbtbuild(cbthandle* h, std::vector<cbtentry> entries);
// Entries handed over one at a time, in the order of the handle's comparator, then the data
// value.
class cbtentrysource {
 public:
  virtual ~cbtentrysource() = default;
  // The next entry: 1 (the key stays valid until the next call), 0 after the last, -1 a
  // failure of the source.
  virtual int next(const unsigned char** key, int* len, std::int32_t* data) = 0;
};
// As cbtbuild, with the given entries read from src in order while the leaves are written, so
// that they need not be in memory at once. The entries are checked as they come, after the
// old tree's blocks are given up: an entry not above the one before it (out of order, given
// twice or already in the tree) is 18, a failure of src is -1 with cbterrno as src left it,
// memory running out is 5, and each leaves the tree damaged.
int cbtbuildsorted(cbthandle* h, cbtentrysource& src);

// ---- The tree verifier ---------------------------------------------------------------------
// Reads every block of the handle's file in large sequential reads past the pool, taking the
// blocks the pool holds from it (a modified one as it is in memory), changes nothing, moves no
// handle, and checks: the header fields; every node's header,
// slots and key area; the order of all entries by the handle's comparator and data value;
// separators never above their subtree and children in the right key range; all leaves at one
// depth equal to the height; both link chains of every level; first and last leaf; the free
// list (freed blocks, no cycle, disjoint from the tree); every block 1..highest either in the
// tree or on the free list; every open handle's position on the file naming an entry.
struct cbtverifyresult {
  std::vector<std::string> faults;  // one message per fault found; empty when sound
  std::int64_t entries = 0;         // entries in the leaves
  std::int64_t leaves = 0;
  std::int64_t innernodes = 0;
  std::int64_t freeblocks = 0;
  std::int64_t blocks = 0;  // highest block number + 1 (the header included)
  int height = 0;
  bool ok() const { return faults.empty(); }
};
// Told every entry of the leaves, in the order of the leaf level, as the verifier walks them;
// the key is valid during the call. The entries are in the tree's order when no fault is found.
class cbtentryvisitor {
 public:
  virtual ~cbtentryvisitor() = default;
  virtual void entry(const unsigned char* key, int len, std::int32_t data) = 0;
};
// Faults are described in messages such as "block 7: slot 3 key ends past the block". When
// the handle is unknown the only fault says so. With visit, every leaf entry is handed to it.
cbtverifyresult cbtverify(cbthandle* h, cbtentryvisitor* visit = nullptr);

// ---- List operations -----------------------------------------------------------------------
// Singly linked lists whose node T begins with `std::unique_ptr<T> next` and whose head is a
// std::unique_ptr<T>: the list owns its nodes.
template <class T>
void listpush(std::unique_ptr<T>& head, std::unique_ptr<T> node) {
  node->next = std::move(head);
  head = std::move(node);
}
// 1 when node is in the list, else 0.
template <class T>
int listfind(const std::unique_ptr<T>& head, const T* node) {
  for (const T* p = head.get(); p != nullptr; p = p->next.get())
    if (p == node) return 1;
  return 0;
}
// Takes node out of the list and hands it back (its next pointer null); null when it is not in
// the list.
template <class T>
std::unique_ptr<T> listunlink(std::unique_ptr<T>& head, const T* node) {
  for (std::unique_ptr<T>* link = &head; *link; link = &(*link)->next) {
    if (link->get() == node) {
      std::unique_ptr<T> out = std::move(*link);
      *link = std::move(out->next);
      return out;
    }
  }
  return nullptr;
}
