// Deletion: removal from the leaf, freeing an emptied leaf, merging a node that fell below
// three quarters of the usable block into its left neighbour, removing the parent slots of
// freed children, shrinking the root; and the replacement of one entry by another.
#include "db/cbt/insert.h"
#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::check_handle;
using cbtfilelayer::Pin;
using namespace cbtnode;
using cbttree::separator;

namespace {

int threshold(int bs) { return 3 * (bs - cbtformat::kNodeHeaderBytes) / 4; }

int node_use(const Node& n) {
  return cbtformat::kNodeHeaderBytes + (n.count() > 0 ? used(n, 0, n.count() - 1) : 0);
}

bool same_key(const cbthandle* h, const Entry& a, const Entry& b) {
  return a.key.size() == b.key.size() && h->cmp(a.key.data(), static_cast<int>(a.key.size()),
                                                b.key.data(), static_cast<int>(b.key.size())) == 0;
}

// Merges b into its left neighbour a when the merged node stays below the threshold. 1 not
// merged, 3 merged (b freed), -1 failure.
int merge_if_possible(cbthandle* h, std::int32_t ablk, std::int32_t bblk) {
  cbtfile* f = h->file;
  Pin ap, bp;
  if (!ap.get(f, ablk) || !bp.get(f, bblk)) return -1;
  Node a = view(ap, f), b = view(bp, f);
  const bool leaf = a.leaf();
  if (leaf != b.leaf() || a.freed() || b.freed()) {
    cbterrno = CBT_ENOCHILD;
    return -1;
  }
  Entry sep;
  if (!leaf && !separator(h, b.leftmost(), &sep)) return -1;
  if (!(!leaf && a.count() == 0 && b.count() == 0)) {
    const int ua = a.count() > 0 ? used(a, 0, a.count() - 1) : 0;
    const int ub = b.count() > 0 ? used(b, 0, b.count() - 1) : 0;
    int adj = 0;
    if (leaf) {
      if (a.count() > 0 && b.count() > 0) {
        const int last = a.count() - 1;
        if (would_share(h, a.key(last), a.klen(last), b, 0)) adj = -b.klen(0);
      }
    } else {
      const int kl = static_cast<int>(sep.key.size());
      const bool eqa = a.count() > 0 && would_share(h, sep.key.data(), kl, a, a.count() - 1);
      const bool eqb = b.count() > 0 && would_share(h, sep.key.data(), kl, b, 0);
      adj = 12 + (eqa && eqb ? -kl : (eqa || eqb ? 0 : kl));
    }
    if (ua + ub + adj + cbtformat::kNodeHeaderBytes >= threshold(a.bs)) return 1;
  }
  const int m = a.count();
  std::vector<Entry> entries = read_entries(a, 0, a.count() - 1);
  auto append = [&](Entry e) {
    e.shared = !entries.empty() && same_key(h, entries.back(), e);
    entries.push_back(std::move(e));
  };
  if (!leaf) {
    sep.child = b.leftmost();
    append(sep);
  }
  std::vector<Entry> rest = read_entries(b, 0, b.count() - 1);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i == 0)
      append(rest[0]);
    else
      entries.push_back(std::move(rest[i]));
  }
  write_entries(a, entries);
  ap.modified();
  if (leaf) cbttree::cursor_merge(f, bblk, ablk, m);
  write_entries(b, {});
  if (!cbtfilelayer::free_block(f, &bp)) return -1;
  return 3;
}

// Tries to merge around the child at index x of p (nothing at the root). 1, 3 or -1.
int try_merge(cbthandle* h, std::int32_t pblk, int x) {
  if (pblk == 0) return 1;
  cbtfile* f = h->file;
  std::int32_t a, k = 0, next = 0;
  int count;
  {
    Pin pp;
    if (!pp.get(f, pblk)) return -1;
    const Node p = view(pp, f);
    count = p.count();
    if (x >= count) return 1;
    a = x > 0 ? p.child(x - 1) : p.leftmost();
    if (x >= 0) k = p.child(x);
    if (x < count - 1) next = p.child(x + 1);
  }
  bool merged = false;
  if (x >= 0) {
    bool used_k;
    if (!cbttree::in_use(f, k, &used_k)) return -1;
    if (used_k) {
      const int r = merge_if_possible(h, a, k);
      if (r < 0) return -1;
      if (r == 1) return 1;
      merged = true;
    }
  }
  if (x < count - 1) {
    bool used_a;
    if (!cbttree::in_use(f, a, &used_a)) return -1;
    if (used_a) {
      const int r = merge_if_possible(h, a, next);
      if (r < 0) return -1;
      if (r == 3) merged = true;
    }
  }
  return merged ? 3 : 1;
}

int delete_from_leaf(cbthandle* h, const unsigned char* key, int len, std::int32_t data, Pin& lp,
                     std::int32_t pblk, int x) {
  cbtfile* f = h->file;
  const std::int32_t lblk = lp.block();
  Node n = view(lp, f);
  const SearchResult r = node_search(h, key, len, data, n);
  if (r.result != 0) {
    cbterrno = CBT_ENOENTRY;
    return -1;
  }
  const std::int32_t right = n.right();
  if (n.count() > 1) {
    remove_slot(n, r.pos);
    lp.modified();
    cbttree::cursor_remove(f, lblk, r.pos, n.count(), right);
    const bool low = node_use(n) < threshold(n.bs);
    lp.release();
    return low ? try_merge(h, pblk, x) : 1;
  }
  if (!cbtfilelayer::free_block(f, &lp)) return -1;
  cbttree::cursor_remove(f, lblk, r.pos, 0, right);
  return 3;
}

// Removes the slots of n whose children were freed below child c. 1, 3 or -1.
int parent_cleanup(cbthandle* h, std::int32_t nblk, int c, std::int32_t pblk, int x) {
  cbtfile* f = h->file;
  int result;
  {
    Pin np;
    if (!np.get(f, nblk)) return -1;
    Node n = view(np, f);
    int s = c - 1 < -1 ? -1 : c - 1;
    for (int step = 0; step < 2 && s < n.count(); ++step) {
      bool u;
      if (!cbttree::in_use(f, n.child(s), &u)) return -1;
      if (!u) break;
      ++s;
    }
    if (s < n.count()) {
      std::int32_t expected;
      if (s == -1) {
        if (n.count() > 0) {
          expected = n.child(0);
        } else if (n.right() != 0) {
          Pin rp;
          if (!rp.get(f, n.right())) return -1;
          expected = view(rp, f).leftmost();
        } else {
          expected = 0;
        }
      } else if (!cbttree::right_link(f, n.child(s - 1), &expected)) {
        return -1;
      }
      while (s < n.count() && n.child(s) != expected) {
        if (s == -1)
          remove_leftmost(n);
        else
          remove_slot(n, s);
        np.modified();
      }
    }
    if (pblk == 0) {
      result = n.count() <= 0 ? 3 : 1;
    } else if (n.count() < 0) {
      if (!cbtfilelayer::free_block(f, &np)) return -1;
      result = 3;
    } else {
      result = 1;
    }
  }
  if (pblk != 0 && result == 1) return try_merge(h, pblk, x);
  return result;
}

// The root lost its last entry (a freed leaf) or kept a single child (or none).
int shrink_root(cbthandle* h) {
  cbtfile* f = h->file;
  cbtheader& hd = f->header;
  Pin rp;
  if (!rp.get(f, hd.root)) return -1;
  Node n = view(rp, f);
  if (n.freed()) {
    hd.root = 0;
    hd.height = 0;
    return 1;
  }
  if (n.leaf() || n.count() > 0) return 1;
  if (n.count() == 0) {
    const std::int32_t child = n.leftmost();
    if (!cbtfilelayer::free_block(f, &rp)) return -1;
    hd.root = child;
    hd.height -= 1;
    return 1;
  }
  // An inner root without any child: the tree is empty.
  if (!cbtfilelayer::free_block(f, &rp)) return -1;
  hd.root = hd.firstleaf = hd.lastleaf = 0;
  hd.height = 0;
  return 1;
}

int descend_delete(cbthandle* h, const unsigned char* key, int len, std::int32_t data,
                   std::int32_t blk, std::int32_t pblk, int x, int depth) {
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
    if (n.leaf()) return delete_from_leaf(h, key, len, data, np, pblk, x);
    if (n.freed() || n.count() < 0) {
      cbterrno = CBT_ENOCHILD;
      return -1;
    }
    ch = cbttree::choose_child(h, key, len, data, n);
  }
  int r = descend_delete(h, key, len, data, ch.child, blk, ch.index, depth + 1);
  if (r == 3) r = parent_cleanup(h, blk, ch.index, pblk, x);
  return r;
}

int delete_entry(cbthandle* h, const unsigned char* key, int len, std::int32_t data) {
  cbtfile* f = h->file;
  if (f->header.root == 0) {
    cbterrno = CBT_EEMPTY;
    return -1;
  }
  const int r = descend_delete(h, key, len, data, f->header.root, 0, -1, 0);
  if (r < 0) return -1;
  if (r == 3) return shrink_root(h);
  return 1;
}

}  // namespace

int cbtdelete(cbthandle* h, const void* key, int keylen, std::int32_t data) {
  if (!check_handle(h)) return -1;
  return delete_entry(h, static_cast<const unsigned char*>(key), keylen, data);
}

int cbtreplace(cbthandle* h, const void* oldkey, int oldlen, std::int32_t olddata,
               const void* newkey, int newlen, std::int32_t newdata, int dupsallowed) {
  if (!check_handle(h)) return -1;
  if (newlen < 0 || newlen > cbttree::max_key(h)) return -1;
  const auto* ok = static_cast<const unsigned char*>(oldkey);
  const auto* nk = static_cast<const unsigned char*>(newkey);
  if (h->cmp(ok, oldlen, nk, newlen) == 0 && olddata == newdata) return 1;
  cbtfile* f = h->file;
  Entry item;
  item.key.assign(nk, nk + newlen);
  item.data = newdata;
  // One descent when the new entry lies strictly between the first and the last entry of the
  // leaf that holds the old one: it then belongs in that leaf, and the leaf answers every test
  // the full path below makes. Otherwise (or when the old entry is not found) the full path
  // runs, and reports its failures in its order.
  cbttree::Located old;
  bool have_old = false;  // old located (found or not): the full path need not descend again
  {
    const int saved = cbterrno;
    have_old = cbttree::locate(h, ok, oldlen, olddata, &old);
    if (have_old && old.found) {
      Pin lp;
      if (lp.get(f, old.leaf)) {
        Node n = view(lp, f);
        const int c = n.count();
        if (c >= 2 && compare(h, nk, newlen, newdata, n, 0) > 0 && compare(h, nk, newlen, newdata, n, c - 1) < 0) {
          const SearchResult sr = node_search(h, nk, newlen, newdata, n);
          if (sr.result == 0) {
            cbterrno = CBT_EEXISTS;
            return -1;
          }
          int q = sr.pos;
          if (!dupsallowed && ((q < c && key_equal(h, nk, newlen, n, q)) || (q > 0 && key_equal(h, nk, newlen, n, q - 1)))) {
            cbterrno = CBT_EDUPKEY;
            return -1;
          }
          remove_slot(n, old.pos);
          lp.modified();
          cbttree::cursor_remove(f, old.leaf, old.pos, n.count(), n.right());
          if (old.pos < q) --q;
          if (fit_test(h, nk, newlen, n, q, 0, n.count() - 1)) {
            place(h, n, q, nk, newlen, newdata, 0);
            cbttree::cursor_insert(f, old.leaf, q);
            return 1;
          }
          lp.release();
          return cbtins::insert_entry(h, item, true);
        }
      }
    }
    cbterrno = saved;
  }
  cbttree::Located at;
  if (!cbttree::locate(h, nk, newlen, newdata, &at)) {
    if (cbterrno == CBT_EEMPTY) cbterrno = CBT_EEXISTS;
    return -1;
  }
  if (at.found) {
    cbterrno = CBT_EEXISTS;
    return -1;
  }
  Pin lp;
  if (!lp.get(f, at.leaf)) return -1;
  Node n = view(lp, f);
  int q = at.pos;
  if (!dupsallowed && ((q < n.count() && key_equal(h, nk, newlen, n, q)) ||
                       (q > 0 && key_equal(h, nk, newlen, n, q - 1)))) {
    cbterrno = CBT_EDUPKEY;
    return -1;
  }
  // Nothing changed the tree since the old entry was located above.
  if (!have_old && !cbttree::locate(h, ok, oldlen, olddata, &old)) return -1;
  if (!old.found) {
    cbterrno = CBT_ENOENTRY;
    return -1;
  }
  if (old.leaf == at.leaf) {
    remove_slot(n, old.pos);
    lp.modified();
    cbttree::cursor_remove(f, at.leaf, old.pos, n.count(), n.right());
    if (old.pos < q) --q;
    if (n.count() == 0 || fit_test(h, nk, newlen, n, q, 0, n.count() - 1)) {
      place(h, n, q, nk, newlen, newdata, 0);
      cbttree::cursor_insert(f, at.leaf, q);
      return 1;
    }
    lp.release();
  } else {
    // The leaf is released first: the deletion may merge or free it.
    lp.release();
    if (delete_entry(h, ok, oldlen, olddata) != 1) return -1;
  }
  // The duplicate test is made above; the old entry is gone, so the insertion must not fail on it.
  return cbtins::insert_entry(h, item, true);
}
