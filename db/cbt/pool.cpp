/*
 * Caches the fixed-size blocks of open files in a list of buffers ordered from least to most
 * recently used. A request is looked up in holding by file and block. On a miss, the first
 * unpinned buffer is written back if changed, emptied and filled again. Callers pin a buffer by
 * getting it and unpin it by releasing it, and a changed release marks it for a later flush or
 * writes it at once. Writes to a block file pass through its hook, which is told the stamp of the
 * data going down. Failures are reported through the global poolerrno.
 */
#include "db/cbt/pool.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "db/cbt/cbt.h"
#include "db/cbt/layer_state.h"

namespace cbtpool {
namespace {

// A flush writes a run of changed consecutive blocks in one transfer of at most this many.
constexpr std::size_t kMostBlocksPerWrite = 16;

using cbtstate::state;

bool known_pool(const Pool* p) { return p != nullptr && listfind(state().pools, p) == 1; }

// The block file must be open and its pool known; sets poolerrno otherwise.
bool check_file(const BlockFile* bf) {
  // The pointer is looked up in the list before bf->pool is read, so this test has to come first.
  if (bf == nullptr || listfind(state().blockfiles, bf) == 0) {
    poolerrno = POOL_ENOFILE;
    return false;
  }
  if (!known_pool(bf->pool)) {
    poolerrno = POOL_ENOPOOL;
    return false;
  }
  return true;
}

// The file id fills the high 32 bits and the block the low 32: file 2, block 5 gives
// 0x0000000200000005. The cast through uint32_t keeps a negative block from sign-extending into
// the file half.
std::uint64_t block_key(int file, std::int32_t block) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(file)) << 32) |
         static_cast<std::uint32_t>(block);
}

// The buffer no longer holds a block.
void empty_buffer(Pool* pool, Buffer& b) {
  // A buffer that holds nothing has file -1 and no entry in holding. Its listed flag is left
  // alone, because the pool's changed list may still point to it; the next flush drops that entry.
  if (b.file != -1) pool->holding.erase(block_key(b.file, b.block));
  b.file = -1;
  b.block = -1;
  b.modified = false;
}

// The buffer holds block of bf, clean, and is pinned by the caller.
void assign_buffer(Pool* pool, std::list<Buffer>::iterator it, const BlockFile* bf,
                   std::int32_t block) {
  it->file = bf->id;
  it->block = block;
  it->blocksize = bf->blocksize;
  it->modified = false;
  // The flag belongs to the block's content, so a buffer taking another block must lose it.
  it->checked = false;
  pool->holding.put(block_key(bf->id, block), it);
}

// The buffer was changed: it goes on the pool's list of changed buffers (once).
void mark_modified(Pool* pool, Buffer& b) {
  b.modified = true;
  // A buffer written back on reuse keeps its place on the list, so this test prevents a second
  // entry when it is changed again, even for another file.
  if (!b.listed) {
    pool->changed.push_back(&b);
    b.listed = true;
  }
}

// Splicing moves the list node without copying it, so the iterators in holding and by_bytes and
// the pointers in changed stay valid.
void to_mru(Pool* pool, std::list<Buffer>::iterator it) {
  if (std::next(it) != pool->buffers.end())
    pool->buffers.splice(pool->buffers.end(), pool->buffers, it);
}

// The block file's file, with its hook called before every write.
class HookedFile : public mv::ForwardingFile {
 public:
  HookedFile(std::unique_ptr<mv::File> file, const BlockFile* bf)
      : ForwardingFile(std::move(file)), bf_(bf) {}
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    // A hook result other than 1 stops the write before any byte reaches the file. The -1 makes
    // write_block report failure, and the buffer's change is not marked as written.
    if (bf_->before_write != nullptr && bf_->before_write(bf_->hook_ctx, bf_->writing_stamp) != 1) {
      errno = EIO;
      return -1;
    }
    return inner().write_at(off, buf, n);
  }

 private:
  const BlockFile* bf_;
};

BlockFile* file_by_id(int id) {
  for (BlockFile* b = state().blockfiles.get(); b != nullptr; b = b->next.get())
    if (b->id == id) return b;
  return nullptr;
}

// Writes n bytes (whole blocks from block on) in one transfer, telling the hook stamp: the
// newest stamp of the blocks they hold.
bool write_stamped(BlockFile* bf, std::int32_t block, int blocksize, const unsigned char* bytes,
                   int n, std::uint64_t stamp) {
  ++bf->pool->transfers;
  bf->writing_stamp = stamp;
  const bool ok = write_block(*bf->file, block, blocksize, bytes, n);
  // Outside a stamped write the field holds the highest possible value, so a write that reaches
  // the file by another path shows the hook that value rather than a stale stamp.
  bf->writing_stamp = ~std::uint64_t(0);
  return ok;
}

// Writes the buffer's block, telling the hook its stamp.
bool write_stamped(BlockFile* bf, const Buffer& b) {
  return write_stamped(bf, b.block, b.blocksize, b.data.data(), b.blocksize, b.stamp);
}

// Writes n changed buffers of bf holding consecutive blocks, lowest first, in one transfer. The
// hook is told the newest stamp of the run, so that every block's data goes down before it.
// On failure every one of them stays modified.
bool write_run(BlockFile* bf, Buffer* const* run, std::size_t n) {
  const std::size_t size = static_cast<std::size_t>(bf->blocksize);
  std::vector<unsigned char>& bytes = bf->pool->run_bytes;
  bytes.resize(n * size);
  std::uint64_t stamp = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::copy_n(run[k]->data.data(), size, bytes.data() + k * size);
    // With stamps 7, 12 and 9 the hook is told 12, which covers all three blocks.
    stamp = std::max(stamp, run[k]->stamp);
  }
  const bool ok = write_stamped(bf, run[0]->block, bf->blocksize, bytes.data(),
                                static_cast<int>(n * size), stamp);
  if (ok)
    for (std::size_t k = 0; k < n; ++k) run[k]->modified = false;
  return ok;
}

// Fails when the buffer's file is no longer open. The modified flag is cleared only after the
// write succeeded, so a failed block can be tried again.
bool write_back(Buffer& b) {
  BlockFile* bf = file_by_id(b.file);
  if (bf == nullptr) return false;
  if (!write_stamped(bf, b)) return false;
  b.modified = false;
  return true;
}

void pin(Pool* pool, Buffer& b) {
  // The pool's pinned counts buffers with at least one pin, not pins: a buffer pinned three times
  // adds one.
  if (b.pins++ == 0) {
    ++pool->pinned;
    pool->most_pinned = std::max(pool->most_pinned, pool->pinned);
  }
}

void unpin(Pool* pool, Buffer& b) {
  if (b.pins > 0 && --b.pins == 0) --pool->pinned;
}

// The least recently used buffer that is not pinned and is clean or can be written back;
// emptied. End of the list when none (3).
std::list<Buffer>::iterator reusable(Pool* pool) {
  for (auto it = pool->buffers.begin(); it != pool->buffers.end(); ++it) {
    if (it->pins > 0) continue;
    if (it->modified && !write_back(*it)) {
      poolerrno = POOL_EIO;
      // A buffer that cannot be written keeps its change and is passed over. If a later one is
      // usable, poolerrno still says POOL_EIO, so callers that succeed reset it.
      continue;
    }
    empty_buffer(pool, *it);
    return it;
  }
  poolerrno = POOL_ENOBUF;
  return pool->buffers.end();
}

// Finds the buffer only by the exact address of its first byte; a pointer into the middle of a
// block gives the end of the list.
std::list<Buffer>::iterator by_data(Pool* pool, const unsigned char* data) {
  auto found = pool->by_bytes.find(data);
  return found == pool->by_bytes.end() ? pool->buffers.end() : found->second;
}

}  // namespace

bool read_block(mv::File& f, std::int32_t block, int blocksize, unsigned char* out, int n) {
  // Both factors are widened before multiplying: block 1000000 of 4096 bytes lies at 4096000000,
  // beyond a signed 32-bit int. A short read counts as failure.
  const std::uint64_t off =
      static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blocksize);
  return f.read_at(off, out, static_cast<std::size_t>(n)) == n;
}

bool write_block(mv::File& f, std::int32_t block, int blocksize, const unsigned char* in, int n) {
  const std::uint64_t off =
      static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blocksize);
  return f.write_at(off, in, static_cast<std::size_t>(n)) == n;
}

Pool* create_pool(int bufsize, int count) {
  poolerrno = POOL_ENONE;
  auto p = std::make_unique<Pool>();
  p->bufsize = bufsize;
  Pool* raw = p.get();
  // The pool is listed before it has buffers because add_buffers refuses a pool that is not known.
  // On failure it is unlinked again.
  listpush(state().pools, std::move(p));
  if (add_buffers(raw, count) < count) {
    listunlink(state().pools, raw);
    poolerrno = POOL_ENOMEM;
    return nullptr;
  }
  poolerrno = POOL_ENONE;
  return raw;
}

int destroy_pool(Pool* pool) {
  poolerrno = POOL_ENONE;
  if (!known_pool(pool)) {
    poolerrno = POOL_ENOPOOL;
    return -1;
  }
  int result = 1;
  for (Buffer& b : pool->buffers) {
    if (b.modified && !write_back(b)) {
      poolerrno = POOL_EIO;
      result = -1;
    }
  }
  // The pool goes even when a write failed, and the result then is -1. Block files still attached
  // to it are refused afterwards by check_file with POOL_ENOPOOL.
  listunlink(state().pools, pool);
  return result;
}

int add_buffers(Pool* pool, int n) {
  poolerrno = POOL_ENONE;
  if (!known_pool(pool)) {
    poolerrno = POOL_ENOPOOL;
    return 0;
  }
  int added = 0;
  for (; added < n; ++added) {
    try {
      Buffer b;
      b.data.assign(static_cast<std::size_t>(pool->bufsize), 0);
      // New buffers enter at the least recently used end, so they are taken before any that hold
      // blocks.
      pool->buffers.push_front(std::move(b));
    } catch (const std::bad_alloc&) {
      poolerrno = POOL_ENOMEM;
      break;
    }
    try {
      // Recorded after the move into the list, when the bytes have their final address. If this
      // fails the buffer is taken out again, so no buffer exists that by_data cannot find.
      pool->by_bytes[pool->buffers.front().data.data()] = pool->buffers.begin();
    } catch (const std::bad_alloc&) {
      pool->buffers.pop_front();
      poolerrno = POOL_ENOMEM;
      break;
    }
  }
  return added;
}

int remove_buffers(Pool* pool, int n) {
  poolerrno = POOL_ENONE;
  if (!known_pool(pool)) {
    poolerrno = POOL_ENOPOOL;
    return 0;
  }
  int removed = 0;
  for (; removed < n; ++removed) {
    auto it = reusable(pool);
    if (it == pool->buffers.end()) break;
    // Both by_bytes and changed refer to the buffer, so its entries there must go before the list
    // node does.
    pool->by_bytes.erase(it->data.data());
    if (it->listed)
      pool->changed.erase(std::find(pool->changed.begin(), pool->changed.end(), &*it));
    pool->buffers.erase(it);
  }
  if (removed == n) poolerrno = POOL_ENONE;
  return removed;
}

int buffer_count(const Pool* pool) {
  return pool == nullptr ? 0 : static_cast<int>(pool->buffers.size());
}

BlockFile* open_block_file(const std::string& path, Pool* pool, bool readonly) {
  poolerrno = POOL_ENONE;
  if (!known_pool(pool)) {
    poolerrno = POOL_ENOPOOL;
    return nullptr;
  }
  auto bf = std::make_unique<BlockFile>();
  std::unique_ptr<mv::File> file =
      mv::file_system().open(path, readonly ? mv::OpenMode::read_only : mv::OpenMode::read_write);
  if (!file) {
    poolerrno = POOL_EIO;
    return nullptr;
  }
  // The hooked file keeps a raw pointer to the block file. Moving the unique_ptr into the list
  // later does not change that address.
  bf->file = std::make_unique<HookedFile>(std::move(file), bf.get());
  unsigned char two[2];
  ++pool->transfers;
  if (!read_block(*bf->file, 0, 2, two, 2)) {
    poolerrno = POOL_EIO;
    return nullptr;
  }
  // The block size is the file's first two bytes, low byte first, read as signed: 0x00 0x04 gives
  // 1024, while 0xFF 0xFF gives -1 and is refused below.
  const int size = static_cast<std::int16_t>(two[0] | (two[1] << 8));
  if (pool->bufsize < size) {
    poolerrno = POOL_EBLOCKSIZE;
    return nullptr;
  }
  if (size <= 0) {  // no block size can be read from the file
    poolerrno = POOL_EIO;
    return nullptr;
  }
  bf->blocksize = size;
  bf->pool = pool;
  bf->id = state().next_file_id++;
  BlockFile* raw = bf.get();
  listpush(state().blockfiles, std::move(bf));
  return raw;
}

int flush_block_file(BlockFile* bf) {
  poolerrno = POOL_ENONE;
  if (!check_file(bf)) return -1;
  Pool* pool = bf->pool;
  std::vector<Buffer*> mine;
  std::size_t kept = 0;
  for (Buffer* b : pool->changed) {
    if (!b->modified) {
      b->listed = false;  // written back when its buffer was reused
    } else if (b->file == bf->id) {
      mine.push_back(b);
    } else {
      // Entries of other files are compacted in place; kept never passes the position being read.
      pool->changed[kept++] = b;
    }
  }
  pool->changed.resize(kept);
  std::sort(mine.begin(), mine.end(),
            [](const Buffer* a, const Buffer* b) { return a->block < b->block; });
  int result = 1;
  for (std::size_t i = 0; i < mine.size();) {
    std::size_t end = i + 1;
    // Blocks 3, 4, 5 and 9 give one write of three blocks and one of a single block; 40
    // consecutive blocks go as 16, 16 and 8.
    while (end < mine.size() && end - i < kMostBlocksPerWrite &&
           mine[end]->block == mine[end - 1]->block + 1)
      ++end;
    const bool ok = end - i == 1 ? write_back(*mine[i]) : write_run(bf, mine.data() + i, end - i);
    for (std::size_t k = i; k < end; ++k) {
      if (ok) {
        mine[k]->listed = false;
      } else {
        pool->changed.push_back(mine[k]);  // still modified: it stays listed
      }
    }
    if (!ok) {
      poolerrno = POOL_EIO;
      result = -1;
    }
    i = end;
  }
  return result;
}

int close_block_file(BlockFile* bf) {
  if (!check_file(bf)) return -1;
  int result = flush_block_file(bf);
  // The flush's error is saved so that a pinned buffer found below does not replace it.
  int code = poolerrno;
  ++bf->pool->changes;
  for (Buffer& b : bf->pool->buffers) {
    if (b.file != bf->id) continue;
    if (b.pins > 0) {
      bf->pool->pinned -= 1;
      b.pins = 0;
      result = -1;
      if (code == POOL_ENONE) code = POOL_EPINNED;
    }
    // Emptying discards changes the flush could not write; the -1 result is the caller's only sign
    // of that.
    empty_buffer(bf->pool, b);
  }
  listunlink(state().blockfiles, bf);
  poolerrno = code;
  return result;
}

bool get_buffer(BlockFile* bf, std::int32_t block, BufferRef* out) {
  poolerrno = POOL_ENONE;
  if (!check_file(bf)) return false;
  Pool* pool = bf->pool;
  // A hit needs no file access and adds a pin, so each successful call needs its own release.
  if (auto* held = pool->holding.find(block_key(bf->id, block))) {
    auto it = *held;
    pin(pool, *it);
    to_mru(pool, it);
    *out = it;
    return true;
  }
  auto it = reusable(pool);
  if (it == pool->buffers.end()) return false;
  ++pool->transfers;
  if (!read_block(*bf->file, block, bf->blocksize, it->data.data(), bf->blocksize)) {
    poolerrno = POOL_EIO;
    return false;
  }
  poolerrno = POOL_ENONE;
  // The block is entered in holding only after the whole read succeeded. After a failed read the
  // buffer stays empty and unpinned.
  assign_buffer(pool, it, bf, block);
  pin(pool, *it);
  to_mru(pool, it);
  *out = it;
  return true;
}

unsigned char* get_block(BlockFile* bf, std::int32_t block, bool** checked) {
  BufferRef it;
  if (!get_buffer(bf, block, &it)) return nullptr;
  if (checked != nullptr) *checked = &it->checked;
  return it->data.data();
}

// The file is not read, and the zeroed buffer is not marked modified: it reaches the file only if
// the caller releases it as changed.
unsigned char* new_block(BlockFile* bf, std::int32_t block) {
  poolerrno = POOL_ENONE;
  if (!check_file(bf)) return nullptr;
  Pool* pool = bf->pool;
  auto it = reusable(pool);
  if (it == pool->buffers.end()) return nullptr;
  poolerrno = POOL_ENONE;
  ++pool->changes;
  assign_buffer(pool, it, bf, block);
  std::fill(it->data.begin(), it->data.end(), 0);
  it->checked = true;  // a zero block: a freed block, and the caller lays out what it holds
  pin(pool, *it);
  to_mru(pool, it);
  return it->data.data();
}

int release_buffer(BlockFile* bf, BufferRef it, bool changed, bool writenow) {
  poolerrno = POOL_ENONE;
  if (!check_file(bf)) return -1;
  if (it->file != bf->id) {
    poolerrno = POOL_ENOFILE;
    return -1;
  }
  unpin(bf->pool, *it);
  if (changed) {
    ++bf->pool->changes;
    // The stamp is taken at release, after the caller's change. Without a stamp function the
    // highest value is used.
    it->stamp = bf->stamp != nullptr ? bf->stamp(bf->hook_ctx) : ~std::uint64_t(0);
  }
  if (changed && writenow) {
    if (!write_stamped(bf, *it)) {
      poolerrno = POOL_EIO;
      return -1;
    }
    it->modified = false;
  } else if (changed) {
    mark_modified(bf->pool, *it);
  }
  to_mru(bf->pool, it);
  return 1;
}

namespace {

// The release of a buffer named by its bytes.
int release_by_data(BlockFile* bf, unsigned char* data, bool changed, bool writenow) {
  poolerrno = POOL_ENONE;
  if (!check_file(bf)) return -1;
  auto it = by_data(bf->pool, data);
  if (it == bf->pool->buffers.end()) {
    poolerrno = POOL_ENOFILE;
    return -1;
  }
  return release_buffer(bf, it, changed, writenow);
}

}  // namespace

int release_modified(BlockFile* bf, unsigned char* data, bool writenow) {
  return release_by_data(bf, data, true, writenow);
}

int release_unchanged(BlockFile* bf, unsigned char* data) {
  return release_by_data(bf, data, false, false);
}

void forget_block(BlockFile* bf, std::int32_t block) {
  if (!check_file(bf)) return;
  ++bf->pool->changes;
  auto* held = bf->pool->holding.find(block_key(bf->id, block));
  // A pinned block is left as it is; otherwise any unwritten change is dropped without a write.
  if (held != nullptr && (*held)->pins == 0) empty_buffer(bf->pool, **held);
}

bool forget_file(BlockFile* bf) {
  if (!check_file(bf)) return false;
  // Pins are checked in a pass of their own, so a refusal leaves every buffer of the file
  // untouched.
  for (Buffer& b : bf->pool->buffers) {
    if (b.file == bf->id && b.pins > 0) {
      poolerrno = POOL_EPINNED;
      return false;
    }
  }
  ++bf->pool->changes;
  for (Buffer& b : bf->pool->buffers)
    if (b.file == bf->id) empty_buffer(bf->pool, b);
  return true;
}

// Shows the bytes in memory, including changes not yet written. Nothing is pinned, so fn must not
// get or release blocks, which would reorder the list being walked.
void each_held(const BlockFile* bf,
               const std::function<void(std::int32_t, const unsigned char*)>& fn) {
  for (const Buffer& b : bf->pool->buffers)
    if (b.file == bf->id) fn(b.block, b.data.data());
}

void reset_pin_mark(Pool* pool) {
  // Restarts from the buffers pinned now, not from zero, so the mark is never below the current
  // count.
  if (pool != nullptr) pool->most_pinned = pool->pinned;
}

}  // namespace cbtpool
