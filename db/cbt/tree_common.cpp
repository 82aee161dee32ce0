/*
 * Keeps the positions of open handles right while leaves change, and finds the way from the root
 * down to a leaf. The cursor functions rewrite block and slot in place, for current and marked
 * positions alike, and look at no block; the code that changes a leaf has to call the one that
 * matches the change, with the numbers of that change. The descents pin blocks one after another,
 * give up after kMaxDepth levels, and report damage through cbterrno. choose_child is the single
 * step down that locate and the search code share.
 */
#include <algorithm>

#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

namespace cbttree {

using cbtfilelayer::Pin;
using cbtstate::state;

namespace {

// Applies fn to the current and the marked position of every handle on f that is on an entry.
template <class Fn>
void each_position(cbtfile* f, Fn fn) {
  // The list holds the handles of all files. fn gets references into the handle, so what it
  // assigns is the new position.
  for (cbthandle* h = state().handles.get(); h != nullptr; h = h->next.get()) {
    if (h->file != f) continue;
    if (h->status == CBT_OK) fn(h->status, h->block, h->slot);
    if (h->markstatus == CBT_OK) fn(h->markstatus, h->markblock, h->markslot);
  }
}

}  // namespace

void cursor_insert(cbtfile* f, std::int32_t b, int p) {
  each_position(f, [&](int&, std::int32_t& blk, int& s) {
    // The entry that was at p is now at p + 1, so a handle on it moves as well.
    if (blk == b && s >= p) ++s;
  });
}

void cursor_remove(cbtfile* f, std::int32_t b, int p, int n, std::int32_t right) {
  each_position(f, [&](int& st, std::int32_t& blk, int& s) {
    if (blk != b) return;
    // A handle on the removed entry keeps its slot and so stands on the entry that followed. If
    // that was the last one, the slot now equals n: removing slot 2 of 3 leaves n = 2, and the
    // handle goes to slot 0 of the right leaf.
    if (s > p) --s;
    if (s >= n) {
      if (right != 0) {
        blk = right;
        s = 0;
      } else {
        st = CBT_AFTER_LAST;
        blk = -1;
        s = -1;
      }
    }
  });
}

void cursor_split(cbtfile* f, std::int32_t b, int k, std::int32_t nb) {
  each_position(f, [&](int&, std::int32_t& blk, int& s) {
    if (blk == b && s >= k) {
      blk = nb;
      // With k = 3, slot 5 becomes slot 2 of nb.
      s -= k;
    }
  });
}

void cursor_merge(cbtfile* f, std::int32_t b, std::int32_t a, int m) {
  each_position(f, [&](int&, std::int32_t& blk, int& s) {
    if (blk == b) {
      blk = a;
      // The entries of b follow the m entries of a: with m = 4, slot 2 becomes slot 6.
      s += m;
    }
  });
}

void cursor_carry(cbtfile* f, std::int32_t b, int from, std::int32_t to, int t) {
  each_position(f, [&](int&, std::int32_t& blk, int& s) {
    if (blk == b && s == from) {
      blk = to;
      s = t;
    }
  });
}

bool separator(cbthandle* h, std::int32_t b, Entry* out) {
  cbtfile* f = h->file;
  // b changes on the way down, while the separator must point at the block the search began with.
  const std::int32_t start = b;
  Pin pin;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (!pin.get(f, b)) return false;
    Node n = cbtnode::view(pin, f);
    if (n.leaf()) {
      if (n.count() <= 0) break;
      *out = cbtnode::entry_at(n, 0);
      out->child = start;
      return true;
    }
    const std::int32_t next = n.leftmost();
    if (next == 0 || n.count() < 0) break;
    b = next;
  }
  cbterrno = CBT_ENOCHILD;
  return false;
}

Choice choose_child(const cbthandle* h, const unsigned char* key, int len, std::int32_t data,
                    const Node& n) {
  const cbtnode::SearchResult r = cbtnode::node_search(h, key, len, data, n);
  if (r.result == 0) return {n.child(r.pos), r.pos};
  // Below the first separator lies the leftmost child. Otherwise the child of the slot before pos
  // covers the key: with separators c and f, key d has pos 1 and goes to child 0.
  if (r.pos == 0) return {n.leftmost(), -1};
  return {n.child(r.pos - 1), r.pos - 1};
}

bool in_use(cbtfile* f, std::int32_t b, bool* used) {
  Pin pin;
  if (!pin.get(f, b)) return false;
  *used = !cbtnode::view(pin, f).freed();
  return true;
}

bool right_link(cbtfile* f, std::int32_t b, std::int32_t* out) {
  Pin pin;
  if (!pin.get(f, b)) return false;
  *out = cbtnode::view(pin, f).right();
  return true;
}

// Moves no handle and does not step to the right neighbour, unlike the descent of find.
bool locate(cbthandle* h, const unsigned char* key, int len, std::int32_t data, Located* out) {
  cbtfile* f = h->file;
  std::int32_t b = f->header.root;
  if (b == 0) {
    cbterrno = CBT_EEMPTY;
    return false;
  }
  Pin pin;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (!pin.get(f, b)) return false;
    Node n = cbtnode::view(pin, f);
    if (n.leaf()) {
      const cbtnode::SearchResult r = cbtnode::node_search(h, key, len, data, n);
      out->leaf = b;
      out->pos = r.pos;
      out->found = r.result == 0;
      return true;
    }
    if (n.leftmost() == 0 || n.freed() || n.count() < 0) break;
    b = choose_child(h, key, len, data, n).child;
  }
  cbterrno = CBT_ENOCHILD;
  return false;
}

int max_key(const cbthandle* h) {
  return std::min(state().bufsize, h->file->header.blocksize) - cbtformat::kKeyReserve;
}

}  // namespace cbttree
