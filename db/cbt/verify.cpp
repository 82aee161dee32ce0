// The tree verifier: reads every block of the file in large reads past the pool (with the
// blocks the pool holds taken from it) and checks what the format and the tree promise. See
// cbtverify in cbt.h.
#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "db/cbt/layer_state.h"
#include "db/cbt/tree.h"

using cbtfilelayer::get16;
using cbtfilelayer::get32;
using cbtfilelayer::Pin;
using cbtnode::Entry;
using cbtnode::Node;

namespace {

// run() refuses a highest block of 4194304 or more before anything is sized by it, so a damaged
// header cannot ask for huge tables.
constexpr std::int32_t kMaxBlocks = 1 << 22;

// A block starts as kNone and gets another role once, when a walk first reaches it. Meeting a
// block that already has a role is how shared blocks and cycles are found.
enum Role : unsigned char { kNone, kTree, kFree };

// The file is read in reads of this many bytes.
constexpr std::size_t kReadBytes = 1 << 20;

// Holds the state of one verification. run() fills the image first, then walks the tree, then the
// free list, then looks for blocks neither walk reached. cbtverify fills the fields by position,
// so their order here must match its initializer.
struct Verifier {
  cbthandle* h;
  cbtfile* f;
  int bs;
  cbtentryvisitor* visit;
  cbtverifyresult out;
  // The blocks the file holds (up to highest) as they are now: the disk's bytes with the pool's
  // over them, each read once. A block that could not be read so (past the end of the file, or
  // a read that failed) is fetched through the pool when it is needed, into extra.
  std::vector<unsigned char> image;
  // Indexed by block number and as long as the image in blocks; false means the image has no valid
  // bytes for that block. Entry 0 stays false, since the header block is not read here.
  std::vector<bool> loaded;
  // A map keeps its elements in place when others are added, which the pointers handed out by
  // block() rely on.
  std::map<std::int32_t, std::vector<unsigned char>> extra;
  std::vector<Role> role;
  // Set for the leaves walk_tree reached and could walk; check_position accepts no other block.
  std::vector<bool> leafblock;

  void fault(const std::string& s) {
    // Faults beyond the first 200 are dropped, so a list of 200 may stand for more.
    if (out.faults.size() < 200) out.faults.push_back(s);
  }
  static std::string b(std::int32_t n) { return "block " + std::to_string(n) + ": "; }

  // Reads what the file holds of blocks 1..highest, then lays the pool's blocks over it.
  void load(std::int32_t highest, std::int64_t size) {
    // Counts only blocks that lie wholly in the file. With highest 9, 64-byte blocks and 600
    // bytes, 600 / 64 = 9, so blocks 0 to 8 are in the image and block 9 is left to the pool.
    const std::int64_t whole = std::min<std::int64_t>(highest + 1, size / bs);
    try {
      image.assign(
          static_cast<std::size_t>(std::max<std::int64_t>(whole, 0)) * static_cast<std::size_t>(bs),
          0);
      loaded.assign(static_cast<std::size_t>(std::max<std::int64_t>(whole, 0)), false);
    } catch (const std::bad_alloc&) {
      image.clear();  // every block through the pool, one at a time
      loaded.clear();
      return;
    }
    mv::File& file = *f->blockfile->file;
    for (std::int64_t at = bs; at < whole * bs;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::int64_t>(kReadBytes, whole * bs - at));
      const long got = file.read_at(static_cast<std::uint64_t>(at), image.data() + at, n);
      if (got <= 0) break;
      // Only blocks read in full count as loaded. If 1000 bytes arrive for 64-byte blocks, that is
      // 15 blocks; the 40 bytes over belong to a block that stays unloaded unless a later read
      // brings it whole.
      for (std::int64_t k = at / bs; k < (at + got) / bs; ++k)
        loaded[static_cast<std::size_t>(k)] = true;
      // Steps by whole blocks, so the next read starts on a block boundary even when the read size
      // is not a multiple of the block size.
      at += got / bs * bs;
      if (static_cast<std::size_t>(got) < n) break;
    }
    // Must come after the reads: a changed block in the pool is newer than the disk's copy and has
    // to win. It also fills in blocks whose read failed.
    cbtpool::each_held(f->blockfile, [&](std::int32_t n, const unsigned char* d) {
      if (n < 1 || n >= static_cast<std::int32_t>(loaded.size())) return;
      std::copy(d, d + bs, image.begin() + static_cast<std::ptrdiff_t>(n) * bs);
      loaded[static_cast<std::size_t>(n)] = true;
    });
  }

  // Block n's bytes (they stay put while the walk runs), or null when it cannot be read.
  const unsigned char* block(std::int32_t n) {
    if (n < 1 || n > f->header.highest) return nullptr;
    const bool in_image = n < static_cast<std::int32_t>(loaded.size());
    if (in_image && loaded[static_cast<std::size_t>(n)])
      return image.data() + static_cast<std::ptrdiff_t>(n) * bs;
    if (!in_image) {
      auto it = extra.find(n);
      if (it != extra.end()) return it->second.data();
    }
    Pin pin;
    if (!pin.get_raw(f, n)) {
      fault(b(n) + "cannot be read");
      return nullptr;
    }
    // The bytes are copied because the pin ends with this function and the buffer may then be
    // reused for another block.
    if (!in_image)
      return extra.emplace(n, std::vector<unsigned char>(pin.data(), pin.data() + bs))
          .first->second.data();
    std::copy(pin.data(), pin.data() + bs, image.begin() + static_cast<std::ptrdiff_t>(n) * bs);
    loaded[static_cast<std::size_t>(n)] = true;
    return image.data() + static_cast<std::ptrdiff_t>(n) * bs;
  }

  // A slot's entry where it lies, in a block of the cache (which stays put while the walk runs).
  struct View {
    const unsigned char* key = nullptr;
    int len = 0;
    std::int32_t data = 0;
  };
  static View view(const Node& nd, int s) { return View{nd.key(s), nd.klen(s), nd.data(s)}; }
  static View view(const Entry& e) {
    return View{e.key.data(), static_cast<int>(e.key.size()), e.data};
  }
  // Entries are ordered by key and then by data, so equal keys are in order when their data rises:
  // ("a", 1) comes before ("a", 2).
  int cmp(const View& a, const View& c) const {
    const int r = h->cmp(a.key, a.len, c.key, c.len);
    if (r != 0) return r;
    return a.data < c.data ? -1 : (a.data > c.data ? 1 : 0);
  }

  // Checks the node header, slots and key area; false when the node cannot be walked.
  bool layout(std::int32_t n, const Node& nd) {
    const int count = nd.count();
    const bool leaf = nd.leaf();
    // An inner node may have no slots, since its leftmost child is kept apart from them. A leaf
    // without entries is a fault, but with count 0 it can still be walked.
    if (leaf ? count < 1 : count < 0) {
      fault(b(n) + (leaf ? "leaf without entries" : "inner node without any child") + " (count " +
            std::to_string(count) + ")");
      return count >= 0;
    }
    const int ss = nd.ss();
    const int ks = nd.keystart();
    if (cbtformat::kNodeHeaderBytes + count * ss > ks || ks > bs) {
      fault(b(n) + "slots (" + std::to_string(count) + ") overrun the key area start " +
            std::to_string(ks));
      return false;
    }
    if (count == 0) {
      if (ks != bs) fault(b(n) + "no keys but key area start " + std::to_string(ks));
      return true;
    }
    if (nd.koff(0) != ks) fault(b(n) + "slot 0 key does not start at the key area start");
    for (int i = 0; i < count; ++i) {
      const int off = nd.koff(i), len = nd.klen(i);
      if (len < 0 || off < ks || off + len > bs) {
        fault(b(n) + "slot " + std::to_string(i) + " key lies outside the key area");
        return false;
      }
      // Keys fill the area in slot order up to the block end. In a 64-byte block, keys of 5 and 7
      // bytes start at 52 and 57 and end at 64. Slots for which shares() holds are exempt.
      if (i > 0 && off != nd.koff(i - 1) + nd.klen(i - 1) && !cbtnode::shares(nd, i - 1, i))
        fault(b(n) + "slot " + std::to_string(i) + " key does not follow the previous key");
    }
    if (nd.koff(count - 1) + nd.klen(count - 1) != bs)
      fault(b(n) + "last key does not end at the block end");
    return true;
  }

  // The range the block's entries must lie in: lo is included, hi is not, and an empty one means
  // no limit on that side.
  struct Item {
    std::int32_t block;
    std::optional<Entry> lo, hi;
  };

  // Goes down level by level, each from left to right, so a node's expected links are simply its
  // neighbours in the list. A block enters a level at most once, thanks to role, so a cycle cannot
  // keep the walk going. The header checked is the one in memory.
  void walk_tree() {
    const cbtheader& hd = f->header;
    if (hd.root == 0) {
      if (hd.height != 0) fault("header: empty tree with height " + std::to_string(hd.height));
      if (hd.firstleaf != 0 || hd.lastleaf != 0)
        fault("header: empty tree with a first or last leaf");
      return;
    }
    if (hd.root < 1 || hd.root > hd.highest) {
      fault("header: root " + std::to_string(hd.root) + " outside the file");
      return;
    }
    std::vector<Item> level{{hd.root, std::nullopt, std::nullopt}};
    role[hd.root] = kTree;
    // Kept outside the loops so that order is also checked from one leaf to the next, across
    // parents.
    View prev_leaf_last;
    bool has_prev_leaf = false;
    int depth = 0;
    while (!level.empty()) {
      ++depth;
      std::vector<Item> next;
      for (std::size_t i = 0; i < level.size(); ++i) {
        const std::int32_t n = level[i].block;
        const unsigned char* data = block(n);
        // The subtree below a skipped node is not visited, so its blocks may show up again in
        // run() as belonging nowhere.
        if (data == nullptr) continue;
        Node nd{const_cast<unsigned char*>(data), bs};
        if (nd.freed()) {
          fault(b(n) + "freed block in the tree");
          continue;
        }
        const std::int32_t want_left = i == 0 ? 0 : level[i - 1].block;
        const std::int32_t want_right = i + 1 < level.size() ? level[i + 1].block : 0;
        if (nd.left() != want_left)
          fault(b(n) + "left link " + std::to_string(nd.left()) + ", expected " +
                std::to_string(want_left));
        if (nd.right() != want_right)
          fault(b(n) + "right link " + std::to_string(nd.right()) + ", expected " +
                std::to_string(want_right));
        const bool leaf = nd.leaf();
        if (leaf != (depth == hd.height))
          fault(b(n) + (leaf ? "leaf at depth " : "inner node at depth ") + std::to_string(depth) +
                " of height " + std::to_string(hd.height));
        if (!layout(n, nd)) continue;
        const int count = nd.count();
        const bool has_lo = level[i].lo.has_value(), has_hi = level[i].hi.has_value();
        const View lo = has_lo ? view(*level[i].lo) : View{},
                   hi = has_hi ? view(*level[i].hi) : View{};
        // A node in order within its separators (the usual case) needs no check per slot: then
        // no slot is out of order, below the lower or not below the upper separator.
        bool sound = true;
        for (int s = 1; s < count && sound; ++s) sound = cmp(view(nd, s - 1), view(nd, s)) < 0;
        if (sound && count > 0 && has_lo) sound = cmp(view(nd, 0), lo) >= 0;
        if (sound && count > 0 && has_hi) sound = cmp(view(nd, count - 1), hi) < 0;
        // The boundary between two leaves is not part of sound, so it is tested here for a sound
        // leaf and in the loop below for any other, and is reported once either way.
        if (sound && leaf && count > 0 && has_prev_leaf && cmp(prev_leaf_last, view(nd, 0)) >= 0)
          fault(b(n) + "first entry not above the previous leaf's last");
        View prev;
        for (int s = 0; s < count && !sound; ++s) {
          const View e = view(nd, s);
          if (s > 0 && cmp(prev, e) >= 0)
            fault(b(n) + "slot " + std::to_string(s) + " out of order");
          if (has_lo && cmp(e, lo) < 0)
            fault(b(n) + "slot " + std::to_string(s) + " below its separator");
          if (has_hi && cmp(e, hi) >= 0)
            fault(b(n) + "slot " + std::to_string(s) + " not below the next separator");
          if (leaf && s == 0 && has_prev_leaf && cmp(prev_leaf_last, e) >= 0)
            fault(b(n) + "first entry not above the previous leaf's last");
          prev = e;
        }
        if (leaf) {
          out.leaves += 1;
          out.entries += count;
          leafblock[n] = true;
          // Entries are passed in leaf order, even from a leaf with faults. The key pointers lead
          // into the verifier's own cache, which is gone once cbtverify returns.
          if (visit != nullptr)
            for (int s = 0; s < count; ++s) visit->entry(nd.key(s), nd.klen(s), nd.data(s));
          if (count > 0) {
            prev_leaf_last = view(nd, count - 1);
            has_prev_leaf = true;
          }
          continue;
        }
        out.innernodes += 1;
        // Index -1 is the leftmost child, so a node with 2 slots has 3 children.
        for (int s = -1; s < count; ++s) {
          const std::int32_t c = nd.child(s);
          if (c < 1 || c > hd.highest) {
            fault(b(n) + "child " + std::to_string(c) + " outside the file");
            continue;
          }
          if (role[c] != kNone) {
            fault(b(n) + "child " + std::to_string(c) + " is reached twice");
            continue;
          }
          role[c] = kTree;
          // Each child gets the range between its own slot's entry and the next one's; the
          // outermost children inherit the node's limits. With slots 10 and 20 in a node limited
          // to 5..30, the children get 5..10, 10..20 and 20..30.
          Item it{c, s < 0 ? level[i].lo : std::optional<Entry>(cbtnode::entry_at(nd, s)),
                  s + 1 < count ? std::optional<Entry>(cbtnode::entry_at(nd, s + 1)) : level[i].hi};
          next.push_back(std::move(it));
        }
      }
      // No children were found, so this was the lowest level, and its ends must be the header's
      // first and last leaf.
      if (next.empty()) {
        if (depth != hd.height)
          fault("header: height " + std::to_string(hd.height) + ", the tree has " +
                std::to_string(depth) + " levels");
        if (level.front().block != hd.firstleaf)
          fault("header: first leaf " + std::to_string(hd.firstleaf) + ", expected " +
                std::to_string(level.front().block));
        if (level.back().block != hd.lastleaf)
          fault("header: last leaf " + std::to_string(hd.lastleaf) + ", expected " +
                std::to_string(level.back().block));
      }
      if (depth > cbttree::kMaxDepth) {
        fault("tree deeper than " + std::to_string(cbttree::kMaxDepth) + " levels");
        break;
      }
      level = std::move(next);
    }
    out.height = depth;
  }

  // Must run after walk_tree, whose roles show a block that is both in the tree and free. A block
  // already marked kFree means the list has come back on itself.
  void walk_free() {
    std::int32_t n = f->header.freehead;
    while (n != 0) {
      if (n < 1 || n > f->header.highest) {
        fault("free list: block " + std::to_string(n) + " outside the file");
        return;
      }
      if (role[n] != kNone) {
        fault(b(n) + (role[n] == kFree ? "free list runs in a cycle"
                                       : "on the free list and in the tree"));
        return;
      }
      role[n] = kFree;
      out.freeblocks += 1;
      const unsigned char* data = block(n);
      // Without the bytes the next link is unknown, so the list ends here; block() has already
      // reported the failure.
      if (data == nullptr) return;
      if (get32(data) != cbtformat::kFreeMark) fault(b(n) + "on the free list but not marked free");
      n = get32(data + cbtformat::kFreeNext);
    }
  }

  void check_position(const cbthandle* x, const char* what, int status, std::int32_t blk,
                      int slot) {
    if (status != CBT_OK) return;
    const std::string who = std::string("handle ") + what + ": ";
    if (blk < 1 || blk >= static_cast<std::int32_t>(leafblock.size()) || !leafblock[blk]) {
      fault(who + "block " + std::to_string(blk) + " is not a leaf of the tree");
      return;
    }
    // leafblock is set only after the walk has read the block, so its bytes are in the cache and
    // block() does not return null here.
    const Node nd{const_cast<unsigned char*>(block(blk)), bs};
    if (slot < 0 || slot >= nd.count())
      fault(who + "slot " + std::to_string(slot) + " outside block " + std::to_string(blk));
    (void)x;
  }

  void run() {
    const cbtheader& hd = f->header;
    if (hd.blocksize != f->blockfile->blocksize)
      fault("header: block size " + std::to_string(hd.blocksize) + ", the file says " +
            std::to_string(f->blockfile->blocksize));
    if (hd.blocksize < cbtformat::kMinBlockSize || hd.blocksize > cbtstate::state().bufsize)
      fault("header: block size " + std::to_string(hd.blocksize) + " out of range");
    if (hd.highest < 0 || hd.highest >= kMaxBlocks) {
      fault("header: highest block " + std::to_string(hd.highest) + " out of range");
      return;
    }
    if (hd.height < 0) fault("header: negative height");
    out.blocks = hd.highest + 1;
    const std::int64_t size = f->blockfile->file->size();
    // The product is taken in 64 bits, since the highest block times the block size can pass the
    // range of 32.
    if (size != static_cast<std::int64_t>(hd.highest + 1) * hd.blocksize)
      fault("file: " + std::to_string(size) + " bytes, expected " + std::to_string(hd.highest + 1) +
            " blocks");
    load(hd.highest, size);
    role.assign(hd.highest + 1, kNone);
    leafblock.assign(hd.highest + 1, false);
    walk_tree();
    walk_free();
    // Needs both walks finished: a block still without a role is lost to the file, neither used
    // nor available.
    for (std::int32_t n = 1; n <= hd.highest; ++n)
      if (role[n] == kNone) fault(b(n) + "neither in the tree nor on the free list");
    // Positions of every open handle on this file are checked, not just those of the handle passed
    // in.
    for (cbthandle* x = cbtstate::state().handles.get(); x != nullptr; x = x->next.get()) {
      if (x->file != f) continue;
      check_position(x, "position", x->status, x->block, x->slot);
      check_position(x, "mark", x->markstatus, x->markblock, x->markslot);
    }
  }
};

}  // namespace

cbtverifyresult cbtverify(cbthandle* h, cbtentryvisitor* visit) {
  // The caller's cbterrno is put back on both ways out; what was found is told by the result
  // alone. check_handle's code must be read before that.
  const int saved = cbterrno;
  if (!cbtfilelayer::check_handle(h)) {
    cbtverifyresult r;
    r.faults.push_back(cbterrno == CBT_ENOHANDLE ? "unknown handle"
                                                 : "the handle's file is not open");
    cbterrno = saved;
    return r;
  }
  Verifier v{h, h->file, h->file->header.blocksize, visit, {}, {}, {}, {}, {}, {}};
  v.run();
  cbterrno = saved;
  // out is a member, not a local variable, so without the move the whole fault list would be
  // copied.
  return std::move(v.out);
}
