// What the search, insertion and deletion code share: the cursor rules that keep every
// handle on its entry, separators, the child choice and the descent to a leaf.
#pragma once

#include <cstdint>

#include "db/cbt/node.h"

namespace cbttree {

using cbtnode::Entry;
using cbtnode::Node;

// No descent is deeper than this; a longer one means a damaged tree (a cycle), error 20.
constexpr int kMaxDepth = 64;

// ---- Cursor rules: applied to the current and the marked position of every handle on f ----
// An entry was inserted at slot p of leaf b.
void cursor_insert(cbtfile* f, std::int32_t b, int p);
// The entry at slot p of leaf b was removed; b has n entries left; right is b's right link.
void cursor_remove(cbtfile* f, std::int32_t b, int p, int n, std::int32_t right);
// Leaf b was split keeping k entries; the rest went to nb.
void cursor_split(cbtfile* f, std::int32_t b, int k, std::int32_t nb);
// Leaf b was merged into a, which had m entries.
void cursor_merge(cbtfile* f, std::int32_t b, std::int32_t a, int m);
// The entry at (b, s) now lives at (to, t): handles on it go with it.
void cursor_carry(cbtfile* f, std::int32_t b, int s, std::int32_t to, int t);

// The first entry of the leftmost leaf below block b, with b as its child. False with cbterrno
// 6 (fetch), 20 (damaged: no leftmost child, an empty leaf, too deep).
bool separator(cbthandle* h, std::int32_t b, Entry* out);

// Child choice in an inner node: child and its index (-1 the leftmost child).
struct Choice {
  std::int32_t child;
  int index;
};
Choice choose_child(const cbthandle* h, const unsigned char* key, int len, std::int32_t data,
                    const Node& n);

// Fetches block b and tells whether it is in use (its bytes 0..3 are not 0). False on failure.
bool in_use(cbtfile* f, std::int32_t b, bool* used);
// Reads block b's right link. False on failure.
bool right_link(cbtfile* f, std::int32_t b, std::int32_t* out);

// The descent from the root to the leaf for (key, data): leaf, position in it and whether the
// leaf holds the entry. False with 19 on an empty tree, 6 or 20.
struct Located {
  std::int32_t leaf = 0;
  int pos = 0;
  bool found = false;
};
bool locate(cbthandle* h, const unsigned char* key, int len, std::int32_t data, Located* out);

// The key length limit of the handle's file: min(buffer size, block size) - 28.
int max_key(const cbthandle* h);

}  // namespace cbttree
