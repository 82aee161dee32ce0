/*
 * Works on one tree node inside its block: finds entries, tests for room, and adds, removes or
 * rewrites them. Fixed-size slots follow the header in sort order, while the key bytes are packed
 * against the end of the block in the same order, starting at keystart. Neighbouring slots with an
 * equal key of equal length can point at the same bytes. A Node passed by value still changes the
 * block it refers to. Callers find a position, make sure of the room with fit_test or used, and
 * only then call place or write_entries, which do not check it.
 */
#include "db/cbt/node.h"

#include <cstring>

namespace cbtnode {
namespace {

// Adds by to the key offsets of slots 0..count-1 (slots of ss bytes).
void shift_offsets(unsigned char* block, int ss, int count, int by) {
  unsigned char* s = block + F::kNodeHeaderBytes + F::kSlotKeyOffset;
  for (int i = 0; i < count; ++i, s += ss) put16(s, get16(s) + by);
}

}  // namespace

// An empty key area starts at the end of the block, so keystart equals the block size.
void init_node(Node n, std::int32_t leftmost, std::int32_t left, std::int32_t right, int count) {
  n.set_leftmost(leftmost);
  n.set_left(left);
  n.set_right(right);
  n.set_count(count);
  n.set_keystart(n.bs);
}

// The key is copied, so the entry stays valid when the block is changed or reused.
Entry entry_at(const Node& n, int i) {
  Entry e;
  e.key.assign(n.key(i), n.key(i) + n.klen(i));
  e.data = n.data(i);
  e.child = n.leaf() ? 0 : n.child(i);
  return e;
}

// Data decides between equal keys. It is compared and not subtracted, as a difference could
// overflow.
int compare(const cbthandle* h, const unsigned char* key, int len, std::int32_t data, const Node& n,
            int i) {
  const int c = h->cmp(key, len, n.key(i), n.klen(i));
  if (c != 0) return c;
  const std::int32_t d = n.data(i);
  return data < d ? -1 : (data > d ? 1 : 0);
}

// Returns 0 with the matching slot, -1 with the first greater slot, or 1 with the slot count when
// everything is smaller. With keys b, d, f a search for e gives {-1, 2} and one for g gives {1,
// 3}.
SearchResult node_search(const cbthandle* h, const unsigned char* key, int len, std::int32_t data,
                         const Node& n) {
  const int count = n.count();
  // Covers a count of -1 as well, which remove_leftmost leaves behind.
  if (count <= 0) return {1, 0};
  // The slots are read in place: slot size, comparator and block fixed for the whole search.
  const unsigned char* const block = n.p;
  const unsigned char* const slots = block + F::kNodeHeaderBytes;
  const int ss = n.ss();
  const cbtcmpfn cmp = h->cmp;
  int low = 0, high = count - 1, middle = 0, last = 0;
  while (low <= high) {
    middle = (low + high) / 2;
    // The slots of both possible next steps, fetched into the cache while this one compares.
    __builtin_prefetch(slots + ((low + middle - 1) / 2) * ss);
    // Both indexes stay within the slots: -1 / 2 rounds to 0, and with middle equal to high this
    // one is high.
    __builtin_prefetch(slots + ((middle + 1 + high) / 2) * ss);
    const unsigned char* s = slots + middle * ss;
    last = cmp(key, len, block + get16(s + F::kSlotKeyOffset), get16(s + F::kSlotKeyLength));
    if (last == 0) {
      const std::int32_t d = get32(s + F::kSlotData);
      last = data < d ? -1 : (data > d ? 1 : 0);
    }
    if (last < 0) {
      high = middle - 1;
    } else if (last == 0) {
      return {0, middle};
    } else {
      low = middle + 1;
    }
  }
  // The last comparison tells on which side of middle the entry belongs.
  const int pos = middle + (last > 0 ? 1 : 0);
  if (pos < count) return {-1, pos};
  return {1, pos};
}

bool key_equal(const cbthandle* h, const unsigned char* key, int len, const Node& n, int i) {
  return h->cmp(key, len, n.key(i), n.klen(i)) == 0;
}

// Equal length is required too, since a slot stores its own length but would point at the
// neighbour's bytes.
bool would_share(const cbthandle* h, const unsigned char* key, int len, const Node& n, int i) {
  return len == n.klen(i) && key_equal(h, key, len, n, i);
}

bool shares(const Node& n, int i, int j) {
  return n.koff(i) == n.koff(j) && n.klen(i) == n.klen(j);
}

// Keys lie back to back in slot order, so the span from the first to the end of the last counts
// shared bytes once. Three 4-byte keys, two of them shared, take 8 bytes plus three slots.
int used(const Node& n, int i, int j) {
  if (i < 0) i = 0;
  if (j < i) return 0;
  return (n.koff(j) + n.klen(j) - n.koff(i)) + (j - i + 1) * n.ss();
}

bool fit_test(const cbthandle* h, const unsigned char* key, int len, const Node& n, int p, int i,
              int j) {
  // A key that can share with a neighbour inside i..j costs only its slot; a neighbour outside the
  // range does not count, as it will not be in the same block.
  int k = len;
  if (p >= i && p <= j + 1) {
    if ((p > i && would_share(h, key, len, n, p - 1)) || (p <= j && would_share(h, key, len, n, p)))
      k = 0;
  }
  return n.bs - F::kNodeHeaderBytes - used(n, i, j) >= n.ss() + k;
}

void place(const cbthandle* h, Node n, int p, const unsigned char* key, int len, std::int32_t data,
           std::int32_t child) {
  // A count of -1 is treated as an empty node.
  const int count = n.count() < 0 ? 0 : n.count();
  const int ss = n.ss();
  int off;
  if (p < count && would_share(h, key, len, n, p)) {
    off = n.koff(p);
  } else if (p > 0 && would_share(h, key, len, n, p - 1)) {
    off = n.koff(p - 1);
  } else {
    // Opens a gap before the key of slot p by moving the lower keys down. With block size 100,
    // keystart 90 and a 4-byte key appended, bytes 90 to 99 move to 86 and the new key goes to 96.
    const int at = p < count ? n.koff(p) : n.bs;
    const int ks = n.keystart();
    std::memmove(n.p + ks - len, n.p + ks, static_cast<std::size_t>(at - ks));
    // Only the slots before p have keys in the moved part, so just their offsets change.
    shift_offsets(n.p, ss, p, -len);
    n.set_keystart(ks - len);
    off = at - len;
    if (len > 0) std::memcpy(n.p + off, key, static_cast<std::size_t>(len));
  }
  unsigned char* s = n.slot(p);
  std::memmove(s + ss, s, static_cast<std::size_t>((count - p) * ss));
  put16(s + F::kSlotKeyOffset, off);
  put16(s + F::kSlotKeyLength, len);
  put32(s + F::kSlotData, data);
  if (!n.leaf()) put32(s + F::kSlotChild, child);
  n.set_count(count + 1);
}

void remove_slot(Node n, int i) {
  const int count = n.count();
  const int ss = n.ss();
  // Bytes that a neighbour still uses must stay; then only the slot goes.
  const bool shared = (i > 0 && shares(n, i - 1, i)) || (i + 1 < count && shares(n, i, i + 1));
  const int len = n.klen(i);
  if (!shared && len > 0) {
    const int ks = n.keystart();
    const int off = n.koff(i);
    std::memmove(n.p + ks + len, n.p + ks, static_cast<std::size_t>(off - ks));
    // The reverse of place: the keys of the slots before i move up over the freed bytes.
    shift_offsets(n.p, ss, i, len);
    n.set_keystart(ks + len);
    std::memset(n.p + ks, 0, static_cast<std::size_t>(len));
  }
  unsigned char* s = n.slot(i);
  std::memmove(s, s + ss, static_cast<std::size_t>((count - i - 1) * ss));
  std::memset(n.slot(count - 1), 0, static_cast<std::size_t>(ss));
  n.set_count(count - 1);
}

// The first slot's child takes over as leftmost and its entry disappears. Without entries the
// count becomes -1, marking that not even the leftmost child remains.
void remove_leftmost(Node n) {
  if (n.count() <= 0) {
    n.set_count(-1);
    return;
  }
  n.set_leftmost(n.child(0));
  remove_slot(n, 0);
}

std::vector<Entry> read_entries(const Node& n, int i, int j) {
  std::vector<Entry> out;
  for (int k = i; k <= j; ++k) {
    Entry e = entry_at(n, k);
    // The first entry is never flagged, as its predecessor is not in the list.
    e.shared = k > i && shares(n, k - 1, k);
    out.push_back(std::move(e));
  }
  return out;
}

void write_entries(Node n, const std::vector<Entry>& entries) {
  const int ss = n.ss();
  const bool leaf = n.leaf();
  int total = 0;
  // The first entry's shared flag is ignored here and below, so a list cut out of a longer one
  // still gets its key bytes written.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || !entries[i].shared) total += static_cast<int>(entries[i].key.size());
  std::memset(n.p + F::kNodeHeaderBytes, 0, static_cast<std::size_t>(n.bs - F::kNodeHeaderBytes));
  // With block size 100 and keys of 4, 4 (shared) and 6 bytes, total is 10 and the offsets become
  // 90, 90 and 94.
  int at = n.bs - total;
  n.set_keystart(at);
  int prev = at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    int off;
    if (i > 0 && e.shared) {
      off = prev;
    } else {
      off = at;
      if (!e.key.empty()) std::memcpy(n.p + at, e.key.data(), e.key.size());
      at += static_cast<int>(e.key.size());
    }
    prev = off;
    unsigned char* s = n.p + F::kNodeHeaderBytes + static_cast<int>(i) * ss;
    put16(s + F::kSlotKeyOffset, off);
    put16(s + F::kSlotKeyLength, static_cast<int>(e.key.size()));
    put32(s + F::kSlotData, e.data);
    if (!leaf) put32(s + F::kSlotChild, e.child);
  }
  n.set_count(static_cast<int>(entries.size()));
}

}  // namespace cbtnode
