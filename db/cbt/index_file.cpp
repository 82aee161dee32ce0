/*
 * Manages open index files over one shared buffer pool: it converts the header block to an
 * in-memory image and back, hands out and recycles blocks, and implements the calls around them.
 * cbtinit has to make the pool before cbtcreate or cbtopen can work, and cbtexit closes what is
 * still open before it destroys the pool. Handles opened on the same path share one record,
 * counted by usecount, and with it one header image. Allocation and freeing change the header in
 * that image only; flush_file takes it to block 0 when it differs from the copy last read or
 * written.
 */
#include "db/cbt/index_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "db/cbt/layer_state.h"
#include "platform/file.h"

using cbtstate::state;
namespace F = cbtformat;

namespace cbtfilelayer {

// In a new file with block size 512, bytes 0 and 1 are 00 02 and the rest up to offset 23 is zero,
// so the result is 0x0200. The loop stops short of the stored word, so the same function serves
// writing and testing.
int check_word(const unsigned char in[F::kHeaderBytes]) {
  int w = 0;
  for (int off = 0; off < F::kHdrCheck; off += 2) w ^= in[off] | (in[off + 1] << 8);
  return w & 0xFFFF;
}

void encode_header(const cbtheader& h, unsigned char out[F::kHeaderBytes]) {
  put16(out + F::kHdrBlockSize, h.blocksize);
  put32(out + F::kHdrRoot, h.root);
  put32(out + F::kHdrHighest, h.highest);
  put32(out + F::kHdrFirstLeaf, h.firstleaf);
  put32(out + F::kHdrLastLeaf, h.lastleaf);
  put32(out + F::kHdrFreeHead, h.freehead);
  put16(out + F::kHdrHeight, h.height);
  // Must come last: the word is computed from the 24 bytes just stored in out.
  put16(out + F::kHdrCheck, check_word(out));
}

// Leaves *h untouched on a mismatch. Ranges are left to the caller: 26 zero bytes pass with block
// size 0, which cbtopen then refuses.
bool decode_header(const unsigned char in[F::kHeaderBytes], cbtheader* h) {
  if (check_word(in) != (in[F::kHdrCheck] | (in[F::kHdrCheck + 1] << 8))) return false;
  h->blocksize = get16(in + F::kHdrBlockSize);
  h->root = get32(in + F::kHdrRoot);
  h->highest = get32(in + F::kHdrHighest);
  h->firstleaf = get32(in + F::kHdrFirstLeaf);
  h->lastleaf = get32(in + F::kHdrLastLeaf);
  h->freehead = get32(in + F::kHdrFreeHead);
  h->height = get16(in + F::kHdrHeight);
  return true;
}

bool check_handle(const cbthandle* h) {
  // The pointer is looked up among the live handles before h->file is read, so one that is not in
  // the list is never followed.
  if (h == nullptr || listfind(state().handles, h) == 0) {
    cbterrno = CBT_ENOHANDLE;
    return false;
  }
  if (listfind(state().files, h->file) == 0) {
    cbterrno = CBT_ENOFILE;
    return false;
  }
  return true;
}

namespace {

// The node's header and slots stay inside the block: what the tree code relies on before it
// reads slots and keys.
bool plausible_node(const unsigned char* d, int bs, std::int32_t highest) {
  const std::int32_t first = get32(d + F::kNodeLeftmost);
  // The rest of a freed block is leftover content with nothing to check. A newly appended zero
  // block also passes here, which the final get() in allocate_block depends on.
  if (first == F::kFreeMark) return true;
  const bool leaf = first == F::kLeafMark;
  if (!leaf && (first < 1 || first > highest)) return false;
  const int ss = leaf ? F::kLeafSlotBytes : F::kInnerSlotBytes;
  const int count = get16(d + F::kNodeCount);
  const int ks = get16(d + F::kNodeKeyStart);
  // An inner node with 3 slots ends them at 16 + 3 * 12 = 52, so its key area may start anywhere
  // from 52 to the block size. A count of -1 is legal only in an inner node, and max() keeps it
  // from lowering that sum.
  if (count < (leaf ? 0 : -1) || F::kNodeHeaderBytes + std::max(count, 0) * ss > ks || ks > bs)
    return false;
  for (int i = 0; i < count; ++i) {
    const unsigned char* s = d + F::kNodeHeaderBytes + i * ss;
    const int off = get16(s + F::kSlotKeyOffset), len = get16(s + F::kSlotKeyLength);
    // ks is at least 16 by now, so a negative offset fails here too. An empty key may lie exactly
    // at bs.
    if (len < 0 || off < ks || off + len > bs) return false;
    if (!leaf) {
      const std::int32_t c = get32(s + F::kSlotChild);
      if (c < 1 || c > highest) return false;
    }
  }
  return true;
}

}  // namespace

bool Pin::get(cbtfile* f, std::int32_t block) {
  if (!get_raw(f, block)) return false;
  // Checked once after each read from the disk: the tree code keeps a node sound while it is
  // in the pool, and the highest block number a child may have only grows.
  if (!buf_->checked && block != 0) {
    if (!plausible_node(data_, f->header.blocksize, f->header.highest)) {
      // Comes before the error code is set, because release() may store CBT_ERELEASE in cbterrno.
      release();
      cbterrno = CBT_ENOCHILD;
      return false;
    }
    buf_->checked = true;
  }
  return true;
}

bool Pin::get_raw(cbtfile* f, std::int32_t block) {
  // Gives back whatever the Pin held, so one Pin can step from block to block; after a failed
  // fetch it is empty.
  release();
  if (!cbtpool::get_buffer(f->blockfile, block, &buf_)) {
    cbterrno = CBT_EREAD;
    return false;
  }
  file_ = f;
  data_ = buf_->data.data();
  block_ = block;
  dirty_ = false;
  held_ = true;
  return true;
}

void Pin::adopt(cbtfile* f, std::int32_t block, unsigned char* data, bool modified) {
  release();
  file_ = f;
  data_ = data;
  block_ = block;
  dirty_ = modified;
  // Makes release() give the block back by its data pointer, as no BufferRef belongs to an adopted
  // block.
  held_ = false;
}

void Pin::release() {
  // data_ is cleared below, so an explicit release followed by the destructor returns the block
  // only once.
  if (data_ == nullptr) return;
  int r;
  if (held_) {
    r = cbtpool::release_buffer(file_->blockfile, buf_, dirty_, false);
  } else {
    r = dirty_ ? cbtpool::release_modified(file_->blockfile, data_, false)
               : cbtpool::release_unchanged(file_->blockfile, data_);
  }
  if (r != 1) cbterrno = CBT_ERELEASE;
  data_ = nullptr;
  dirty_ = false;
  held_ = false;
}

// A recycled block still carries its free mark and old bytes, so the caller has to initialise it
// before using it as a node.
bool allocate_block(cbtfile* f, Pin* pin) {
  cbtheader& h = f->header;
  if (h.freehead != 0) {
    if (!pin->get_raw(f, h.freehead)) return false;
    if (get32(pin->data()) != F::kFreeMark) {  // a free list into the tree: never reuse it
      pin->release();
      cbterrno = CBT_ENOCHILD;
      return false;
    }
    // With a free list of 7, 3, this hands out block 7 and makes 3 the head. The head moves only
    // after the block was fetched and its mark checked.
    h.freehead = get32(pin->data() + F::kFreeNext);
    return true;
  }
  // The highest number is 0 in a new file, so the first block handed out is 1 and never the header
  // block.
  const std::int32_t n = h.highest + 1;
  unsigned char* d = cbtpool::new_block(f->blockfile, n);
  if (d == nullptr) {
    cbterrno = CBT_ENOBUF;
    return false;
  }
  if (cbtpool::release_modified(f->blockfile, d, true) != 1) {
    // The buffer still claims the block: empty it again so that no stale image remains.
    cbtpool::forget_block(f->blockfile, n);
    cbterrno = CBT_EWRITE;
    return false;
  }
  h.highest = n;  // only once the block is on disk
  return pin->get(f, n);
}

bool free_block(cbtfile* f, Pin* pin) {
  cbtheader& h = f->header;
  unsigned char* d = pin->data();
  // Both links are read before the block is marked: the free list link goes to offset 4, where the
  // left link is, and the free mark overwrites the leaf mark at offset 0.
  const std::int32_t left = get32(d + F::kNodeLeft);
  const std::int32_t right = get32(d + F::kNodeRight);
  if (get32(d + F::kNodeLeftmost) == F::kLeafMark) {
    // Only the leaf level has its ends in the header. For a sole leaf both links are 0, so both
    // ends become 0; root and height are not adjusted here.
    if (left == 0) h.firstleaf = right;
    if (right == 0) h.lastleaf = left;
  }
  if (left != 0) {
    Pin l;
    if (!l.get(f, left)) return false;
    put32(l.data() + F::kNodeRight, right);
    l.modified();
  }
  if (right != 0) {
    Pin r;
    if (!r.get(f, right)) return false;
    put32(r.data() + F::kNodeLeft, left);
    r.modified();
  }
  put32(d + F::kFreeNext, h.freehead);
  put32(d + F::kNodeLeftmost, F::kFreeMark);
  h.freehead = pin->block();
  pin->modified();
  return true;
}

void reset_handles(cbtfile* f) {
  for (cbthandle* x = state().handles.get(); x != nullptr; x = x->next.get()) {
    if (x->file != f) continue;
    x->status = CBT_BEFORE_FIRST;
    x->block = -1;
    x->slot = -1;
    x->markstatus = -1;
    x->markblock = -1;
    x->markslot = -1;
    x->seen.valid = false;
  }
}

int write_header(cbtfile* f) {
  unsigned char* d = cbtpool::get_block(f->blockfile, 0);
  if (d == nullptr) {
    cbterrno = CBT_EREAD;
    return -1;
  }
  encode_header(f->header, d);
  if (cbtpool::release_modified(f->blockfile, d, true) != 1) {
    cbterrno = CBT_EWRITE;
    return -1;
  }
  // Copied only after a successful write, so after a failure the two images still differ and the
  // next flush tries again.
  f->ondisk = f->header;
  return 1;
}

}  // namespace cbtfilelayer

using namespace cbtfilelayer;

namespace {

// 0 gives 512, 20 or a negative size gives 37, and 1000 stays 1000. The upper limit is the buffer
// size, which cbtcreate tests.
int apply_block_size_rule(int size) {
  if (size == 0) return F::kDefaultBlockSize;
  if (size < F::kMinBlockSize) return F::kMinBlockSize;
  return size;
}

cbtfile* find_file(const std::string& path) {
  // Paths are compared as text, so handles share a record only when they were opened with the same
  // spelling.
  for (cbtfile* f = state().files.get(); f != nullptr; f = f->next.get())
    if (f->path == path) return f;
  return nullptr;
}

// Finds or makes the open-file record and a handle on it. *made tells whether the record is
// new. Null with 5 when memory runs out (a new record is released again).
cbthandle* make_handle(const std::string& path, cbtcmpfn cmp, bool* made) {
  cbtfile* f = find_file(path);
  *made = false;
  try {
    if (f == nullptr) {
      auto rec = std::make_unique<cbtfile>();
      rec->path = path;
      f = rec.get();
      // *made is set after this push, so the catch block unlinks only a record that is in the
      // list. usecount stays as it is; the callers raise it once the open or create has succeeded.
      listpush(state().files, std::move(rec));
      *made = true;
    }
    auto h = std::make_unique<cbthandle>();
    h->file = f;
    h->cmp = cmp != nullptr ? cmp : cbtdefaultcmp;
    cbthandle* raw = h.get();
    listpush(state().handles, std::move(h));
    return raw;
  } catch (const std::bad_alloc&) {
    if (*made) listunlink(state().files, f);
    cbterrno = CBT_ENOMEM;
    return nullptr;
  }
}

// Releases a handle made for a failed open or create, and its record when it was made for it.
void drop_handle(cbthandle* h, bool made) {
  // Read first, because unlinking releases the handle.
  cbtfile* f = h->file;
  listunlink(state().handles, h);
  if (made) listunlink(state().files, f);
}

}  // namespace

// Reads the file directly and not through the pool, so it also works before cbtinit.
int cbtblocksize(const std::string& path) {
  auto file = mv::file_system().open(path, mv::OpenMode::read_write);
  if (!file) {
    cbterrno = CBT_EOPEN;
    return -1;
  }
  unsigned char hdr[F::kHeaderBytes];
  if (file->read_at(0, hdr, sizeof hdr) != static_cast<long>(sizeof hdr)) {
    cbterrno = CBT_EREAD;
    return -1;
  }
  cbtheader h;
  if (!decode_header(hdr, &h)) {
    cbterrno = CBT_ECHECK;
    return -1;
  }
  return h.blocksize;
}

cbthandle* cbtcreate(const std::string& path, cbtcmpfn cmp, int blocksize) {
  cbterrno = CBT_ENONE;
  blocksize = apply_block_size_rule(blocksize);
  if (state().bufsize < blocksize) {
    cbterrno = CBT_EBLOCKSIZE;
    return nullptr;
  }
  if (state().pool == nullptr) {
    cbterrno = CBT_ENOINIT;
    return nullptr;
  }
  // Creating a file that handles have open would empty it under them.
  if (cbtfile* open = find_file(path); open != nullptr && open->usecount > 0) {
    cbterrno = CBT_ECREATE;
    return nullptr;
  }
  bool made = false;
  cbthandle* h = make_handle(path, cmp, &made);
  if (h == nullptr) return nullptr;
  cbtfile* f = h->file;
  {
    auto file = mv::file_system().open(path, mv::OpenMode::create_no_link);
    if (!file) {
      drop_handle(h, made);
      cbterrno = CBT_ECREATE;
      return nullptr;
    }
    // The block size must be in the file before open_block_file runs, since that call receives
    // only the path and the pool. The scope ends the direct file object before the pool opens the
    // same path.
    unsigned char two[2];
    put16(two, blocksize);
    if (file->write_at(0, two, 2) != 2) {
      drop_handle(h, made);
      cbterrno = CBT_EWRITE;
      return nullptr;
    }
  }
  f->blockfile = cbtpool::open_block_file(path, state().pool);
  if (f->blockfile == nullptr) {
    drop_handle(h, made);
    cbterrno = CBT_EOPEN;
    return nullptr;
  }
  f->header = cbtheader{};
  f->header.blocksize = blocksize;
  unsigned char* d = cbtpool::new_block(f->blockfile, 0);
  int code = CBT_ENONE;
  if (d == nullptr) {
    code = CBT_ENOBUF;
  } else {
    encode_header(f->header, d);
    if (cbtpool::release_modified(f->blockfile, d, true) != 1) code = CBT_EWRITE;
    f->ondisk = f->header;
  }
  // Failures after the pool has opened the file meet here: the block file is closed while the
  // record still points to it, and cbterrno is set last so that the cleanup cannot replace the
  // code.
  if (code != CBT_ENONE) {
    cbtpool::close_block_file(f->blockfile);
    f->blockfile = nullptr;
    drop_handle(h, made);
    cbterrno = code;
    return nullptr;
  }
  ++f->usecount;
  return h;
}

cbthandle* cbtopen(const std::string& path, cbtcmpfn cmp, bool readonly) {
  cbterrno = CBT_ENONE;
  if (state().pool == nullptr) {
    cbterrno = CBT_ENOINIT;
    return nullptr;
  }
  bool made = false;
  cbthandle* h = make_handle(path, cmp, &made);
  if (h == nullptr) return nullptr;
  cbtfile* f = h->file;
  // Only the first handle reads the header, and only its readonly flag reaches the pool. Later
  // handles take the shared image as it stands, including changes not yet flushed.
  if (f->usecount == 0) {
    f->blockfile = cbtpool::open_block_file(path, state().pool, readonly);
    if (f->blockfile == nullptr) {
      const int code = poolerrno == POOL_EBLOCKSIZE ? CBT_EBLOCKSIZE : CBT_EOPEN;
      drop_handle(h, made);
      cbterrno = code;
      return nullptr;
    }
    unsigned char* d = cbtpool::get_block(f->blockfile, 0);
    int code = CBT_ENONE;
    if (d == nullptr) {
      code = CBT_EREAD;
    } else {
      cbtheader hdr;
      if (!decode_header(d, &hdr))
        code = CBT_ECHECK;
      else if (hdr.blocksize < F::kMinBlockSize || hdr.blocksize != f->blockfile->blocksize)
        code = CBT_EOPEN;  // not a block size any index file can have
      else
        f->header = f->ondisk = hdr;
      // Also reached with a bad header, so block 0 is no longer pinned when the block file is
      // closed below.
      cbtpool::release_unchanged(f->blockfile, d);
    }
    if (code != CBT_ENONE) {
      cbtpool::close_block_file(f->blockfile);
      f->blockfile = nullptr;
      drop_handle(h, made);
      cbterrno = code;
      return nullptr;
    }
  }
  ++f->usecount;
  return h;
}

namespace {

int flush_file(cbtfile* f) {
  int code = CBT_ENONE;
  // Blocks go out before the header, so after a full success the header on disk refers to blocks
  // already written.
  if (cbtpool::flush_block_file(f->blockfile) != 1) code = CBT_EFLUSH;
  const int saved = cbterrno;
  // The header is attempted even when the block flush failed, but the first failure is the one
  // reported.
  if (!(f->header == f->ondisk) && write_header(f) != 1 && code == CBT_ENONE) code = cbterrno;
  cbterrno = code != CBT_ENONE ? code : saved;
  return code == CBT_ENONE ? 1 : -1;
}

}  // namespace

int cbtflush(cbthandle* h) {
  cbterrno = CBT_ENONE;
  if (!check_handle(h)) return -1;
  return flush_file(h->file);
}

int cbtsetwritehook(cbthandle* h, cbtwritehookfn fn, void* ctx, cbtstampfn stamp) {
  if (!check_handle(h)) return -1;
  // The hook sits in the block file, so it applies to every handle on the file. A null fn also
  // clears the stamp function and the context.
  h->file->blockfile->before_write = fn;
  h->file->blockfile->stamp = fn != nullptr ? stamp : nullptr;
  h->file->blockfile->hook_ctx = fn != nullptr ? ctx : nullptr;
  return 1;
}

int cbtdiscard(cbthandle* h) {
  if (!check_handle(h)) return -1;
  cbtfile* f = h->file;
  if (!cbtpool::forget_file(f->blockfile)) {
    cbterrno = CBT_ERELEASE;
    return -1;
  }
  // Blocks appended since the last header write drop out again: if the disk header says 4 and the
  // image had reached 6, the next block appended is 5. Cursors may stand on such blocks, hence the
  // reset that follows.
  f->header = f->ondisk;
  reset_handles(f);
  return 1;
}

int cbtclose(cbthandle* h) {
  cbterrno = CBT_ENONE;
  if (!check_handle(h)) return -1;
  cbtfile* f = h->file;
  // Each close flushes, not only the last. On failure the handle stays open and counted, so the
  // caller can try again.
  if (flush_file(f) != 1) return -1;
  listunlink(state().handles, h);
  if (--f->usecount > 0) return 1;
  int result = 1;
  if (cbtpool::close_block_file(f->blockfile) != 1) {
    cbterrno = CBT_ECLOSE;
    result = -1;
  }
  // The record goes even when closing the block file failed; the handle is already gone, so -1
  // here only reports the error.
  listunlink(state().files, f);
  return result;
}

int cbtinit(int count, int size) {
  if (state().pool != nullptr) {
    cbterrno = CBT_EINIT;
    return -1;
  }
  if (count == 0) count = 5;
  count = std::max(count, kCbtMinBuffers);
  // A size of 20 becomes 512, while 30 is kept, although cbtcreate then finds no block size small
  // enough for it.
  if (size == 0 || size < 26) size = 512;
  cbtpool::Pool* p = cbtpool::create_pool(size, count);
  if (p == nullptr) {
    cbterrno = CBT_ENOMEM;
    return -1;
  }
  state().pool = p;
  state().bufsize = size;
  state().nbufs = count;
  return 1;
}

int cbtexit() {
  cbterrno = CBT_ENONE;
  if (state().pool == nullptr) {
    cbterrno = CBT_ENOINIT;
    return -1;
  }
  int first = CBT_ENONE;
  // Each pass removes the head handle, through cbtclose or by force below, so the loop ends even
  // if flushes keep failing. cbtclose resets cbterrno each time, which is why the first error is
  // kept in first.
  while (state().handles) {
    cbthandle* h = state().handles.get();
    if (cbtclose(h) != 1) {
      if (first == CBT_ENONE) first = cbterrno;
      // Closed once, failure or not: the handle goes, and its file when it was the last.
      if (listfind(state().handles, h) == 1) {
        cbtfile* f = h->file;
        listunlink(state().handles, h);
        if (--f->usecount <= 0) {
          cbtpool::close_block_file(f->blockfile);
          listunlink(state().files, f);
        }
      }
    }
  }
  if (cbtpool::destroy_pool(state().pool) != 1 && first == CBT_ENONE) first = 4;
  state().pool = nullptr;
  state().bufsize = 0;
  state().nbufs = 0;
  cbterrno = first;
  return first == CBT_ENONE ? 1 : -1;
}

int cbtbufsize() { return state().bufsize; }

int cbtnbufs() { return state().nbufs; }

int cbtaddbufs(int n) {
  if (state().pool == nullptr) {
    cbterrno = CBT_ENOINIT;
    return 0;
  }
  if (n <= 0) return 0;
  const int added = cbtpool::add_buffers(state().pool, n);
  // A partial result counts: if 10 are asked for and 6 are added, the total grows by 6 and 6 is
  // returned with CBT_ENOMEM set.
  if (added < n) cbterrno = CBT_ENOMEM;
  state().nbufs += added;
  return added;
}

int cbtdelbufs(int n) {
  if (state().pool == nullptr) {
    cbterrno = CBT_ENOINIT;
    return 0;
  }
  // Limits the request so that at least kCbtMinBuffers remain; when the pool is already at that
  // minimum, n becomes 0 and nothing is removed.
  n = std::min(n, state().nbufs - kCbtMinBuffers);
  if (n <= 0) return 0;
  const int removed = cbtpool::remove_buffers(state().pool, n);
  state().nbufs -= removed;
  return removed;
}
