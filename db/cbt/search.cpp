// Searching and the cursor: find, exact find, steps, reading the current entry, marks.
#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::check_handle;
using cbtfilelayer::Pin;
using cbtnode::Node;

// Orders keys by their bytes with ASCII a..z folded to upper case, and by length when one is a
// prefix of the other: "ABC" equals "abc", and "ab" comes before "abc". A length of 0 or less
// counts as an empty key and is settled before a byte is read.
int cbtdefaultcmp(const unsigned char* a, int alen, const unsigned char* b, int blen) {
  if (alen <= 0) return blen <= 0 ? 0 : -1;
  if (blen <= 0) return 1;
  const int n = alen < blen ? alen : blen;
  for (int i = 0; i < n; ++i) {
    int x = a[i], y = b[i];
    // Folding to upper case rather than lower case fixes where the bytes between 'Z' and 'a' go:
    // '_' (95) sorts above "z", which is compared as 90. Files already sorted this way depend on
    // it.
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

namespace {

// Block and slot mean something only with CBT_OK, so both are set to -1 off an entry.
void set_before(cbthandle* h) {
  h->status = CBT_BEFORE_FIRST;
  h->block = -1;
  h->slot = -1;
}

void set_after(cbthandle* h) {
  h->status = CBT_AFTER_LAST;
  h->block = -1;
  h->slot = -1;
}

void set_on(cbthandle* h, std::int32_t block, int slot) {
  h->status = CBT_OK;
  h->block = block;
  h->slot = slot;
}

std::uint64_t pool_changes(const cbthandle* h) { return h->file->blockfile->pool->changes; }

// The handle stands on slot s of leaf n (block b): what the cursor reads of it is remembered.
void remember(cbthandle* h, const Node& n, std::int32_t b, int s) {
  cbthandle::Seen& m = h->seen;
  m.valid = true;
  // Taken while the leaf is pinned; any later difference in this counter makes recall drop what
  // was remembered.
  m.changes = pool_changes(h);
  m.block = b;
  m.slot = s;
  m.data = n.data(s);
  m.keylen = n.klen(s);
  // An empty key has no first byte, so 0 is stored and keylen tells the two cases apart.
  m.first = m.keylen > 0 ? n.key(s)[0] : 0;
}

// The remembered entry when it is the current one and no block changed since; else null.
const cbthandle::Seen* recall(const cbthandle* h) {
  const cbthandle::Seen& m = h->seen;
  // The counter alone is not enough, since a handle can move without a block changing: cbtrestore,
  // for one, writes a new block and slot without calling remember.
  if (!m.valid || h->status != CBT_OK || m.block != h->block || m.slot != h->slot ||
      m.changes != pool_changes(h))
    return nullptr;
  return &m;
}

// The current entry's leaf, pinned, with the slot checked (6, 16).
bool current_leaf(cbthandle* h, Pin* pin) {
  if (!pin->get(h->file, h->block)) return false;
  const Node n = cbtnode::view(*pin, h->file);
  if (!n.leaf() || h->slot < 0 || h->slot >= n.count()) {
    // Released so that a failed call leaves the caller's pin empty.
    pin->release();
    cbterrno = CBT_ESLOT;
    return false;
  }
  return true;
}

// Answers from the remembered entry without fetching a block when it can; otherwise it pins the
// leaf and remembers the entry for the next call. data may be null.
bool read_data(cbthandle* h, std::int32_t* data) {
  if (const cbthandle::Seen* m = recall(h)) {
    if (data != nullptr) *data = m->data;
    return true;
  }
  Pin pin;
  if (!current_leaf(h, &pin)) return false;
  const Node n = cbtnode::view(pin, h->file);
  remember(h, n, h->block, h->slot);
  if (data != nullptr) *data = n.data(h->slot);
  return true;
}

// The descent of find: the handle goes to the first entry not below (key, data); 1 or -3, -1.
// When that entry is in the leaf the descent reached, the leaf stays pinned in pin.
int descend_find(cbthandle* h, const unsigned char* key, int len, std::int32_t data, Pin& pin) {
  cbtfile* f = h->file;
  std::int32_t b = f->header.root;
  if (b == 0) {
    set_after(h);
    return CBT_AFTER_LAST;
  }
  // The bound ends the descent even when damaged child links form a cycle.
  for (int depth = 0; depth < cbttree::kMaxDepth; ++depth) {
    if (!pin.get(f, b)) return -1;
    const Node n = cbtnode::view(pin, f);
    if (n.leaf()) {
      const cbtnode::SearchResult r = cbtnode::node_search(h, key, len, data, n);
      // The search entry is above the whole leaf, so the first entry not below it is slot 0 of the
      // right neighbour, or there is none. With a leaf ending in "entry1010", a search for
      // "entry1010x" goes there.
      if (r.result > 0) {
        const std::int32_t right = n.right();
        // An empty pin tells find_result to fetch the right leaf. Left pinned, this leaf would be
        // read with a slot that belongs to the other one.
        pin.release();
        if (right != 0) {
          set_on(h, right, 0);
          return CBT_OK;
        }
        set_after(h);
        return CBT_AFTER_LAST;
      }
      set_on(h, b, r.pos);
      return CBT_OK;
    }
    if (n.freed() || n.count() < 0) break;
    b = cbttree::choose_child(h, key, len, data, n).child;
  }
  // The handle has not been moved on this path.
  cbterrno = CBT_ENOCHILD;
  return -1;
}

// After a find positioned the handle: 2 or 3 by the key (and data value when exact). pin holds
// the handle's leaf when the descent left it pinned.
int find_result(cbthandle* h, const unsigned char* key, int len, std::int32_t* data, bool exact,
                std::int32_t wanted, Pin& pin) {
  if (!pin && !current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, h->file);
  remember(h, n, h->block, h->slot);
  const std::int32_t d = n.data(h->slot);
  // Without exact, an equal key is enough. With it the data value must match too: exact find of
  // abc/4 where abc/5 is stored gives CBT_INEXACT and hands back 5.
  const bool same = cbtnode::key_equal(h, key, len, n, h->slot) && (!exact || d == wanted);
  if (data != nullptr) *data = d;
  return same ? CBT_EXACT : CBT_INEXACT;
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

int go_last(cbthandle* h, std::int32_t* data) {
  cbtfile* f = h->file;
  if (f->header.root == 0) {
    set_before(h);
    return CBT_BEFORE_FIRST;
  }
  Pin pin;
  // The header names the last leaf, so no descent is needed.
  if (!pin.get(f, f->header.lastleaf)) return -1;
  const Node n = cbtnode::view(pin, f);
  if (!n.leaf() || n.count() <= 0) {
    cbterrno = CBT_ESLOT;
    return -1;
  }
  set_on(h, f->header.lastleaf, n.count() - 1);
  remember(h, n, h->block, h->slot);
  if (data != nullptr) *data = n.data(n.count() - 1);
  return CBT_OK;
}

}  // namespace

int cbtfind(cbthandle* h, const void* key, int keylen, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  Pin pin;
  // The search entry is (key, 0), so entries with this key and negative data lie below it. With
  // k/-4, k/3 and k/7 stored, the handle lands on k/3.
  const int r = descend_find(h, bytes(key), keylen, 0, pin);
  if (r != CBT_OK) return r;
  return find_result(h, bytes(key), keylen, data, false, 0, pin);
}

int cbtfindexact(cbthandle* h, const void* key, int keylen, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  // *data is both input and output, so the wanted value is copied before find_result overwrites
  // it. Null searches for data 0.
  const std::int32_t wanted = data != nullptr ? *data : 0;
  Pin pin;
  const int r = descend_find(h, bytes(key), keylen, wanted, pin);
  if (r != CBT_OK) return r;
  return find_result(h, bytes(key), keylen, data, true, wanted, pin);
}

int cbtnext(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  cbtfile* f = h->file;
  // Stepping past the end stays there; cbtprev is the step that leads back to the last entry.
  if (h->status == CBT_AFTER_LAST) return CBT_AFTER_LAST;
  std::int32_t b;
  int s;
  if (h->status == CBT_BEFORE_FIRST) {
    if (f->header.root == 0) {
      set_after(h);
      return CBT_AFTER_LAST;
    }
    b = f->header.firstleaf;
    s = 0;
  } else {
    // This pin lives in its own scope, so it is gone before the right leaf is pinned below.
    Pin pin;
    if (!current_leaf(h, &pin)) return -1;
    const Node n = cbtnode::view(pin, f);
    if (h->slot < n.count() - 1) {  // the next entry is in the same leaf
      set_on(h, h->block, h->slot + 1);
      remember(h, n, h->block, h->slot);
      if (data != nullptr) *data = n.data(h->slot);
      return CBT_OK;
    }
    b = n.right();
    s = 0;
  }
  if (b == 0) {
    set_after(h);
    return CBT_AFTER_LAST;
  }
  Pin pin;
  if (!pin.get(f, b)) return -1;
  const Node n = cbtnode::view(pin, f);
  // Checked before set_on, so a failed step leaves the handle on its old entry.
  if (!n.leaf() || s >= n.count()) {
    cbterrno = CBT_ESLOT;
    return -1;
  }
  set_on(h, b, s);
  remember(h, n, b, s);
  if (data != nullptr) *data = n.data(s);
  return CBT_OK;
}

int cbtprev(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  cbtfile* f = h->file;
  if (h->status == CBT_BEFORE_FIRST) return CBT_BEFORE_FIRST;
  if (h->status == CBT_AFTER_LAST) return go_last(h, data);
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, f);
  if (h->slot > 0) {
    set_on(h, h->block, h->slot - 1);
    remember(h, n, h->block, h->slot);
    if (data != nullptr) *data = n.data(h->slot);
    return CBT_OK;
  }
  const std::int32_t left = n.left();
  // n looks into the pinned block, so the left link is copied out before the release.
  pin.release();
  if (left == 0) {
    set_before(h);
    return CBT_BEFORE_FIRST;
  }
  if (!pin.get(f, left)) return -1;
  const Node l = cbtnode::view(pin, f);
  if (!l.leaf() || l.count() <= 0) {
    cbterrno = CBT_ESLOT;
    return -1;
  }
  set_on(h, left, l.count() - 1);
  remember(h, l, left, h->slot);
  if (data != nullptr) *data = l.data(l.count() - 1);
  return CBT_OK;
}

int cbtlast(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  return go_last(h, data);
}

int cbtcurrent(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  // Off an entry the status itself is the answer: no error is raised and *data stays as it was.
  if (h->status != CBT_OK) return h->status;
  return read_data(h, data) ? CBT_OK : -1;
}

int cbtkey(cbthandle* h, void* buf, int max) {
  if (!check_handle(h)) return -1;
  if (h->status != CBT_OK) return h->status;
  auto* out = static_cast<unsigned char*>(buf);
  // Only the first byte of the key is remembered, so this path serves just the calls that need no
  // more than that.
  if (const cbthandle::Seen* m = recall(h); m != nullptr && (m->keylen <= 1 || max <= 1)) {
    // At most the first byte is asked for.
    if (m->keylen > 0 && max > 0) out[0] = m->first;
    if (m->keylen < max) out[m->keylen] = 0;
    return CBT_OK;
  }
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, h->file);
  remember(h, n, h->block, h->slot);
  const int len = n.klen(h->slot);
  // The zero byte is added only where there is room: a 6-byte key with max 6 gets none, with max 7
  // it goes to out[6]. With max 0 or less nothing is written.
  const int copy = len < max ? len : max;
  for (int i = 0; i < copy; ++i) out[i] = n.key(h->slot)[i];
  if (len < max) out[len] = 0;
  return CBT_OK;
}

int cbtkeylen(cbthandle* h, int* len) {
  if (!check_handle(h)) return -1;
  if (h->status != CBT_OK) return h->status;
  if (const cbthandle::Seen* m = recall(h)) {
    if (len != nullptr) *len = m->keylen;
    return CBT_OK;
  }
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, h->file);
  remember(h, n, h->block, h->slot);
  if (len != nullptr) *len = n.klen(h->slot);
  return CBT_OK;
}

// Positions before the first and after the last entry can be marked too. A mark on an entry is
// kept on it by the cursor rules, like the current position.
int cbtmark(cbthandle* h) {
  if (!check_handle(h)) return -1;
  h->markstatus = h->status;
  h->markblock = h->block;
  h->markslot = h->slot;
  return CBT_OK;
}

int cbtrestore(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  // -1 means that no mark was set.
  if (h->markstatus == -1) {
    cbterrno = CBT_ENOMARK;
    return -1;
  }
  const int st = h->status;
  const std::int32_t b = h->block;
  const int s = h->slot;
  // read_data works on the handle's current position, so the mark is put in place first and the
  // old position comes back if the read fails.
  h->status = h->markstatus;
  h->block = h->markblock;
  h->slot = h->markslot;
  if (h->status != CBT_OK) return h->status;
  if (!read_data(h, data)) {
    h->status = st;
    h->block = b;
    h->slot = s;
    return -1;
  }
  return CBT_OK;
}
