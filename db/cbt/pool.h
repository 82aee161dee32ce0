// The block buffer pool: equal-sized buffers, each holding one block of one block file, kept
// in one list in recency order (least recently used end first). Callers fetch a block, get a
// pointer to its bytes and keep the buffer pinned until they release it, saying whether they
// changed it and whether it must reach the disk at once. Unpinned buffers are reused least
// recently used first, modified ones written back before. There is never more than one buffer
// for one block. Every operation sets poolerrno (0 on success).
//
// Every block transfer is one positioned read or write of exactly the block size at
// block number x block size, through mv::file_system().
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/cbt/block_table.h"
#include "platform/file.h"

namespace cbtpool {

struct Buffer {
  int pins = 0;
  int file = -1;            // id of the block file whose block it holds; -1 empty
  std::int32_t block = -1;  // -1 empty
  int blocksize = 0;
  bool modified = false;
  // The block's node was found sound since it came from the disk (nodes changed in the pool
  // are sound by construction, so the check is made once per read).
  bool checked = false;
  bool listed = false;  // in the pool's list of changed buffers
  // The file's stamp when the block was last released as changed (BlockFile::stamp): what a
  // write of it must let go down first. The largest value when there is no stamp.
  std::uint64_t stamp = ~std::uint64_t(0);
  std::vector<unsigned char> data;
};

struct Pool {
  std::unique_ptr<Pool> next;
  std::list<Buffer> buffers;  // front: LRU end, back: MRU end
  // Kept in step with buffers: the buffer of each (file id, block) held, and the buffer of
  // each buffer's bytes, so that a fetch or release never walks the list.
  BlockTable<std::list<Buffer>::iterator> holding;
  std::unordered_map<const unsigned char*, std::list<Buffer>::iterator> by_bytes;
  int bufsize = 0;
  // Buffers that were released as modified since they were last written, each once (entries
  // whose buffer was written back meanwhile are dropped by the next flush).
  std::vector<Buffer*> changed;
  std::uint64_t transfers = 0;           // block reads and writes made for this pool
  std::vector<unsigned char> run_bytes;  // a flush's run of consecutive blocks, laid end to end
  // Counts the changes of the bytes held for any block: releases as modified, new blocks and
  // blocks forgotten (written past the pool). Equal counts: no block changed in between.
  std::uint64_t changes = 0;
  int pinned = 0;       // buffers pinned now
  int most_pinned = 0;  // the most buffers pinned at once since reset_pin_mark()
};

struct BlockFile {
  std::unique_ptr<BlockFile> next;
  // Every write through it (the pool's and a build's) first calls before_write(hook_ctx, s)
  // when that is set, and fails without writing when it does not return 1; s is the stamp of
  // the buffer the pool writes (writing_stamp while it does), the largest value otherwise.
  std::unique_ptr<mv::File> file;
  int id = 0;  // unique for the run: ids are never reused, so no stale buffer matches
  Pool* pool = nullptr;
  int blocksize = 0;
  int (*before_write)(void*, std::uint64_t) = nullptr;
  std::uint64_t (*stamp)(void*) = nullptr;  // a buffer's stamp at its release as changed
  void* hook_ctx = nullptr;
  std::uint64_t writing_stamp = ~std::uint64_t(0);
};

// Creates a pool of count buffers of bufsize bytes, all or nothing (2).
Pool* create_pool(int bufsize, int count);
// Writes back every modified buffer (4 on a failure), frees all buffers and the pool (1).
int destroy_pool(Pool* pool);
// Adds n zero-filled empty buffers at the LRU end; returns the number added (2 on shortfall).
int add_buffers(Pool* pool, int n);
// Removes up to n reusable buffers, least recently used first; returns the number removed.
int remove_buffers(Pool* pool, int n);
int buffer_count(const Pool* pool);

// Opens path for reading and writing (or, readonly, for reading alone: a write then fails as a
// failing transfer does) and reads its first two bytes as the block size (4 open or read
// failed, 7 block size above the buffer size, 2 memory).
BlockFile* open_block_file(const std::string& path, Pool* pool, bool readonly = false);
// Writes every modified buffer of the file, in block order (4 on a failure; the others are
// still written). Only the pool's list of changed buffers is walked.
int flush_block_file(BlockFile* bf);
// Flushes, empties every buffer of the file (6 when one was still pinned), closes the file.
int close_block_file(BlockFile* bf);

// The block's bytes, pinned; null on failure (8, 1, 3 no reusable buffer, 4 read failed).
// With checked given, *checked points at the buffer's flag that says whether the node in it was
// checked since it was read (valid while the block is pinned).
unsigned char* get_block(BlockFile* bf, std::int32_t block, bool** checked = nullptr);
// A buffer pinned by get_buffer; release_buffer unpins it without looking it up.
using BufferRef = std::list<Buffer>::iterator;
// As get_block, giving the buffer; false on failure (the codes of get_block).
bool get_buffer(BlockFile* bf, std::int32_t block, BufferRef* out);
// Unpins a buffer of bf got by get_buffer: as release_modified when changed, else as
// release_unchanged.
int release_buffer(BlockFile* bf, BufferRef b, bool changed, bool writenow);
// A zero-filled buffer assigned to block (which must not be in the pool), pinned; nothing read.
unsigned char* new_block(BlockFile* bf, std::int32_t block);
// Unpins a changed block; with writenow it is written at once (4 when that fails: the block
// stays as modified as it was).
int release_modified(BlockFile* bf, unsigned char* data, bool writenow);
// Unpins a block that was not changed.
int release_unchanged(BlockFile* bf, unsigned char* data);

// Empties the unpinned buffer holding block, whatever it holds (a block that never reached
// the disk).
void forget_block(BlockFile* bf, std::int32_t block);

// Empties every buffer of the file, modified or not, when none is pinned (the file's blocks are
// about to be written past the pool); false (6) when one is pinned, and nothing changes.
bool forget_file(BlockFile* bf);

// Calls fn(block, bytes) for every block of bf that a buffer holds, modified or not, without
// changing the buffers' order (a reader past the pool takes these bytes over the disk's).
void each_held(const BlockFile* bf,
               const std::function<void(std::int32_t, const unsigned char*)>& fn);

// Pins high-water mark, for tests of the pool's minimum.
void reset_pin_mark(Pool* pool);

// One positioned transfer of n bytes at block x blocksize; true when complete.
bool read_block(mv::File& f, std::int32_t block, int blocksize, unsigned char* out, int n);
bool write_block(mv::File& f, std::int32_t block, int blocksize, const unsigned char* in, int n);

}  // namespace cbtpool
