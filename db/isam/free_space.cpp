// The free-space entries between flushes. While the view (ISAMDB::FreeView) is used it is the
// authority over the free blocks, and the tree's entries follow it only when the index file
// must show them. The log keeps the net difference: an entry put in and taken out again, or
// taken out and put back, before the next flush costs the tree nothing.
//
// Bringing the tree in step (sync_free_space):
//   - the logged entries are taken in key order; a dropped entry and an added one next to each
//     other, with few entries of the tree between them, become one replace (cheap when the new
//     entry stays in the leaf of the old); a position entry whose size changed always does;
//   - every entry taken out (deleted or replaced) goes before any entry put in, so that a
//     failure half way leaves the tree naming fewer free blocks, never a block that is no
//     longer free;
//   - each change that is made leaves the log at once; a failure stops there and keeps the
//     rest for the next flush. An entry to delete that is gone already, or one to insert that
//     is there already (a change that failed half way), counts as made;
//   - for a database whose new entries may wait (isamdeferfree), a flush takes out only the
//     entries that name a block no longer free (or of another size); the entries put in wait in
//     the log until the close, or until many wait. An entry that waits and is taken out again
//     (the largest block split again, a freed block merged) never costs the tree anything.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "db/isam/internal.h"

namespace isam {

namespace {

using isamformat::kFreePositionByte;
using isamformat::kFreeSizeByte;

int key_of(const FreeEntry& e, unsigned char out[5]) {
  if (e.kind == kFreePositionByte) {
    free_position_key(e.number, out);
    return isamformat::kFreePositionKeyBytes;
  }
  free_size_key(e.number, out);
  return isamformat::kFreeSizeKeyBytes;
}

// At most this many entries of the tree between a dropped entry and an added one, and a
// replace is taken for the pair: a leaf of the smallest blocks holds some thirty.
constexpr int kNear = 8;

// A flush that may leave new entries in memory leaves at most this many; with more waiting it
// brings the tree wholly in step.
constexpr std::size_t kMostWaiting = 4096;

// True when a and b (a before b, of one kind, no logged entry between them) have at most kNear
// entries of the tree between them. With no logged entry between, the view holds the same
// entries there as the tree.
bool near(const ISAMDB::FreeView& v, const FreeEntry& a, const FreeEntry& b) {
  if (a.kind != b.kind) return false;
  int between = 0;
  if (a.kind == kFreePositionByte) {
    for (auto it = v.positions.upper_bound(a.number); it != v.positions.end() && it->first < b.number; ++it)
      if (++between > kNear) return false;
  } else {
    const std::pair<int, std::int32_t> lo{a.number, a.data}, hi{b.number, b.data};
    for (auto it = v.sizes.upper_bound(lo); it != v.sizes.end() && *it < hi; ++it)
      if (++between > kNear) return false;
  }
  return true;
}

// Two position entries of one block (its size changed): they must become one replace, so that
// the tree never holds two entries for one position.
bool same_position(const FreeEntry& a, const FreeEntry& b) {
  return a.kind == kFreePositionByte && b.kind == kFreePositionByte && a.number == b.number;
}

int put_in(ISAMDB* db, const FreeEntry& e) {
  unsigned char k[5];
  const int n = key_of(e, k);
  cbterrno = CBT_ENONE;
  if (cbtinsert(db->freesp, k, n, e.data, e.kind == kFreeSizeByte ? 1 : 0) != 1 && cbterrno != CBT_EEXISTS)
    return fail(ISAM_ECBT);
  db->freeview.log.done(e);
  return 1;
}

int take_out(ISAMDB* db, const FreeEntry& e) {
  unsigned char k[5];
  const int n = key_of(e, k);
  cbterrno = CBT_ENONE;
  if (cbtdelete(db->freesp, k, n, e.data) != 1 && cbterrno != CBT_ENOENTRY) return fail(ISAM_ECBT);
  db->freeview.log.done(e);
  return 1;
}

int replace(ISAMDB* db, const FreeEntry& out, const FreeEntry& in) {
  unsigned char ok[5], nk[5];
  const int on = key_of(out, ok), nn = key_of(in, nk);
  cbterrno = CBT_ENONE;
  if (cbtreplace(db->freesp, ok, on, out.data, nk, nn, in.data, 1) == 1) {
    db->freeview.log.done(out);
    db->freeview.log.done(in);
    return 1;
  }
  if (cbterrno == CBT_ENOENTRY) {
    db->freeview.log.done(out);
    return put_in(db, in);
  }
  if (cbterrno == CBT_EEXISTS) {
    db->freeview.log.done(in);
    return take_out(db, out);
  }
  return fail(ISAM_ECBT);
}

}  // namespace

void change_view(ISAMDB* db, const FreeEntry* out, const FreeEntry* in) {
  ISAMDB::FreeView& v = db->freeview;
  // An entry already in the log can only be there the other way round: the change undoes it.
  if (out != nullptr) {
    if (out->kind == kFreePositionByte) v.positions.erase(out->number);
    else v.sizes.erase({out->number, out->data});
    v.log.note(*out, false);
  }
  if (in != nullptr) {
    if (in->kind == kFreePositionByte) v.positions[in->number] = in->data;
    else v.sizes.insert({in->number, in->data});
    v.log.note(*in, true);
  }
}

namespace {

int sync_log(ISAMDB* db) {
  ISAMDB::FreeView& v = db->freeview;
  struct Item {
    FreeEntry e;
    bool add;
  };
  // A copy of the log in key order: the steps below take the changes they make out of it.
  std::vector<Item> items;
  items.reserve(v.log.adds.size() + v.log.drops.size());
  for (const FreeEntry& e : v.log.adds) items.push_back({e, true});
  for (const FreeEntry& e : v.log.drops) items.push_back({e, false});
  std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.e < y.e; });
  // The plan: replaces and deletions first, insertions after them, each in key order.
  struct Step {
    const Item* out;
    const Item* in;
  };
  std::vector<Step> first;
  std::vector<const Item*> later;
  const std::size_t n = items.size();
  auto pairs = [&](std::size_t i) {
    return i + 1 < n && items[i].add != items[i + 1].add &&
           (same_position(items[i].e, items[i + 1].e) || near(v, items[i].e, items[i + 1].e));
  };
  for (std::size_t i = 0; i < n;) {
    const bool next_is_one_block = i + 2 < n && items[i + 1].add != items[i + 2].add &&
                                   same_position(items[i + 1].e, items[i + 2].e) &&
                                   !same_position(items[i].e, items[i + 1].e);
    if (pairs(i) && !next_is_one_block) {
      const Item* x = &items[i];
      const Item* y = &items[i + 1];
      first.push_back(x->add ? Step{y, x} : Step{x, y});
      i += 2;
      continue;
    }
    if (items[i].add) later.push_back(&items[i]);
    else first.push_back(Step{&items[i], nullptr});
    ++i;
  }
  for (const Step& s : first) {
    const int r = s.in != nullptr ? replace(db, s.out->e, s.in->e) : take_out(db, s.out->e);
    if (r != 1) return -1;
  }
  for (const Item* it : later)
    if (put_in(db, it->e) != 1) return -1;
  return 1;
}

// The entries to take out of the tree, in key order.
int sync_outs(ISAMDB* db) {
  std::vector<FreeEntry> outs(db->freeview.log.drops.begin(), db->freeview.log.drops.end());
  std::sort(outs.begin(), outs.end());
  for (const FreeEntry& e : outs)
    if (take_out(db, e) != 1) return -1;
  return 1;
}

}  // namespace

int sync_free_space(ISAMDB* db) {
  ISAMDB::FreeView& v = db->freeview;
  if (v.state != 1 || db->freesp == nullptr || v.log.empty()) return 1;
  try {
    return sync_log(db);
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);  // the plan could not be made; the log is whole
  }
}

int sync_free_space_outs(ISAMDB* db) {
  ISAMDB::FreeView& v = db->freeview;
  if (v.state != 1 || db->freesp == nullptr) return 1;
  if (v.log.adds.size() > kMostWaiting) return sync_free_space(db);
  if (v.log.drops.empty()) return 1;
  try {
    return sync_outs(db);
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
}

}  // namespace isam
