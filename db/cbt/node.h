// Node blocks in memory: field access on a pinned block, the size measures, the comparison of
// an entry with a slot, the node search, placing and removing one slot, and laying a node out
// anew from a list of entries. The layout is in format.h.
//
// Invariant kept by every change here: keys lie in slot order at the end of the block, each
// starting where the previous ends, or sharing the previous slot's bytes (same offset, same
// length); slot 0's key starts at the key area start; the last key ends at the block end.
#pragma once

#include <cstdint>
#include <vector>

#include "db/cbt/index_file.h"

namespace cbtnode {

using cbtfilelayer::get16;
using cbtfilelayer::get32;
using cbtfilelayer::put16;
using cbtfilelayer::put32;
namespace F = cbtformat;

struct Node {
  unsigned char* p = nullptr;
  int bs = 0;

  bool leaf() const { return get32(p + F::kNodeLeftmost) == F::kLeafMark; }
  bool freed() const { return get32(p + F::kNodeLeftmost) == F::kFreeMark; }
  std::int32_t leftmost() const { return get32(p + F::kNodeLeftmost); }
  std::int32_t left() const { return get32(p + F::kNodeLeft); }
  std::int32_t right() const { return get32(p + F::kNodeRight); }
  int count() const { return get16(p + F::kNodeCount); }
  int keystart() const { return get16(p + F::kNodeKeyStart); }
  int ss() const { return leaf() ? F::kLeafSlotBytes : F::kInnerSlotBytes; }
  unsigned char* slot(int i) const { return p + F::kNodeHeaderBytes + i * ss(); }
  int koff(int i) const { return get16(slot(i) + F::kSlotKeyOffset); }
  int klen(int i) const { return get16(slot(i) + F::kSlotKeyLength); }
  const unsigned char* key(int i) const { return p + koff(i); }
  std::int32_t data(int i) const { return get32(slot(i) + F::kSlotData); }
  // The child at index i: the leftmost child for -1.
  std::int32_t child(int i) const { return i < 0 ? leftmost() : get32(slot(i) + F::kSlotChild); }

  void set_leftmost(std::int32_t v) { put32(p + F::kNodeLeftmost, v); }
  void set_left(std::int32_t v) { put32(p + F::kNodeLeft, v); }
  void set_right(std::int32_t v) { put32(p + F::kNodeRight, v); }
  void set_count(int v) { put16(p + F::kNodeCount, v); }
  void set_keystart(int v) { put16(p + F::kNodeKeyStart, v); }
  void set_koff(int i, int v) { put16(slot(i) + F::kSlotKeyOffset, v); }
};

inline Node view(const cbtfilelayer::Pin& pin, const cbtfile* f) {
  return Node{pin.data(), f->header.blocksize};
}

// Makes the block an empty node.
void init_node(Node n, std::int32_t leftmost, std::int32_t left, std::int32_t right, int count);

// One entry as a value: key bytes, data value, child (inner nodes).
struct Entry {
  std::vector<unsigned char> key;
  std::int32_t data = 0;
  std::int32_t child = 0;
  bool shared = false;  // shares the previous entry's key bytes (when laid out)
};
Entry entry_at(const Node& n, int i);

// Search entry versus slot i: the comparator on the keys, then the data values.
int compare(const cbthandle* h, const unsigned char* key, int len, std::int32_t data, const Node& n,
            int i);
inline int compare_entries(const cbthandle* h, const Entry& a, const Entry& b) {
  const int c = h->cmp(a.key.data(), static_cast<int>(a.key.size()), b.key.data(),
                       static_cast<int>(b.key.size()));
  if (c != 0) return c;
  return a.data < b.data ? -1 : (a.data > b.data ? 1 : 0);
}

struct SearchResult {
  int result;  // 0 found at pos, -1 before the slot at pos, +1 after all slots
  int pos;     // number of slots below the search entry
};
SearchResult node_search(const cbthandle* h, const unsigned char* key, int len, std::int32_t data,
                         const Node& n);

// The comparator says the keys are equal.
bool key_equal(const cbthandle* h, const unsigned char* key, int len, const Node& n, int i);
// A key placed next to slot i would share its bytes: equal by the comparator and as long.
bool would_share(const cbthandle* h, const unsigned char* key, int len, const Node& n, int i);
// Slots i and j share their key bytes (same offset and same length).
bool shares(const Node& n, int i, int j);

// used(i, j): key bytes and slots of slots i..j (0 for an empty range; i below 0 counts as 0).
int used(const Node& n, int i, int j);
// Free space: block size - 16 - used(0, count - 1).
inline int free_space(const Node& n) {
  return n.bs - F::kNodeHeaderBytes - used(n, 0, n.count() - 1);
}
// The fit test of a key at position p over slots i..j.
bool fit_test(const cbthandle* h, const unsigned char* key, int len, const Node& n, int p, int i,
              int j);

// Places a slot at position p (0..count), sharing the key bytes of an equal neighbour. No
// test of room (the caller made the fit test) and no cursor correction.
void place(const cbthandle* h, Node n, int p, const unsigned char* key, int len, std::int32_t data,
           std::int32_t child);
// Removes slot i (0..count-1) and its key bytes unless a neighbour shares them; freed bytes
// and the freed slot are zeroed.
void remove_slot(Node n, int i);
// Inner node: removes the leftmost child (the child of slot 0 takes its place; with no slots
// the node is left with no child, count -1).
void remove_leftmost(Node n);

// Lays out the node's slots and key area anew from entries (links and leftmost kept); entries
// marked shared take the previous entry's key bytes. Free bytes are zeroed.
void write_entries(Node n, const std::vector<Entry>& entries);
std::vector<Entry> read_entries(const Node& n, int i, int j);

}  // namespace cbtnode
