// cbtbuild: a tree laid out in one pass from all its entries in order. Nodes are filled by the
// same rules the insertion keeps: a slot whose key equals (by the comparator) and is as long
// as the previous slot's in the same node shares its bytes; a separator is a copy of the first
// entry of its subtree.
#include <algorithm>
#include <cstdint>

#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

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

bool same_bytes_rule(const cbthandle* h, const Entry& a, const Entry& b) {
  return a.key.size() == b.key.size() &&
         h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(), static_cast<int>(b.key.size())) == 0;
}

// A node of the level above: its block and the first leaf entry below it.
struct Child {
  std::int32_t block;
  Entry first;
};

// Lays out the tree level by level into an image of blocks 1, 2, ...: leaves first, then each
// level of inner nodes, until one node is left (the root).
class Builder {
 public:
  Builder(const cbthandle* h, int bs) : h_(h), bs_(bs) {}

  void build(std::vector<Entry> entries) {
    std::vector<Child> level = leaves(entries);
    height_ = 1;
    while (level.size() > 1) {
      level = inner(level);
      ++height_;
    }
    root_ = level.front().block;
  }

  std::vector<unsigned char>& image() { return image_; }
  std::int32_t blocks() const { return static_cast<std::int32_t>(image_.size() / static_cast<std::size_t>(bs_)); }
  std::int32_t root() const { return root_; }
  std::int32_t last_leaf() const { return last_leaf_; }
  int height() const { return height_; }

 private:
  // A new block in the image, linked to the previous block of its level (left, 0 for none).
  Node node(std::int32_t left, std::int32_t* number) {
    *number = blocks() + 1;
    image_.resize(image_.size() + static_cast<std::size_t>(bs_), 0);
    if (left != 0) put32(at(left) + F::kNodeRight, *number);
    return Node{at(*number), bs_};
  }
  unsigned char* at(std::int32_t b) { return image_.data() + (static_cast<std::size_t>(b) - 1) * static_cast<std::size_t>(bs_); }

  // Writes the slots of one node; equal neighbours share their key bytes.
  static void lay_out(Node n, std::vector<Entry>& slots, const cbthandle* h) {
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i].shared = i > 0 && same_bytes_rule(h, slots[i - 1], slots[i]);
    cbtnode::write_entries(n, slots);
  }

  std::vector<Child> leaves(std::vector<Entry>& entries) {
    std::vector<Child> out;
    std::int32_t left = 0;
    std::size_t i = 0;
    while (i < entries.size()) {
      std::vector<Entry> slots;
      int used = F::kNodeHeaderBytes;
      for (; i < entries.size(); ++i) {
        const bool shared = !slots.empty() && same_bytes_rule(h_, slots.back(), entries[i]);
        const int cost = F::kLeafSlotBytes + (shared ? 0 : static_cast<int>(entries[i].key.size()));
        if (!slots.empty() && used + cost > bs_) break;
        used += cost;
        slots.push_back(std::move(entries[i]));
      }
      std::int32_t b = 0;
      Node n = node(left, &b);
      cbtnode::init_node(n, F::kLeafMark, left, 0, 0);
      lay_out(n, slots, h_);
      out.push_back(Child{b, slots.front()});
      left = last_leaf_ = b;
    }
    return out;
  }

  std::vector<Child> inner(const std::vector<Child>& children) {
    std::vector<Child> out;
    std::int32_t left = 0;
    std::size_t i = 0;
    while (i < children.size()) {
      const Child& leftmost = children[i++];
      std::vector<Entry> slots;
      int used = F::kNodeHeaderBytes;
      for (; i < children.size(); ++i) {
        const Entry& e = children[i].first;
        const bool shared = !slots.empty() && same_bytes_rule(h_, slots.back(), e);
        const int cost = F::kInnerSlotBytes + (shared ? 0 : static_cast<int>(e.key.size()));
        if (used + cost > bs_) break;
        used += cost;
        Entry s = e;
        s.child = children[i].block;
        slots.push_back(std::move(s));
      }
      std::int32_t b = 0;
      Node n = node(left, &b);
      cbtnode::init_node(n, leftmost.block, left, 0, 0);
      lay_out(n, slots, h_);
      out.push_back(Child{b, leftmost.first});
      left = b;
    }
    return out;
  }

  const cbthandle* h_;
  int bs_;
  std::vector<unsigned char> image_;
  std::int32_t root_ = 0, last_leaf_ = 0;
  int height_ = 0;
};

}  // namespace

int cbtbuild(cbthandle* h, std::vector<cbtentry> entries) {
  if (!cbtfilelayer::check_handle(h)) return -1;
  const int limit = cbttree::max_key(h);
  for (const cbtentry& e : entries)
    if (static_cast<int>(e.key.size()) > limit) return -1;
  cbtfile* f = h->file;
  if (cbtpool::flush_block_file(f->blockfile) != 1) {
    cbterrno = CBT_EFLUSH;
    return -1;
  }
  if (!read_all(h, &entries)) return -1;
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
  if (!cbtpool::forget_file(f->blockfile)) {
    cbterrno = CBT_ERELEASE;
    return -1;
  }
  const int bs = f->header.blocksize;
  Builder b(h, bs);
  std::vector<Entry> items(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A key equal to the one before it and as long takes its bytes, as an insertion in order
    // would have shared them.
    items[i].key = i > 0 && entries[i].key.size() == entries[i - 1].key.size() &&
                           h->cmp(entries[i].key.data(), static_cast<int>(entries[i].key.size()),
                                  items[i - 1].key.data(), static_cast<int>(items[i - 1].key.size())) == 0
                       ? items[i - 1].key
                       : std::move(entries[i].key);
    items[i].data = entries[i].data;
  }
  entries.clear();
  if (!items.empty()) b.build(std::move(items));
  const std::int32_t root = b.root();
  std::vector<unsigned char>& image = b.image();
  const std::int32_t used = b.blocks();
  // Blocks of the old tree past the new one: freed, each pointing at the next.
  const std::int32_t old_highest = f->header.highest;
  const std::int32_t freehead = old_highest > used ? used + 1 : 0;
  for (std::int32_t n = used + 1; n <= old_highest; ++n) {
    image.resize(image.size() + static_cast<std::size_t>(bs), 0);
    put32(image.data() + image.size() - static_cast<std::size_t>(bs) + F::kFreeNext, n < old_highest ? n + 1 : 0);
  }
  // Past the pool, in writes of up to 1 MB, from block 1 on.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < image.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, image.size() - at);
    if (f->blockfile->file->write_at(static_cast<std::uint64_t>(bs) + at, image.data() + at, n) != static_cast<long>(n)) {
      cbterrno = CBT_EWRITE;
      return -1;
    }
  }
  cbtheader& hd = f->header;
  hd.root = root;
  hd.height = root == 0 ? 0 : b.height();
  hd.firstleaf = root == 0 ? 0 : 1;
  hd.lastleaf = b.last_leaf();
  hd.highest = std::max(old_highest, used);
  hd.freehead = freehead;
  for (cbthandle* x = cbtstate::state().handles.get(); x != nullptr; x = x->next.get()) {
    if (x->file != f) continue;
    x->status = CBT_BEFORE_FIRST;
    x->block = -1;
    x->slot = -1;
    x->markstatus = -1;
    x->markblock = -1;
    x->markslot = -1;
  }
  return cbtfilelayer::write_header(f) == 1 ? 1 : -1;
}
