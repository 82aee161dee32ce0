// cbtbuild, cbtbuildsorted: a tree laid out in one pass from all its entries in order. Nodes are
// filled by the same rules the insertion keeps: a slot whose key equals (by the comparator) and
// is as long as the previous slot's in the same node shares its bytes; a separator is a copy of
// the first entry of its subtree. A key equal to the one before it in the whole order and as
// long is stored with that key's bytes, as an insertion in order would have shared them.
//
// The leaves are written while the entries arrive, so the entries never need to be in memory
// all at once; only the level above the leaves (one entry per leaf) is kept.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::put16;
using cbtfilelayer::put32;
using cbtnode::Entry;
using cbtnode::Node;
namespace F = cbtformat;

namespace {

// Reads every entry of the tree in order through the handle (which ends after the last).
bool read_all(cbthandle* h, std::vector<cbtentry>* out) {
  std::int32_t d = INT32_MIN;  // the first entry: not below the empty key with the lowest data value
  int r = cbtfindexact(h, "", 0, &d);
  std::vector<unsigned char> key(static_cast<std::size_t>(cbtstate::state().bufsize));
  while (r == CBT_EXACT || r == CBT_INEXACT || r == CBT_OK) {
    int len = 0;
    if (cbtkeylen(h, &len) != 1 || cbtkey(h, key.data(), len) != 1 || cbtcurrent(h, &d) != 1) return false;
    out->push_back(cbtentry{std::vector<unsigned char>(key.begin(), key.begin() + len), d});
    r = cbtnext(h, &d);
  }
  return r == CBT_AFTER_LAST || (r == CBT_BEFORE_FIRST && out->empty());
}

int compare(const cbthandle* h, const unsigned char* a, int alen, std::int32_t adata, const unsigned char* b,
            int blen, std::int32_t bdata) {
  const int c = h->cmp(a, alen, b, blen);
  if (c != 0) return c;
  return adata < bdata ? -1 : (adata > bdata ? 1 : 0);
}

bool same_bytes_rule(const cbthandle* h, const Entry& a, const Entry& b) {
  return a.key.size() == b.key.size() &&
         h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size())) == 0;
}

// The given entries, already in order, one after the other.
class VectorSource : public cbtentrysource {
 public:
  explicit VectorSource(const std::vector<cbtentry>& v) : v_(v) {}
  int next(const unsigned char** key, int* len, std::int32_t* data) override {
    if (i_ == v_.size()) return 0;
    const cbtentry& e = v_[i_++];
    *key = e.key.data();
    *len = static_cast<int>(e.key.size());
    *data = e.data;
    return 1;
  }

 private:
  const std::vector<cbtentry>& v_;
  std::size_t i_ = 0;
};

// The entries of the tree (in order) merged with those of a source (in order). A key handed
// out is used before the next call, which only then reads the source on.
class MergeSource : public cbtentrysource {
 public:
  MergeSource(const cbthandle* h, const std::vector<cbtentry>& held, cbtentrysource& given)
      : h_(h), held_(held), given_(given) {}
  int next(const unsigned char** key, int* len, std::int32_t* data) override {
    if (want_) {
      want_ = false;
      if ((r_ = given_.next(&gkey_, &glen_, &gdata_)) < 0) return -1;
    }
    const bool held_left = i_ < held_.size();
    if (r_ == 1 && (!held_left || compare(h_, gkey_, glen_, gdata_, held_[i_].key.data(),
                                          static_cast<int>(held_[i_].key.size()), held_[i_].data) < 0)) {
      *key = gkey_;
      *len = glen_;
      *data = gdata_;
      want_ = true;
      return 1;
    }
    if (!held_left) return 0;
    const cbtentry& e = held_[i_++];
    *key = e.key.data();
    *len = static_cast<int>(e.key.size());
    *data = e.data;
    return 1;
  }

 private:
  const cbthandle* h_;
  const std::vector<cbtentry>& held_;
  cbtentrysource& given_;
  std::size_t i_ = 0;
  bool want_ = true;
  int r_ = 0;
  const unsigned char* gkey_ = nullptr;
  int glen_ = 0;
  std::int32_t gdata_ = 0;
};

// Blocks 1, 2, ... made in order and written past the pool in writes of about kChunk bytes. The
// newest block stays in memory until the next one is made, since that one sets its right link.
class BlockWriter {
 public:
  BlockWriter(mv::File* file, int bs) : file_(file), bs_(bs) {}

  // A new zeroed block, linked from the previous block when left (0 or the previous block's
  // number) names it. The pointer is valid until the next call.
  unsigned char* make(std::int32_t left, std::int32_t* number) {
    if (left != 0) put32(at(left) + F::kNodeRight, made_ + 1);
    if (pending_.size() >= kChunk && !write_out()) return nullptr;
    *number = ++made_;
    pending_.resize(pending_.size() + static_cast<std::size_t>(bs_), 0);
    return pending_.data() + pending_.size() - static_cast<std::size_t>(bs_);
  }
  bool finish() { return write_out(); }
  std::int32_t made() const { return made_; }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  unsigned char* at(std::int32_t b) {
    return pending_.data() + static_cast<std::size_t>(b - first_) * static_cast<std::size_t>(bs_);
  }
  bool write_out() {
    if (pending_.empty()) return true;
    const std::uint64_t off = static_cast<std::uint64_t>(first_) * static_cast<std::uint64_t>(bs_);
    if (file_->write_at(off, pending_.data(), pending_.size()) != static_cast<long>(pending_.size())) {
      cbterrno = CBT_EWRITE;
      return false;
    }
    first_ = made_ + 1;
    pending_.clear();
    return true;
  }

  mv::File* file_;
  int bs_;
  std::int32_t made_ = 0, first_ = 1;
  std::vector<unsigned char> pending_;
};

// A node of the level above: its block and the first leaf entry below it.
struct Child {
  std::int32_t block;
  Entry first;
};

// Lays the tree out: the leaves from the entries as they come, then each level of inner nodes
// above them, until one node is left (the root).
class Builder {
 public:
  Builder(const cbthandle* h, mv::File* file, int bs, int limit)
      : h_(h), bs_(bs), limit_(limit), out_(file, bs), keys_(static_cast<std::size_t>(bs)) {}

  // One entry, above the one before: 1, or -1 (18 not above it, 8 a write failed; a key over
  // the limit with cbterrno unchanged).
  int add(const unsigned char* key, int len, std::int32_t data) {
    if (len > limit_) return -1;
    bool same = false;
    if (count_ > 0) {
      // Keys of the same bytes compare equal by any comparator.
      const bool bytes = static_cast<int>(prev_.size()) == len &&
                         (len == 0 || std::memcmp(prev_.data(), key, static_cast<std::size_t>(len)) == 0);
      const int c = bytes ? 0 : h_->cmp(prev_.data(), static_cast<int>(prev_.size()), key, len);
      if (c > 0 || (c == 0 && prevdata_ >= data)) {
        cbterrno = CBT_EEXISTS;
        return -1;
      }
      same = c == 0 && static_cast<int>(prev_.size()) == len;
    }
    if (!same) prev_.assign(key, key + len);
    prevdata_ = data;
    ++count_;
    bool shared = same && !slots_.empty();
    int cost = F::kLeafSlotBytes + (shared ? 0 : len);
    if (!slots_.empty() && used_ + cost > bs_) {
      if (!leaf()) return -1;
      shared = false;
      cost = F::kLeafSlotBytes + len;
    }
    used_ += cost;
    Slot s{shared ? slots_.back().koff : keyend_, len, data};
    if (!shared) {
      if (len > 0) std::memcpy(keys_.data() + keyend_, prev_.data(), static_cast<std::size_t>(len));
      keyend_ += len;
    }
    slots_.push_back(s);
    return 1;
  }

  // The levels above the leaves, then the old tree's blocks past the new one, each freed and
  // pointing at the next, and the last writes. false: 8.
  bool finish(std::int32_t old_highest) {
    if (!slots_.empty() && !leaf()) return false;
    height_ = level_.empty() ? 0 : 1;
    while (level_.size() > 1) {
      if (!inner()) return false;
      ++height_;
    }
    root_ = level_.empty() ? 0 : level_.front().block;
    used_blocks_ = out_.made();
    for (std::int32_t n = used_blocks_ + 1; n <= old_highest; ++n) {
      std::int32_t b = 0;
      unsigned char* p = out_.make(0, &b);
      if (p == nullptr) return false;
      put32(p + F::kFreeNext, n < old_highest ? n + 1 : 0);
    }
    return out_.finish();
  }

  std::int32_t used_blocks() const { return used_blocks_; }
  std::int32_t root() const { return root_; }
  std::int32_t last_leaf() const { return last_leaf_; }
  int height() const { return height_; }

 private:
  struct Slot {
    int koff;  // in keys_
    int len;
    std::int32_t data;
  };

  // Writes the gathered slots as the next leaf, as cbtnode::write_entries lays a node out.
  bool leaf() {
    std::int32_t b = 0;
    unsigned char* p = out_.make(last_leaf_, &b);
    if (p == nullptr) return false;
    Node n{p, bs_};
    cbtnode::init_node(n, F::kLeafMark, last_leaf_, 0, 0);
    const int start = bs_ - keyend_;
    n.set_keystart(start);
    if (keyend_ > 0) std::memcpy(p + start, keys_.data(), static_cast<std::size_t>(keyend_));
    unsigned char* s = p + F::kNodeHeaderBytes;
    for (const Slot& x : slots_) {
      put16(s + F::kSlotKeyOffset, start + x.koff);
      put16(s + F::kSlotKeyLength, x.len);
      put32(s + F::kSlotData, x.data);
      s += F::kLeafSlotBytes;
    }
    n.set_count(static_cast<int>(slots_.size()));
    const Slot& f = slots_.front();
    level_.push_back(Child{b, Entry{std::vector<unsigned char>(keys_.data() + f.koff, keys_.data() + f.koff + f.len),
                                    f.data, 0, false}});
    last_leaf_ = b;
    slots_.clear();
    keyend_ = 0;
    used_ = F::kNodeHeaderBytes;
    return true;
  }

  // Replaces level_ by the level of inner nodes above it.
  bool inner() {
    std::vector<Child> out;
    std::int32_t left = 0;
    std::size_t i = 0;
    while (i < level_.size()) {
      const Child& leftmost = level_[i++];
      std::vector<Entry> slots;
      int used = F::kNodeHeaderBytes;
      for (; i < level_.size(); ++i) {
        const Entry& e = level_[i].first;
        const bool shared = !slots.empty() && same_bytes_rule(h_, slots.back(), e);
        const int cost = F::kInnerSlotBytes + (shared ? 0 : static_cast<int>(e.key.size()));
        if (used + cost > bs_) break;
        used += cost;
        Entry s = e;
        s.child = level_[i].block;
        slots.push_back(std::move(s));
      }
      std::int32_t b = 0;
      unsigned char* p = out_.make(left, &b);
      if (p == nullptr) return false;
      Node n{p, bs_};
      cbtnode::init_node(n, leftmost.block, left, 0, 0);
      for (std::size_t k = 0; k < slots.size(); ++k) slots[k].shared = k > 0 && same_bytes_rule(h_, slots[k - 1], slots[k]);
      cbtnode::write_entries(n, slots);
      out.push_back(Child{b, leftmost.first});
      left = b;
    }
    level_ = std::move(out);
    return true;
  }

  const cbthandle* h_;
  int bs_, limit_;
  BlockWriter out_;
  // The leaf being gathered: its slots, their key bytes in order, the bytes it takes.
  std::vector<Slot> slots_;
  std::vector<unsigned char> keys_;
  int keyend_ = 0;
  int used_ = F::kNodeHeaderBytes;
  // The entry before (its key as stored) and how many came.
  std::vector<unsigned char> prev_;
  std::int32_t prevdata_ = 0;
  std::size_t count_ = 0;
  std::vector<Child> level_;
  std::int32_t root_ = 0, last_leaf_ = 0, used_blocks_ = 0;
  int height_ = 0;
};

// Lays the file's tree out anew from the entries of src, which come in order; the pool holds no
// block of the file. Then points every handle on the file before the first entry.
int lay_out(cbthandle* h, cbtentrysource& src) {
  cbtfile* f = h->file;
  const std::int32_t old_highest = f->header.highest;
  Builder b(h, f->blockfile->file.get(), f->header.blocksize, cbttree::max_key(h));
  for (;;) {
    const unsigned char* key = nullptr;
    int len = 0;
    std::int32_t data = 0;
    const int r = src.next(&key, &len, &data);
    if (r < 0) return -1;
    if (r == 0) break;
    if (b.add(key, len, data) != 1) return -1;
  }
  if (!b.finish(old_highest)) return -1;
  const std::int32_t used = b.used_blocks();
  cbtheader& hd = f->header;
  hd.root = b.root();
  hd.height = b.root() == 0 ? 0 : b.height();
  hd.firstleaf = b.root() == 0 ? 0 : 1;
  hd.lastleaf = b.last_leaf();
  hd.highest = std::max(old_highest, used);
  hd.freehead = old_highest > used ? used + 1 : 0;
  cbtfilelayer::reset_handles(f);
  return cbtfilelayer::write_header(f) == 1 ? 1 : -1;
}

// lay_out, with memory running out as 5 (the tree may then be damaged).
int lay_out_or_fail(cbthandle* h, cbtentrysource& src) {
  try {
    return lay_out(h, src);
  } catch (const std::bad_alloc&) {
    cbterrno = CBT_ENOMEM;
    return -1;
  }
}

// Writes the file's modified blocks back and reads the tree's entries; false with cbterrno.
bool take_old_tree(cbthandle* h, std::vector<cbtentry>* held) {
  if (cbtpool::flush_block_file(h->file->blockfile) != 1) {
    cbterrno = CBT_EFLUSH;
    return false;
  }
  return read_all(h, held);
}

bool forget_blocks(cbthandle* h) {
  if (cbtpool::forget_file(h->file->blockfile)) return true;
  cbterrno = CBT_ERELEASE;
  return false;
}

}  // namespace

int cbtbuild(cbthandle* h, std::vector<cbtentry> entries) {
  if (!cbtfilelayer::check_handle(h)) return -1;
  const int limit = cbttree::max_key(h);
  for (const cbtentry& e : entries)
    if (static_cast<int>(e.key.size()) > limit) return -1;
  if (!take_old_tree(h, &entries)) return -1;
  std::stable_sort(entries.begin(), entries.end(), [h](const cbtentry& a, const cbtentry& b) {
    const int c = h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size()));
    return c != 0 ? c < 0 : a.data < b.data;
  });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const cbtentry &a = entries[i - 1], &b = entries[i];
    if (a.data == b.data &&
        h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size())) == 0) {
      cbterrno = CBT_EEXISTS;
      return -1;
    }
  }
  if (!forget_blocks(h)) return -1;
  VectorSource src(entries);
  return lay_out_or_fail(h, src);
}

int cbtbuildsorted(cbthandle* h, cbtentrysource& src) {
  if (!cbtfilelayer::check_handle(h)) return -1;
  std::vector<cbtentry> held;
  if (!take_old_tree(h, &held) || !forget_blocks(h)) return -1;
  MergeSource merged(h, held, src);
  return lay_out_or_fail(h, merged);
}
