// The data file: header, the chain of length-worded blocks, record storage and the reuse of
// free blocks through the free-space entries of the index file (format.h).
//
// Writes are ordered so that the block chain read from the first block position is whole after
// every single write, and so that a failed write can be taken back:
//   - an append is one write of the whole block; when it fails (a full disk writes part of it)
//     the file is cut back to its length before it;
//   - a block placed in a free block, and a record rewritten in its own block, get their
//     contents first (with the length word of a free rest or tail behind them, inside the old
//     block), their own length word last; the bytes written over are kept and written back
//     when the operation fails;
//   - the free-space entries and the index keys change only after the data file holds the
//     record (records.cpp), so an index entry never names a block that is not written;
//   - nothing is appended behind a chain that is broken (a block running past the end of the
//     file, a zero length word): the chain is read at open.
// The writes go to the data cache (data_cache.h), which puts them down later in this same order
// (a record's contents and length word joined into one call, appends into one), and always
// before any block of the index file reaches the disk (the index file's write hook).
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "db/isam/internal.h"

namespace isam {
namespace {

using isamformat::kMaxContent;

void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

int get16s(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

int write_length(ISAMDB* db, std::int32_t pos, int length) {
  db->cached_pos = 0;
  unsigned char b[2];
  put16(b, length);
  if (db->data->write_at(static_cast<std::uint64_t>(pos), b, 2) != 2) {
    db->data_end = -1;
    return fail(ISAM_EIO);
  }
  if (pos + 2 > db->data_end && db->data_end >= 0) db->data_end = pos + 2;
  return 1;
}

// Reads the free-space entry the free-space handle stands on: kind byte, the number in the key
// and the data value. 1, or -1 (9).
int read_free_entry(ISAMDB* db, unsigned char* kind, std::int64_t* keynum, std::int32_t* data) {
  unsigned char key[10] = {0};
  int len = 0;
  if (cbtkeylen(db->freesp, &len) != 1 || cbtkey(db->freesp, key, 10) != 1 ||
      cbtcurrent(db->freesp, data) != 1)
    return fail(ISAM_ECBT);
  *kind = len > 0 ? key[0] : 0;
  if (*kind == isamformat::kFreePositionByte && len == isamformat::kFreePositionKeyBytes)
    *keynum = static_cast<std::int32_t>((std::uint32_t(key[1]) << 24) | (std::uint32_t(key[2]) << 16) |
                                        (std::uint32_t(key[3]) << 8) | key[4]);
  else if (*kind == isamformat::kFreeSizeByte && len == isamformat::kFreeSizeKeyBytes)
    *keynum = (key[1] << 8) | key[2];
  else if (*kind >= isamformat::kFreePositionByte)
    return fail(ISAM_ECORRUPT);  // a free-space entry of the wrong length
  return 1;
}

int cbt_ok(int r) { return r == 1 ? 1 : fail(ISAM_ECBT); }

// ---- The free-space view (ISAMDB::freeview) ------------------------------------------------

// True when the chain read at open has a free block of size content bytes at pos.
bool in_chain(const std::vector<std::pair<std::int32_t, int>>& chain, std::int32_t pos, int size) {
  auto it = std::lower_bound(chain.begin(), chain.end(), std::pair<std::int32_t, int>{pos, 0});
  return it != chain.end() && it->first == pos && it->second == size;
}

// Reads the free-space entries into the view when it has not been read, leaving out (and
// dropping from the tree at the next flush) those that name no free block of the chain read at
// open. True when the view is used.
bool view_ready(ISAMDB* db) {
  ISAMDB::FreeView& v = db->freeview;
  if (v.state != 0) return v.state == 1;
  v.state = -1;
  std::int32_t data = 0;
  const unsigned char first[1] = {isamformat::kFreePositionByte};
  const int saved = isamerrno;
  int r = cbtfind(db->freesp, first, 1, &data);
  for (; r == 2 || r == 3 || r == 1; r = cbtnext(db->freesp, &data)) {
    unsigned char kind = 0;
    std::int64_t k = 0;
    // A position with its top bit set sorts last among the bytes of the keys but first as a
    // number: such an entry (only a damaged file has one) leaves the view unused.
    if (read_free_entry(db, &kind, &k, &data) < 0 || (kind == isamformat::kFreePositionByte && k < 0)) {
      isamerrno = saved;
      v.positions.clear();
      v.sizes.clear();
      v.log.clear();
      v.chain_read = false;
      v.chain.clear();
      return false;
    }
    const bool by_position = kind == isamformat::kFreePositionByte;
    const std::int32_t pos = by_position ? static_cast<std::int32_t>(k) : data;
    const int size = by_position ? data : static_cast<int>(k);
    if (v.chain_read && !in_chain(v.chain, pos, size)) {
      // Stale: the tree loses it at the next flush.
      v.log.drops.insert(FreeEntry{kind, static_cast<std::int32_t>(k), data});
      continue;
    }
    if (by_position) v.positions[pos] = size;
    else v.sizes.insert({size, pos});
  }
  if (r != ISAM_AFTER_LAST) {
    v.positions.clear();
    v.sizes.clear();
    v.log.clear();
    v.chain_read = false;
    v.chain.clear();
    return false;
  }
  // Free blocks of the chain that the tree does not name (their entries waited in memory when
  // the last session ended without a close) join the view, and the tree at the next flush.
  if (v.chain_read) {
    try {
      for (const auto& [pos, size] : v.chain) {
        if (size > isamformat::kMaxContent) continue;  // no entry can say so much
        if (v.positions.emplace(pos, size).second)
          v.log.adds.insert(FreeEntry{isamformat::kFreePositionByte, pos, size});
        if (v.sizes.insert({size, pos}).second)
          v.log.adds.insert(FreeEntry{isamformat::kFreeSizeByte, size, pos});
      }
    } catch (const std::bad_alloc&) {
      // Without them the blocks stay unused until a copy; the view is still sound.
    }
  }
  v.chain_read = false;
  v.chain.clear();
  v.chain.shrink_to_fit();
  v.state = 1;
  return true;
}

// The entry of a free-space key of len bytes and its data value.
FreeEntry entry_of(const unsigned char* k, int len, std::int32_t data) {
  FreeEntry e;
  e.kind = k[0];
  e.data = data;
  if (len >= 5 && k[0] == isamformat::kFreePositionByte)
    e.number = static_cast<std::int32_t>((std::uint32_t(k[1]) << 24) | (std::uint32_t(k[2]) << 16) |
                                         (std::uint32_t(k[3]) << 8) | k[4]);
  else
    e.number = (k[1] << 8) | k[2];
  return e;
}

// One change of one free-space entry: the entry taken out (okey) and the one put in (nkey),
// either null. While the view is used it changes alone (the tree follows at the next flush);
// else the tree is changed at once.
int tree_change(ISAMDB* db, const unsigned char* okey, int olen, std::int32_t odata, const unsigned char* nkey,
                int nlen, std::int32_t ndata) {
  if (db->freeview.state != 1) return 0;
  const FreeEntry o = okey != nullptr ? entry_of(okey, olen, odata) : FreeEntry{};
  const FreeEntry n = nkey != nullptr ? entry_of(nkey, nlen, ndata) : FreeEntry{};
  change_view(db, okey != nullptr ? &o : nullptr, nkey != nullptr ? &n : nullptr);
  return 1;
}

int tree_insert(ISAMDB* db, const unsigned char* key, int len, std::int32_t data, int dups) {
  if (tree_change(db, nullptr, 0, 0, key, len, data) == 1) return 1;
  return cbtinsert(db->freesp, key, len, data, dups);
}
int tree_delete(ISAMDB* db, const unsigned char* key, int len, std::int32_t data) {
  if (tree_change(db, key, len, data, nullptr, 0, 0) == 1) return 1;
  return cbtdelete(db->freesp, key, len, data);
}
int tree_replace(ISAMDB* db, const unsigned char* okey, int olen, std::int32_t odata, const unsigned char* nkey,
                 int nlen, std::int32_t ndata) {
  if (tree_change(db, okey, olen, odata, nkey, nlen, ndata) == 1) return 1;
  return cbtreplace(db->freesp, okey, olen, odata, nkey, nlen, ndata, 1);
}

int insert_free(ISAMDB* db, std::int32_t pos, int size) {
  unsigned char sk[3], pk[5];
  free_size_key(size, sk);
  free_position_key(pos, pk);
  if (cbt_ok(tree_insert(db, sk, 3, pos, 1)) < 0) return -1;
  return cbt_ok(tree_insert(db, pk, 5, size, 0));
}

int delete_free(ISAMDB* db, std::int32_t pos, int size) {
  unsigned char sk[3], pk[5];
  free_size_key(size, sk);
  free_position_key(pos, pk);
  if (cbt_ok(tree_delete(db, sk, 3, pos)) < 0) return -1;
  return cbt_ok(tree_delete(db, pk, 5, size));
}

// Replaces the entries of the free block (pos, size) by those of (npos, nsize).
int replace_free(ISAMDB* db, std::int32_t pos, int size, std::int32_t npos, int nsize) {
  unsigned char sk[3], pk[5], nsk[3], npk[5];
  free_size_key(size, sk);
  free_position_key(pos, pk);
  free_size_key(nsize, nsk);
  free_position_key(npos, npk);
  if (cbt_ok(tree_replace(db, sk, 3, pos, nsk, 3, npos)) < 0) return -1;
  return cbt_ok(tree_replace(db, pk, 5, size, npk, 5, nsize));
}

bool valid_size(std::int64_t s) { return s >= 1 && s <= kMaxContent; }

// True when the data file holds a free block of size content bytes at pos.
bool is_free_block(ISAMDB* db, std::int32_t pos, int size) {
  int length = 0;
  if (pos < db->firstblock || read_length(db, pos, &length) < 0) {
    isamerrno = 0;
    return false;
  }
  return length == -size && std::int64_t(pos) + 2 + size <= data_size(db);
}

}  // namespace

std::int64_t data_size(ISAMDB* db) {
  if (db->data_end < 0) db->data_end = db->data->size();
  return db->data_end;
}

int read_length(ISAMDB* db, std::int32_t pos, int* length) {
  if (pos > 0 && pos == db->cached_pos) {
    *length = db->cached_length;
    return 1;
  }
  unsigned char b[2];
  if (pos <= 0 || db->data->read_at(static_cast<std::uint64_t>(pos), b, 2) != 2)
    return fail(ISAM_EIO);
  *length = get16s(b);
  db->cached_pos = pos;
  db->cached_length = *length;
  db->cached_bytes.clear();
  return 1;
}

int read_length_ahead(ISAMDB* db, std::int32_t pos, int* length) {
  if (pos > 0 && pos == db->cached_pos) {
    *length = db->cached_length;
    return 1;
  }
  if (pos <= 0) return fail(ISAM_EIO);
  // At most this many bytes, and none past the end of the page the length word ends in.
  constexpr std::uint64_t kAhead = 512;
  const std::uint64_t ps = db->data->page_size();
  const std::uint64_t at = static_cast<std::uint64_t>(pos);
  const std::uint64_t end = std::min(at + kAhead, (at + 2 + ps - 1) / ps * ps);
  std::array<unsigned char, kAhead> b;
  const long got = db->data->read_passing(at, b.data(), static_cast<std::size_t>(end - at));
  if (got < 2) return fail(ISAM_EIO);
  *length = get16s(b.data());
  db->cached_pos = pos;
  db->cached_length = *length;
  db->cached_bytes.assign(b.begin() + 2, b.begin() + got);
  return 1;
}

int read_contents(ISAMDB* db, std::int32_t pos, int count, char* buf) {
  if (count <= 0) return 1;
  if (pos > 0 && pos == db->cached_pos && static_cast<std::size_t>(count) <= db->cached_bytes.size()) {
    std::memcpy(buf, db->cached_bytes.data(), static_cast<std::size_t>(count));
    return 1;
  }
  if (db->data->read_at(static_cast<std::uint64_t>(pos) + 2, buf, static_cast<std::size_t>(count)) != count)
    return fail(ISAM_EIO);
  return 1;
}

void split_contents(char* buf, int count, const char** ptrs, int fieldcount) {
  int i = 0, at = 0;
  while (i < fieldcount && at < count) {
    const void* nul = std::memchr(buf + at, 0, static_cast<std::size_t>(count - at));
    if (nul == nullptr) break;
    ptrs[i++] = buf + at;
    at = static_cast<int>(static_cast<const char*>(nul) - buf) + 1;
  }
  for (; i <= fieldcount; ++i) ptrs[i] = nullptr;
}

std::int64_t content_length(ISAMDB* db, const char* const* fields) {
  std::int64_t n = 0;
  for (int i = 0; i < db->fieldcount; ++i) n += (fields[i] != nullptr ? std::strlen(fields[i]) : 0) + 1;
  return n;
}

namespace {

// A record's contents: its field values, each followed by one NUL byte.
std::vector<unsigned char> encode_fields(ISAMDB* db, const char* const* fields) {
  std::vector<unsigned char> out;
  out.reserve(static_cast<std::size_t>(content_length(db, fields)) + 2);  // room for a length word behind
  for (int i = 0; i < db->fieldcount; ++i) {
    const char* v = fields[i] != nullptr ? fields[i] : "";
    out.insert(out.end(), v, v + std::strlen(v) + 1);
  }
  return out;
}

int write_bytes(ISAMDB* db, std::int64_t off, const unsigned char* p, std::size_t n) {
  db->cached_pos = 0;
  if (n == 0) return 1;
  if (db->data->write_at(static_cast<std::uint64_t>(off), p, n) != static_cast<long>(n)) {
    db->data_end = -1;
    return fail(ISAM_EIO);
  }
  std::int64_t end = off + static_cast<std::int64_t>(n);
  if (db->data_end >= 0 && end > db->data_end) db->data_end = end;
  return 1;
}

// Cuts the data file back to its length before an append. When the cut itself fails the
// file may end in a part of a block: no later append may land behind it.
void cut_back(ISAMDB* db, std::int64_t end) {
  db->cached_pos = 0;
  if (db->data->truncate(static_cast<std::uint64_t>(end)) == 0) {
    db->data_end = end;
  } else {
    db->data_end = -1;
    db->chain_end = -1;
  }
}

// Puts back the bytes a change wrote over: the length word first (it decides what the chain
// holds), then the contents.
void put_back(ISAMDB* db, const DataChange& c) {
  int saved = isamerrno;
  if (c.old_end >= 0) {
    cut_back(db, c.old_end);
  } else {
    if (c.undo_length != 0) write_length(db, c.pos, c.undo_length);
    write_bytes(db, std::int64_t(c.pos) + 2, c.undo_bytes.data(), c.undo_bytes.size());
  }
  isamerrno = saved;
}

}  // namespace

std::int32_t place_block(ISAMDB* db, int needed, DataChange* c) {
  *c = DataChange{};
  c->length = needed;
  if (db->freesp != nullptr) {
    std::int32_t data = 0;
    unsigned char kind = 0;
    std::int64_t size = 0;
    int r;
    if (view_ready(db)) {
      // The last entry of the tree is the last size entry when there is one.
      r = 1;
      if (!db->freeview.sizes.empty()) {
        kind = isamformat::kFreeSizeByte;
        size = db->freeview.sizes.rbegin()->first;
        data = db->freeview.sizes.rbegin()->second;
      }
    } else {
      r = cbtlast(db->freesp, &data);
      if (r == -1) return fail(ISAM_ECBT), 0;
      if (r == 1 && read_free_entry(db, &kind, &size, &data) < 0) return 0;
    }
    if (r == 1) {
      std::int32_t p = data;
      if (kind == isamformat::kFreeSizeByte && size >= needed && !is_free_block(db, p, static_cast<int>(size))) {
        // The entries name a block that is not free in the data file (an index file left
        // behind by a crash): they are dropped, and the record is appended instead of being
        // written over live data.
        delete_free(db, p, static_cast<int>(size));
        isamerrno = 0;
      } else if (kind == isamformat::kFreeSizeByte && size >= needed) {
        c->pos = p;
        c->free_size = static_cast<int>(size);
        // A whole free block taken keeps its length word: the spare bytes stay in the record.
        if (needed + 2 >= c->free_size) c->length = c->free_size;
        return p;
      }
    }
  }
  std::int64_t end = data_size(db);
  if (end < 0) return fail(ISAM_EIO), 0;
  // Nothing is ever appended behind a chain that does not reach the end of the file.
  if (db->chain_end != end) return fail(ISAM_EIO), 0;
  if (end + needed + 2 > std::numeric_limits<std::int32_t>::max()) return fail(ISAM_EIO), 0;
  c->pos = static_cast<std::int32_t>(end);
  c->old_end = end;
  return c->pos;
}

int write_placed(ISAMDB* db, DataChange& c, const char* const* fields) {
  std::vector<unsigned char> contents = encode_fields(db, fields);
  if (c.old_end >= 0) {
    // An append: the block in one write; a failure (a full disk writes part of it) cuts the
    // file back.
    std::vector<unsigned char> block(2);
    put16(block.data(), c.length);
    block.insert(block.end(), contents.begin(), contents.end());
    if (write_bytes(db, c.pos, block.data(), block.size()) < 0) {
      put_back(db, c);
      return -1;
    }
    db->chain_end = db->data_end;
    return 1;
  }
  // Into a free block: the contents (and, when the block is split, the length word of the free
  // rest behind them) go first, inside the free block; the record's length word last, which
  // makes them part of the chain. The bytes written over are kept to be put back.
  bool split = c.length + 2 < c.free_size;
  if (split) {
    unsigned char w[2];
    put16(w, -(c.free_size - c.length - 2));
    contents.insert(contents.end(), w, w + 2);
  }
  c.undo_bytes.assign(contents.size(), 0);
  if (read_contents(db, c.pos, static_cast<int>(contents.size()), reinterpret_cast<char*>(c.undo_bytes.data())) < 0)
    return -1;
  c.undo_length = -c.free_size;
  if (write_bytes(db, std::int64_t(c.pos) + 2, contents.data(), contents.size()) < 0 ||
      write_length(db, c.pos, c.length) < 0) {
    put_back(db, c);
    return -1;
  }
  return 1;
}

int write_over(ISAMDB* db, std::int32_t pos, const RecordArea& old, const char* const* fields, DataChange* c) {
  *c = DataChange{};
  c->pos = pos;
  std::vector<unsigned char> contents = encode_fields(db, fields);
  const int n = static_cast<int>(contents.size());
  c->undo_bytes.assign(old.bytes.begin(), old.bytes.begin() + old.length);
  if (n + 2 >= old.length) {
    // The length word stays: only the contents are written, so a failure cannot leave a
    // length word that disagrees with its block.
    c->length = old.length;
    if (write_bytes(db, std::int64_t(pos) + 2, contents.data(), contents.size()) < 0) {
      put_back(db, *c);
      return -1;
    }
    return 1;
  }
  // Shrink: the contents and the tail's length word behind them, inside the old block; then the
  // record's length word, which hands the tail to the chain as a free block.
  c->length = n;
  c->undo_length = old.length;
  c->tail = pos + n + 2;
  c->tail_size = old.length - n - 2;
  unsigned char w[2];
  put16(w, -c->tail_size);
  contents.insert(contents.end(), w, w + 2);
  if (write_bytes(db, std::int64_t(pos) + 2, contents.data(), contents.size()) < 0) {
    put_back(db, *c);
    return -1;
  }
  if (write_length(db, pos, n) < 0) {
    put_back(db, *c);
    return -1;
  }
  return 1;
}

void take_back(ISAMDB* db, const DataChange& c) { put_back(db, c); }

namespace {
// The free-space entries a placement changes: the free block's size and position entries, and,
// when the block was split, those of the rest that stays free behind the new block.
struct PlacementKeys {
  unsigned char sk[3], pk[5], nsk[3], npk[5];
  bool split = false;
  std::int32_t rest = 0;
  int rsize = 0;
  explicit PlacementKeys(const DataChange& c) {
    free_size_key(c.free_size, sk);
    free_position_key(c.pos, pk);
    split = c.length + 2 < c.free_size;
    if (split) {
      rest = c.pos + c.length + 2;
      rsize = c.free_size - c.length - 2;
      free_size_key(rsize, nsk);
      free_position_key(rest, npk);
    }
  }
};
}  // namespace

int settle(ISAMDB* db, DataChange& c) {
  if (c.free_size == 0) return 1;
  const PlacementKeys k(c);
  if (k.split) {
    if (cbt_ok(tree_replace(db, k.sk, 3, c.pos, k.nsk, 3, k.rest)) < 0) return -1;
    c.settled = 1;
    if (cbt_ok(tree_replace(db, k.pk, 5, c.free_size, k.npk, 5, k.rsize)) < 0) return -1;
  } else {
    if (cbt_ok(tree_delete(db, k.sk, 3, c.pos)) < 0) return -1;
    c.settled = 1;
    if (cbt_ok(tree_delete(db, k.pk, 5, c.free_size)) < 0) return -1;
  }
  c.settled = 2;
  return 1;
}

void unsettle(ISAMDB* db, const DataChange& c) {
  if (c.settled == 0) return;
  int saved = isamerrno;
  const PlacementKeys k(c);
  if (k.split) {
    tree_replace(db, k.nsk, 3, k.rest, k.sk, 3, c.pos);
    if (c.settled == 2) tree_replace(db, k.npk, 5, k.rsize, k.pk, 5, c.free_size);
  } else {
    tree_insert(db, k.sk, 3, c.pos, 1);
    if (c.settled == 2) tree_insert(db, k.pk, 5, c.free_size, 0);
  }
  isamerrno = saved;
}

int release_tail(ISAMDB* db, const DataChange& c) {
  if (c.tail_size == 0) return 1;
  if (db->freesp == nullptr) return fail(ISAM_ECBT);
  return release(db, c.tail, c.tail_size);
}


int walk_chain(ISAMDB* db) {
  std::int64_t end = data_size(db);
  if (end < 0) return fail(ISAM_EIO);
  // The length words are read from buffers of 64 KB, not one read each.
  constexpr std::int64_t kChunk = 65536;
  std::vector<unsigned char> buf;
  std::int64_t buf_at = 0;
  std::int64_t p = db->firstblock;
  db->freeview.chain.clear();
  db->freeview.chain_read = true;
  while (p < end) {
    if (p + 2 > end) break;
    if (p < buf_at || p + 2 > buf_at + static_cast<std::int64_t>(buf.size())) {
      std::int64_t n = std::min(kChunk, end - p);
      buf.assign(static_cast<std::size_t>(n), 0);
      if (db->data->read_at(static_cast<std::uint64_t>(p), buf.data(), buf.size()) != n) return fail(ISAM_EIO);
      buf_at = p;
    }
    int length = get16s(buf.data() + (p - buf_at));
    std::int64_t content = length < 0 ? -std::int64_t(length) : length;
    if (length == 0 || p + 2 + content > end) break;
    if (length < 0 && db->freeview.chain_read) {
      try {
        db->freeview.chain.push_back({static_cast<std::int32_t>(p), -length});
      } catch (const std::bad_alloc&) {
        // Without the list the entries are trusted as they are.
        db->freeview.chain_read = false;
        db->freeview.chain.clear();
      }
    }
    p += content + 2;
  }
  db->chain_end = p;
  return 1;
}

// The rest of a release once the neighbouring free blocks are known (position 0: none).
int merge_free(ISAMDB* db, std::int32_t pos, int size, std::int64_t pn, std::int64_t sn, std::int64_t pp,
               std::int64_t sp);

int release(ISAMDB* db, std::int32_t pos, int size) {
  if (db->freesp == nullptr) return fail(ISAM_ECBT);
  // The free blocks after and before pos, by their position entries.
  unsigned char pk[5];
  free_position_key(pos, pk);
  std::int32_t data = 0;
  std::int64_t pn = 0, sn = 0, pp = 0, sp = 0;
  unsigned char kind = 0;
  if (view_ready(db)) {
    // The same neighbours as the search below finds, from the view.
    auto& positions = db->freeview.positions;
    auto it = positions.lower_bound(pos);
    if (it != positions.end() && it->first == pos) {
      if (delete_free(db, pos, it->second) < 0) return -1;  // as below: the entries go
      it = positions.lower_bound(pos);
      if (it != positions.end() && it->first == pos) return fail(ISAM_ECORRUPT);
    }
    if (db->freeview.state == 1) {
      if (it != positions.end()) pn = it->first, sn = it->second;
      if (it != positions.begin()) pp = std::prev(it)->first, sp = std::prev(it)->second;
      return merge_free(db, pos, size, pn, sn, pp, sp);
    }
  }
  int r = cbtfind(db->freesp, pk, 5, &data);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == 2) {
    // Entries that call this live block free (an index file left behind by a crash): they
    // go, so that the block is known once.
    if (delete_free(db, pos, data) < 0) return -1;
    r = cbtfind(db->freesp, pk, 5, &data);
    if (r == -1) return fail(ISAM_ECBT);
    if (r == 2) return fail(ISAM_ECORRUPT);
  }
  if (r == 3) {
    std::int64_t k;
    if (read_free_entry(db, &kind, &k, &data) < 0) return -1;
    if (kind == isamformat::kFreePositionByte) pn = k, sn = data;
  }
  r = cbtprev(db->freesp, &data);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == 1) {
    std::int64_t k;
    if (read_free_entry(db, &kind, &k, &data) < 0) return -1;
    if (kind == isamformat::kFreePositionByte) pp = k, sp = data;
  }
  return merge_free(db, pos, size, pn, sn, pp, sp);
}

int merge_free(ISAMDB* db, std::int32_t pos, int size, std::int64_t pn, std::int64_t sn, std::int64_t pp,
               std::int64_t sp) {
  // A neighbour counts only when the data file agrees that it is free: a merge writes its
  // length word, which must never land inside a live record.
  bool prev = pp > 0 && valid_size(sp) && pp + sp + 2 == pos &&
              is_free_block(db, static_cast<std::int32_t>(pp), static_cast<int>(sp));
  bool next = pn > 0 && valid_size(sn) && std::int64_t(pos) + size + 2 == pn &&
              is_free_block(db, static_cast<std::int32_t>(pn), static_cast<int>(sn));
  // A merged block must stay within what a length word can say; else the blocks stay apart.
  if (prev && next && sp + size + sn + 4 > kMaxContent) {
    if (sp + size + 2 <= kMaxContent) next = false;
    else prev = false;
  }
  if (prev && !next && sp + size + 2 > kMaxContent) prev = false;
  if (next && !prev && size + sn + 2 > kMaxContent) next = false;
  if (prev && next) {
    int ns = static_cast<int>(sp + size + sn + 4);
    if (write_length(db, static_cast<std::int32_t>(pp), -ns) < 0) return -1;
    if (replace_free(db, static_cast<std::int32_t>(pp), static_cast<int>(sp), static_cast<std::int32_t>(pp), ns) < 0)
      return -1;
    return delete_free(db, static_cast<std::int32_t>(pn), static_cast<int>(sn));
  }
  if (prev) {
    int ns = static_cast<int>(sp + size + 2);
    if (write_length(db, static_cast<std::int32_t>(pp), -ns) < 0) return -1;
    return replace_free(db, static_cast<std::int32_t>(pp), static_cast<int>(sp), static_cast<std::int32_t>(pp), ns);
  }
  if (next) {
    int ns = static_cast<int>(size + sn + 2);
    if (write_length(db, pos, -ns) < 0) return -1;
    return replace_free(db, static_cast<std::int32_t>(pn), static_cast<int>(sn), pos, ns);
  }
  if (write_length(db, pos, -size) < 0) return -1;
  return insert_free(db, pos, size);
}

int load_record(ISAMDB* db, std::int32_t pos, RecordArea& area) {
  int length = 0;
  if (read_length(db, pos, &length) < 0) return -1;
  if (length <= 0) return fail(ISAM_ENOCUR);  // not a record (a free block)
  area.length = length;
  try {
    area.bytes.assign(static_cast<std::size_t>(length) + 1, 0);
    area.fields.assign(static_cast<std::size_t>(db->fieldcount) + 1, nullptr);
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
  if (read_contents(db, pos, length, area.bytes.data()) < 0) return -1;
  split_contents(area.bytes.data(), length, area.fields.data(), db->fieldcount);
  // A damaged record lacks fields: they read as empty values.
  for (int i = 0; i < db->fieldcount; ++i)
    if (area.fields[i] == nullptr) area.fields[i] = "";
  return 1;
}

int first_in_file(ISAMDB* db, std::int32_t* pos) {
  return next_in_file(db, 0, pos);
}

// From the record at from (0: from the start of the chain) to the next record, skipping free
// blocks. The end of the file, a zero length word or a block that runs past the end ends the
// chain: a damaged tail is never taken for a record.
int next_in_file(ISAMDB* db, std::int32_t from, std::int32_t* pos) {
  std::int64_t p = db->firstblock;
  std::int64_t end = data_size(db);
  if (end < 0) return fail(ISAM_EIO);
  if (from != 0) {
    int length = 0;
    if (read_length(db, from, &length) < 0) return -1;
    p = std::int64_t(from) + (length < 0 ? -std::int64_t(length) : length) + 2;
    if (length == 0) p = end;
  }
  while (p + 2 <= end) {
    int length = 0;
    if (read_length(db, static_cast<std::int32_t>(p), &length) < 0) return -1;
    std::int64_t content = length < 0 ? -std::int64_t(length) : length;
    if (length == 0 || p + 2 + content > end) break;
    if (length > 0) {
      *pos = static_cast<std::int32_t>(p);
      return 1;
    }
    p += -std::int64_t(length) + 2;
  }
  *pos = 0;
  return ISAM_AFTER_LAST;
}

int write_header(mv::File& f, const std::vector<unsigned char>& nameblock, int fieldcount) {
  std::vector<unsigned char> h(4);
  put16(h.data(), static_cast<int>(nameblock.size()));
  put16(h.data() + 2, fieldcount);
  h.insert(h.end(), nameblock.begin(), nameblock.end());
  return f.write_at(0, h.data(), h.size()) == static_cast<long>(h.size()) ? 1 : -1;
}

bool parse_header(const std::vector<unsigned char>& nameblock, int fieldcount,
                  std::vector<std::string>* names) {
  names->clear();
  if (fieldcount <= 0 || nameblock.empty() || nameblock.back() != 0) return false;
  std::string cur;
  for (unsigned char c : nameblock) {
    if (c == 0) {
      names->push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  return static_cast<int>(names->size()) == fieldcount;
}

}  // namespace isam
