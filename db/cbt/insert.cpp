// Insertion: the descent, the insertion into one node with shared equal keys, the overflow
// (moves to the neighbours under the same parent, then the byte-balanced split), the parent
// fix-up and the growth of the root.
//
// Separators that the parent fix-up and the growth of the root insert, and the item that a
// split re-inserts, go in with no parent: they can only split, never move entries to a
// neighbour through a parent position that the change has made stale. The fix-up and the
// growth follow the level's right links, so they find every node that a split made.
#include "db/cbt/insert.h"

#include <cstdlib>

#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::check_handle;
using cbtfilelayer::Pin;
using namespace cbtnode;
using cbttree::separator;

namespace cbtins {
namespace {

int keylen(const Entry& e) { return static_cast<int>(e.key.size()); }

// The item's position in node n: the node search, then in an inner node at position 0 the
// comparison with the first entry below the leftmost child (-1: the item becomes the leftmost
// child). False with 18 (the entry exists) or a fetch failure.
bool position(cbthandle* h, const Entry& item, const Node& n, int* pos) {
  const SearchResult r = node_search(h, item.key.data(), keylen(item), item.data, n);
  if (r.result == 0) {
    cbterrno = CBT_EEXISTS;
    return false;
  }
  int p = r.pos;
  if (!n.leaf() && p == 0) {
    if (n.count() < 0) {
      p = -1;
    } else {
      Entry sep;
      if (!separator(h, n.leftmost(), &sep)) return false;
      const int c = compare_entries(h, item, sep);
      if (c == 0) {
        cbterrno = CBT_EEXISTS;
        return false;
      }
      if (c < 0) p = -1;
    }
  }
  *pos = p;
  return true;
}

// 1 the item fits in n at p, 0 it does not, -1 failure.
int fits(cbthandle* h, const Entry& item, const Node& n, int p) {
  if (n.leaf() ? n.count() == 0 : n.count() < 0) return 1;
  if (p < 0) {
    Entry sep;
    if (!separator(h, n.leftmost(), &sep)) return -1;
    return fit_test(h, sep.key.data(), keylen(sep), n, 0, 0, n.count() - 1) ? 1 : 0;
  }
  return fit_test(h, item.key.data(), keylen(item), n, p, 0, n.count() - 1) ? 1 : 0;
}

// Places the item in node n (block b) at p; p -1 in an inner node makes the item's child the
// leftmost child and gives the old leftmost child its separator at slot 0. Cursor rule 1 in
// a leaf.
bool place_item(cbthandle* h, std::int32_t b, Node n, const Entry& item, int p) {
  if (p < 0) {
    if (n.count() < 0) {
      n.set_leftmost(item.child);
      n.set_count(0);
      return true;
    }
    Entry sep;
    if (!separator(h, n.leftmost(), &sep)) return false;
    n.set_leftmost(item.child);
    place(h, n, 0, sep.key.data(), keylen(sep), sep.data, sep.child);
    return true;
  }
  place(h, n, p, item.key.data(), keylen(item), item.data, item.child);
  if (n.leaf()) cbttree::cursor_insert(h->file, b, p);
  return true;
}

bool has_child(cbtfile* f, std::int32_t t, std::int32_t b, bool* out) {
  Pin pin;
  if (!pin.get(f, t)) return false;
  const Node n = view(pin, f);
  *out = false;
  for (int i = -1; i < n.count(); ++i)
    if (n.child(i) == b) *out = true;
  return true;
}

// After a split of t, the node of t's level (t or one to its right) that holds child b.
bool follow_child(cbtfile* f, std::int32_t* t, std::int32_t b) {
  for (int guard = 0; guard < 1024 && *t != 0; ++guard) {
    bool found = false;
    if (!has_child(f, *t, b, &found)) return false;
    if (found) return true;
    if (!cbttree::right_link(f, *t, t)) return false;
  }
  cbterrno = CBT_ENOCHILD;
  return false;
}

// Moves entries from the end of n to the front of its right neighbour r. 1, 4, 5 or -1.
int move_right(cbthandle* h, const Entry& item, Pin& np, int p, Pin& rp) {
  cbtfile* f = h->file;
  Node n = view(np, f);
  Node r = view(rp, f);
  const bool leaf = n.leaf();
  const int front = leaf ? 0 : -1;
  int result = 1;
  for (int i = n.count() - 1; i >= p; --i) {
    const Entry e = entry_at(n, i);
    const int fit = fits(h, e, r, front);
    if (fit < 0) return -1;
    if (fit == 0) break;
    if (!place_item(h, rp.block(), r, e, front)) return -1;
    rp.modified();
    np.modified();
    if (leaf) cbttree::cursor_carry(f, np.block(), i, rp.block(), 0);
    remove_slot(n, i);
    if (leaf) cbttree::cursor_remove(f, np.block(), i, n.count(), n.right());
    result = 4;
    const int now = fits(h, item, n, p);
    if (now < 0) return -1;
    if (now == 1) {
      if (!place_item(h, np.block(), n, item, p)) return -1;
      return 5;
    }
  }
  if (n.count() == p) {
    const int fit = fits(h, item, r, front);
    if (fit < 0) return -1;
    if (fit == 1) {
      if (!place_item(h, rp.block(), r, item, front)) return -1;
      rp.modified();
      return 5;
    }
  }
  return result;
}

// Moves entries from the front of n to the end of its left neighbour l; *p follows. 1, 4, 5
// or -1.
int move_left(cbthandle* h, const Entry& item, Pin& np, int* p, Pin& lp) {
  cbtfile* f = h->file;
  Node n = view(np, f);
  Node l = view(lp, f);
  const bool leaf = n.leaf();
  const int stop = leaf ? 0 : -1;
  int result = 1;
  while (*p > stop) {
    Entry e;
    if (leaf) {
      e = entry_at(n, 0);
    } else if (!separator(h, n.leftmost(), &e)) {
      return -1;
    }
    const int at = l.count();
    const int fit = fits(h, e, l, at);
    if (fit < 0) return -1;
    if (fit == 0) break;
    if (!place_item(h, lp.block(), l, e, at)) return -1;
    lp.modified();
    np.modified();
    if (leaf) {
      cbttree::cursor_carry(f, np.block(), 0, lp.block(), at);
      remove_slot(n, 0);
      cbttree::cursor_remove(f, np.block(), 0, n.count(), n.right());
    } else {
      remove_leftmost(n);
    }
    result = 4;
    --*p;
    const int now = fits(h, item, n, *p);
    if (now < 0) return -1;
    if (now == 1) {
      if (!place_item(h, np.block(), n, item, *p)) return -1;
      return 5;
    }
  }
  if (*p == stop) {
    const int at = l.count();
    const int fit = fits(h, item, l, at);
    if (fit < 0) return -1;
    if (fit == 1) {
      if (!place_item(h, lp.block(), l, item, at)) return -1;
      lp.modified();
      return 5;
    }
  }
  return result;
}

int split(cbthandle* h, const Entry& item, Pin& np, int p);
int insert_pinned(cbthandle* h, const Entry& item, bool dups, Pin& np, std::int32_t pb, int x);

// The item does not fit in n at p; n's parent is pb (0 for the root) with n at index x.
int overflow(cbthandle* h, Entry item, Pin& np, int p, std::int32_t pb, int x) {
  cbtfile* f = h->file;
  Node n = view(np, f);
  if (!n.leaf() && p < 0) {
    // The item's child becomes the leftmost child; the old leftmost child enters with its
    // separator at position 0 and is handled as the item from here on.
    Entry sep;
    if (!separator(h, n.leftmost(), &sep)) return -1;
    n.set_leftmost(item.child);
    np.modified();
    item = sep;
    p = 0;
  }
  int moved_right = 1, moved_left = 1;
  if (pb != 0) {
    Pin pp;
    if (!pp.get(f, pb)) return -1;
    Node pn = view(pp, f);
    if (x < pn.count() - 1) {
      Pin rp;
      if (!rp.get(f, pn.child(x + 1))) return -1;
      moved_right = move_right(h, item, np, p, rp);
      if (moved_right < 0) return -1;
      if (moved_right >= 4) {
        remove_slot(pn, x + 1);
        pp.modified();
      }
      if (moved_right == 5) return 5;
    }
    if (x >= 0) {
      Pin lp;
      if (!lp.get(f, x == 0 ? pn.leftmost() : pn.child(x - 1))) return -1;
      moved_left = move_left(h, item, np, &p, lp);
      if (moved_left < 0) return -1;
      if (moved_left >= 4) {
        remove_slot(pn, x);
        pp.modified();
      }
      if (moved_left == 5) return 5;
    }
  }
  if (moved_right == 4 || moved_left == 4) {
    if (!position(h, item, n, &p)) return -1;
    const int fit = fits(h, item, n, p);
    if (fit < 0) return -1;
    if (fit == 1) {
      if (!place_item(h, np.block(), n, item, p)) return -1;
      np.modified();
      return 4;
    }
  }
  if (p < 0) {
    Entry sep;
    if (!separator(h, n.leftmost(), &sep)) return -1;
    n.set_leftmost(item.child);
    np.modified();
    item = sep;
    p = 0;
  }
  return split(h, item, np, p);
}

int split(cbthandle* h, const Entry& item, Pin& np, int p) {
  cbtfile* f = h->file;
  Node n = view(np, f);
  const bool leaf = n.leaf();
  const int cnt = n.count();
  const int s = n.ss();
  const int limit = n.bs - cbtformat::kNodeHeaderBytes;
  const int kl = keylen(item);
  auto U = [&](int i, int j) { return used(n, i, j); };
  auto item_shares = [&](int i) { return would_share(h, item.key.data(), kl, n, i); };

  int L = U(0, p - 1);
  int R = leaf ? U(p, cnt - 1) : U(p + 1, cnt - 1);
  bool right;
  if (L > R) {
    right = true;
  } else {
    const int L2 = L + s + ((p > 0 && item_shares(p - 1)) ? 0 : kl);
    right = !(L2 < limit);
  }
  int k = p;
  if (right) {
    L = U(0, p - 1);
    R = U(p, cnt - 1) + (leaf ? ((p < cnt && item_shares(p)) ? 8 : 8 + kl) : 0);
    while (L > R && k > 1) {
      const int b = k;
      int d;
      if (leaf) {
        const bool shared = b == p ? item_shares(b - 1) : shares(n, b - 1, b);
        d = 8 + (shared ? 0 : n.klen(b - 1));
      } else if (b == p) {
        d = 12 + ((b < cnt && item_shares(b)) ? 0 : kl);
      } else if (b == p - 1) {
        d = 12 + (item_shares(b) ? 0 : n.klen(b));
      } else {
        d = 12 + (shares(n, b, b + 1) ? 0 : n.klen(b));
      }
      if (R + d >= limit || std::abs(L - (R + d)) >= std::abs(L - R)) break;
      --k;
      R += d;
      L = U(0, k - 1);
    }
    if (leaf && k == 0) right = false;
  } else {
    L = U(0, p - 1) + s + ((p > 0 && item_shares(p - 1)) ? 0 : kl);
    R = leaf ? U(p, cnt - 1) : U(p + 1, cnt - 1);
    while (L < R && k < cnt) {
      const int b = k;
      const bool shared = b == p ? item_shares(b) : (b > 0 && shares(n, b - 1, b));
      const int d = s + (shared ? 0 : n.klen(b));
      if (L + d >= limit || std::abs(R - (L + d)) >= std::abs(R - L)) break;
      ++k;
      L += d;
      R = leaf ? U(k, cnt - 1) : U(k + 1, cnt - 1);
    }
  }
  // The new node must receive an entry or a child.
  if (!right && k >= cnt) k = cnt - 1;
  if (k < 0) {
    cbterrno = CBT_ENOCHILD;
    return -1;
  }

  std::int32_t nb;
  {
    Pin newp;
    if (!cbtfilelayer::allocate_block(f, &newp)) return -1;
    nb = newp.block();
    Node nn = view(newp, f);
    init_node(nn, leaf ? cbtformat::kLeafMark : n.leftmost(), np.block(), n.right(), leaf ? 0 : -1);
    newp.modified();
    if (n.right() != 0) {
      Pin rr;
      if (!rr.get(f, n.right())) return -1;
      view(rr, f).set_left(nb);
      rr.modified();
    } else if (leaf) {
      f->header.lastleaf = nb;
    }
    n.set_right(nb);
    np.modified();
    if (leaf) {
      write_entries(nn, read_entries(n, k, cnt - 1));
      write_entries(n, read_entries(n, 0, k - 1));
      cbttree::cursor_split(f, np.block(), k, nb);
    } else {
      if (k < cnt) {
        nn.set_leftmost(n.child(k));
        write_entries(nn, read_entries(n, k + 1, cnt - 1));
      }
      write_entries(n, read_entries(n, 0, k - 1));
    }
  }
  const std::int32_t target = right ? nb : np.block();
  np.release();
  const int r = insert_into_node(h, item, true, target, 0, -1);
  return r < 0 ? -1 : 2;
}

// Inserts the separators of the children of n that lack a slot after a change below child c.
int fixup(cbthandle* h, std::int32_t nblk, int c) {
  cbtfile* f = h->file;
  std::int32_t b, stop;
  {
    Pin np;
    if (!np.get(f, nblk)) return -1;
    const Node n = view(np, f);
    int i = c - 1 < -1 ? -1 : c - 1;
    b = n.child(i);
    if (!cbttree::right_link(f, b, &b)) return -1;
    ++i;
    if (i < n.count() && n.child(i) == b) {
      if (!cbttree::right_link(f, b, &b)) return -1;
      ++i;
    }
    if (i < n.count()) {
      stop = n.child(i);
    } else if (n.right() != 0) {
      Pin rp;
      if (!rp.get(f, n.right())) return -1;
      stop = view(rp, f).leftmost();
    } else {
      stop = 0;
    }
  }
  std::int32_t t = nblk;
  int result = 1;
  for (int guard = 0; b != stop; ++guard) {
    if (b == 0 || guard > 4096) {
      cbterrno = CBT_ENOCHILD;
      return -1;
    }
    Entry sep;
    if (!separator(h, b, &sep)) return -1;
    const int r = insert_into_node(h, sep, true, t, 0, -1);
    if (r < 0) return -1;
    if (r == 2) {
      result = 2;
      if (!follow_child(f, &t, b)) return -1;
    }
    if (!cbttree::right_link(f, b, &b)) return -1;
  }
  return result;
}

int descend(cbthandle* h, const Entry& item, bool dups, std::int32_t blk, std::int32_t pb, int x,
            int depth) {
  cbtfile* f = h->file;
  if (depth > cbttree::kMaxDepth) {
    cbterrno = CBT_ENOCHILD;
    return -1;
  }
  cbttree::Choice ch;
  {
    Pin np;
    if (!np.get(f, blk)) return -1;
    const Node n = view(np, f);
    if (n.leaf()) return insert_pinned(h, item, dups, np, pb, x);
    if (n.freed() || n.count() < 0) {
      cbterrno = CBT_ENOCHILD;
      return -1;
    }
    ch = cbttree::choose_child(h, item.key.data(), keylen(item), item.data, n);
  }
  int r = descend(h, item, dups, ch.child, blk, ch.index, depth + 1);
  if (r == 2 || r == 4 || r == 5) r = fixup(h, blk, ch.index);
  return r;
}

// The root level has more than one node: new roots above it until one node holds the level.
int grow_root(cbthandle* h) {
  cbtfile* f = h->file;
  for (int guard = 0; guard < cbttree::kMaxDepth; ++guard) {
    const std::int32_t t = f->header.root;
    std::int32_t top;
    {
      Pin newp;
      if (!cbtfilelayer::allocate_block(f, &newp)) return -1;
      top = newp.block();
      init_node(view(newp, f), t, 0, 0, 0);
      newp.modified();
    }
    f->header.root = top;
    f->header.height += 1;
    bool split_top = false;
    std::int32_t b;
    if (!cbttree::right_link(f, t, &b)) return -1;
    while (b != 0) {
      Entry sep;
      if (!separator(h, b, &sep)) return -1;
      const int r = insert_into_node(h, sep, true, top, 0, -1);
      if (r < 0) return -1;
      if (r == 2) {
        split_top = true;
        if (!follow_child(f, &top, b)) return -1;
      }
      if (!cbttree::right_link(f, b, &b)) return -1;
    }
    if (!split_top) return 1;
  }
  cbterrno = CBT_ENOCHILD;
  return -1;
}

// insert_into_node on the node pinned in np.
int insert_pinned(cbthandle* h, const Entry& item, bool dups, Pin& np, std::int32_t pb, int x) {
  const std::int32_t blk = np.block();
  Node n = view(np, h->file);
  if (n.freed()) {
    cbterrno = CBT_ENOCHILD;
    return -1;
  }
  int p;
  if (!position(h, item, n, &p)) return -1;
  if (n.leaf() && !dups) {
    if ((p < n.count() && key_equal(h, item.key.data(), keylen(item), n, p)) ||
        (p > 0 && key_equal(h, item.key.data(), keylen(item), n, p - 1))) {
      cbterrno = CBT_EDUPKEY;
      return -1;
    }
  }
  const int fit = fits(h, item, n, p);
  if (fit < 0) return -1;
  if (fit == 1) {
    if (!place_item(h, blk, n, item, p)) return -1;
    np.modified();
    return 1;
  }
  return overflow(h, item, np, p, pb, x);
}

}  // namespace

int insert_into_node(cbthandle* h, const Entry& item, bool dups, std::int32_t blk, std::int32_t pb,
                     int x) {
  Pin np;
  if (!np.get(h->file, blk)) return -1;
  return insert_pinned(h, item, dups, np, pb, x);
}

int insert_entry(cbthandle* h, const Entry& item, bool dups) {
  cbtfile* f = h->file;
  if (f->header.root == 0) {
    Pin newp;
    if (!cbtfilelayer::allocate_block(f, &newp)) return -1;
    init_node(view(newp, f), cbtformat::kLeafMark, 0, 0, 0);
    newp.modified();
    f->header.root = f->header.firstleaf = f->header.lastleaf = newp.block();
    f->header.height = 1;
    const std::int32_t b = newp.block();
    newp.release();
    const int r = insert_into_node(h, item, dups, b, 0, -1);
    return r < 0 ? -1 : 1;
  }
  const int r = descend(h, item, dups, f->header.root, 0, -1, 0);
  if (r < 0) return -1;
  if (r == 2 || r == 4 || r == 5) return grow_root(h);
  return 1;
}

}  // namespace cbtins

int cbtinsert(cbthandle* h, const void* key, int keylen, std::int32_t data, int dupsallowed) {
  if (!check_handle(h)) return -1;
  if (keylen < 0 || keylen > cbttree::max_key(h)) return -1;
  Entry item;
  const auto* k = static_cast<const unsigned char*>(key);
  item.key.assign(k, k + keylen);
  item.data = data;
  return cbtins::insert_entry(h, item, dupsallowed != 0);
}
