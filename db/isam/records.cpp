// Adding, rewriting and deleting records, with every index kept in step.
#include "db/isam/internal.h"

using namespace isam;

namespace isam {

// Every user key of the record must fit the key buffer (11) and the B-tree layer's limit (9)
// before anything is written, so that no record is stored without its keys.
int check_keys(ISAMDB* db, const char* const* fields, std::vector<unsigned char>& key) {
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) continue;
    if (build_record_key(i, fields, key, key_buffer().size()) < 0) return -1;
    int limit = cbtbufsize();
    if (db->blocksize > 0 && db->blocksize < limit) limit = db->blocksize;
    if (static_cast<int>(key.size()) > limit - cbtformat::kKeyReserve) return fail(ISAM_ECBT);
  }
  return 1;
}

}  // namespace isam

namespace {

// Takes the keys of the record at pos out of every user index again (an add taken back),
// without moving any index's state.
void remove_keys(ISAMDB* db, const char* const* fields, std::int32_t pos) {
  int saved = isamerrno;
  std::vector<unsigned char> key;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0 || build_record_key(i, fields, key, key_buffer().size()) < 0) continue;
    cbtdelete(i->bt, key.data(), static_cast<int>(key.size()), pos);
  }
  isamerrno = saved;
}

// Puts the keys of every user index back from the new record to the old (an update taken
// back); an index whose key was not replaced refuses, and is left as it is.
void restore_keys(ISAMDB* db, const char* const* oldf, std::int32_t oldpos, const char* const* newf,
                  std::int32_t newpos) {
  int saved = isamerrno;
  std::vector<unsigned char> oldkey, newkey;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) continue;
    if (build_record_key(i, oldf, oldkey, key_buffer().size()) < 0 ||
        build_record_key(i, newf, newkey, key_buffer().size()) < 0)
      continue;
    cbtreplace(i->bt, newkey.data(), static_cast<int>(newkey.size()), newpos, oldkey.data(),
               static_cast<int>(oldkey.size()), oldpos, 1);
  }
  isamerrno = saved;
}

}  // namespace

int isamadd(ISAMDB* db, ISAMIDX* idx, const char* const* fields) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  ChangeScope scope(db);
  if (idx != nullptr && check_idx(db, idx) < 0) return -1;
  if (db->readonly) return fail(ISAM_ENOTALLOWED);
  if (fields == nullptr) return fail(ISAM_ERECORD);
  std::vector<unsigned char> key;
  if (check_keys(db, fields, key) < 0) return -1;
  std::int64_t n = content_length(db, fields);
  if (n < 1 || n > isamformat::kMaxContent) return fail(ISAM_ERECORD);
  // The data file first; the free-space entries and the keys only once it holds the record.
  // A failure on the way takes everything back, so that trying again stores the record once.
  DataChange c;
  if (place_block(db, static_cast<int>(n), &c) == 0) return -1;
  if (write_placed(db, c, fields) < 0) return -1;
  const std::int32_t pos = c.pos;
  if (settle(db, c) < 0) {
    unsettle(db, c);
    take_back(db, c);
    return -1;
  }
  if (insert_keys(db, fields, pos) != 1) {

    remove_keys(db, fields, pos);
    unsettle(db, c);
    take_back(db, c);
    return -1;
  }
  if (idx == nullptr) return 1;
  if (idx->number == 0) {
    idx->position = pos;
    idx->state = 1;
    return 1;
  }
  if (build_record_key(idx, fields, key, key_buffer().size()) < 0) return -1;
  std::int32_t d = pos;
  if (cbtfindexact(idx->bt, key.data(), static_cast<int>(key.size()), &d) != ISAM_EXACT || d != pos)
    return fail(ISAM_ECBT);
  idx->state = 1;
  return 1;
}

int isamupdate(ISAMDB* db, ISAMIDX* idx, const char* const* fields) {
  isamerrno = 0;
  if (check_idx(db, idx) < 0) return -1;
  ChangeScope scope(db);
  if (db->readonly) return fail(ISAM_ENOTALLOWED);
  if (idx->state != 1) return idx->state;
  if (fields == nullptr) return fail(ISAM_ERECORD);
  std::int32_t pos = 0;
  int r = current_position(idx, &pos);
  if (r != 1) return r;
  std::int64_t n = content_length(db, fields);
  if (n < 1 || n > isamformat::kMaxContent) return fail(ISAM_ERECORD);
  std::vector<unsigned char> key;
  if (check_keys(db, fields, key) < 0) return -1;
  RecordArea old;
  if (load_record(db, pos, old) != 1) return -1;
  DataChange c;
  if (old.length >= n) {
    // In its own block: contents first, a shrunk record's length word last.
    if (write_over(db, pos, old, fields, &c) < 0) return -1;
    if (replace_keys(db, old.fields.data(), pos, fields, pos) != 1) {
      int err = isamerrno;
      restore_keys(db, old.fields.data(), pos, fields, pos);
      take_back(db, c);
      isamerrno = err;
      return -1;
    }
    // A tail that cannot be freed stays a free block the free-space entries do not know; a
    // copy drops it.
    return release_tail(db, c);
  }
  // Stored anew (never in its own block), the keys moved to the new copy, then the old block
  // freed.
  if (place_block(db, static_cast<int>(n), &c) == 0) return -1;
  if (write_placed(db, c, fields) < 0) return -1;
  const std::int32_t q = c.pos;
  auto undo = [&](bool keys) {
    int err = isamerrno;
    if (keys) restore_keys(db, old.fields.data(), pos, fields, q);
    unsettle(db, c);
    take_back(db, c);
    // The Physical Index stays on the old copy.
    for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get())
      if (i->number == 0 && i->state == 1 && i->position == q) i->position = pos;
    isamerrno = err;
    return -1;
  };
  if (settle(db, c) < 0) return undo(false);
  if (replace_keys(db, old.fields.data(), pos, fields, q) != 1) return undo(true);
  // Release writes the data file (the length word that makes the old block free) before it
  // changes any free-space entry: a write error there has changed nothing, and the whole update
  // is taken back. A failure of the B-tree after that leaves the record at its new place.
  if (release(db, pos, old.length) != 1) return isamerrno == ISAM_EIO ? undo(true) : -1;
  return 1;
}

int isamdelete(ISAMDB* db, ISAMIDX* idx) {
  isamerrno = 0;
  if (check_idx(db, idx) < 0) return -1;
  ChangeScope scope(db);
  if (db->readonly) return fail(ISAM_ENOTALLOWED);
  if (idx->state != 1) return fail(ISAM_ENOCUR);
  std::int32_t pos = 0;
  int r = current_position(idx, &pos);
  if (r != 1) return r;
  RecordArea old;
  if (load_record(db, pos, old) != 1) return -1;
  if (release(db, pos, old.length) != 1) return -1;
  return delete_keys(db, old.fields.data(), pos);
}
