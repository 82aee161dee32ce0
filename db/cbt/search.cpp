// Searching and the cursor: find, exact find, steps, reading the current entry, marks.
#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::check_handle;
using cbtfilelayer::Pin;
using cbtnode::Node;

int cbtdefaultcmp(const unsigned char* a, int alen, const unsigned char* b, int blen) {
  if (alen <= 0) return blen <= 0 ? 0 : -1;
  if (blen <= 0) return 1;
  const int n = alen < blen ? alen : blen;
  for (int i = 0; i < n; ++i) {
    int x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

namespace {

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

// The current entry's leaf, pinned, with the slot checked (6, 16).
bool current_leaf(cbthandle* h, Pin* pin) {
  if (!pin->get(h->file, h->block)) return false;
  const Node n = cbtnode::view(*pin, h->file);
  if (!n.leaf() || h->slot < 0 || h->slot >= n.count()) {
    pin->release();
    cbterrno = CBT_ESLOT;
    return false;
  }
  return true;
}

bool read_data(cbthandle* h, std::int32_t* data) {
  Pin pin;
  if (!current_leaf(h, &pin)) return false;
  if (data != nullptr) *data = cbtnode::view(pin, h->file).data(h->slot);
  return true;
}

// The descent of find: the handle goes to the first entry not below (key, data); 1 or -3, -1.
int descend_find(cbthandle* h, const unsigned char* key, int len, std::int32_t data) {
  cbtfile* f = h->file;
  std::int32_t b = f->header.root;
  if (b == 0) {
    set_after(h);
    return CBT_AFTER_LAST;
  }
  Pin pin;
  for (int depth = 0; depth < cbttree::kMaxDepth; ++depth) {
    if (!pin.get(f, b)) return -1;
    const Node n = cbtnode::view(pin, f);
    if (n.leaf()) {
      const cbtnode::SearchResult r = cbtnode::node_search(h, key, len, data, n);
      if (r.result > 0) {
        if (n.right() != 0) {
          set_on(h, n.right(), 0);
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
  cbterrno = CBT_ENOCHILD;
  return -1;
}

// After a find positioned the handle: 2 or 3 by the key (and data value when exact).
int find_result(cbthandle* h, const unsigned char* key, int len, std::int32_t* data, bool exact,
                std::int32_t wanted) {
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, h->file);
  const std::int32_t d = n.data(h->slot);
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
  if (!pin.get(f, f->header.lastleaf)) return -1;
  const Node n = cbtnode::view(pin, f);
  if (!n.leaf() || n.count() <= 0) {
    cbterrno = CBT_ESLOT;
    return -1;
  }
  set_on(h, f->header.lastleaf, n.count() - 1);
  if (data != nullptr) *data = n.data(n.count() - 1);
  return CBT_OK;
}

}  // namespace

int cbtfind(cbthandle* h, const void* key, int keylen, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  const int r = descend_find(h, bytes(key), keylen, 0);
  if (r != CBT_OK) return r;
  return find_result(h, bytes(key), keylen, data, false, 0);
}

int cbtfindexact(cbthandle* h, const void* key, int keylen, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  const std::int32_t wanted = data != nullptr ? *data : 0;
  const int r = descend_find(h, bytes(key), keylen, wanted);
  if (r != CBT_OK) return r;
  return find_result(h, bytes(key), keylen, data, true, wanted);
}

int cbtnext(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  cbtfile* f = h->file;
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
    Pin pin;
    if (!current_leaf(h, &pin)) return -1;
    const Node n = cbtnode::view(pin, f);
    if (h->slot >= n.count() - 1) {
      b = n.right();
      s = 0;
    } else {
      b = h->block;
      s = h->slot + 1;
    }
  }
  if (b == 0) {
    set_after(h);
    return CBT_AFTER_LAST;
  }
  Pin pin;
  if (!pin.get(f, b)) return -1;
  const Node n = cbtnode::view(pin, f);
  if (!n.leaf() || s >= n.count()) {
    cbterrno = CBT_ESLOT;
    return -1;
  }
  set_on(h, b, s);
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
    if (data != nullptr) *data = n.data(h->slot);
    return CBT_OK;
  }
  const std::int32_t left = n.left();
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
  if (data != nullptr) *data = l.data(l.count() - 1);
  return CBT_OK;
}

int cbtlast(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  return go_last(h, data);
}

int cbtcurrent(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  if (h->status != CBT_OK) return h->status;
  return read_data(h, data) ? CBT_OK : -1;
}

int cbtkey(cbthandle* h, void* buf, int max) {
  if (!check_handle(h)) return -1;
  if (h->status != CBT_OK) return h->status;
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  const Node n = cbtnode::view(pin, h->file);
  const int len = n.klen(h->slot);
  const int copy = len < max ? len : max;
  auto* out = static_cast<unsigned char*>(buf);
  for (int i = 0; i < copy; ++i) out[i] = n.key(h->slot)[i];
  if (len < max) out[len] = 0;
  return CBT_OK;
}

int cbtkeylen(cbthandle* h, int* len) {
  if (!check_handle(h)) return -1;
  if (h->status != CBT_OK) return h->status;
  Pin pin;
  if (!current_leaf(h, &pin)) return -1;
  if (len != nullptr) *len = cbtnode::view(pin, h->file).klen(h->slot);
  return CBT_OK;
}

int cbtmark(cbthandle* h) {
  if (!check_handle(h)) return -1;
  h->markstatus = h->status;
  h->markblock = h->block;
  h->markslot = h->slot;
  return CBT_OK;
}

int cbtrestore(cbthandle* h, std::int32_t* data) {
  if (!check_handle(h)) return -1;
  if (h->markstatus == -1) {
    cbterrno = CBT_ENOMARK;
    return -1;
  }
  const int st = h->status;
  const std::int32_t b = h->block;
  const int s = h->slot;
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
