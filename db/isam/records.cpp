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

int isamadd(ISAMDB* db, ISAMIDX* idx, const char* const* fields) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  if (idx != nullptr && check_idx(db, idx) < 0) return -1;
  if (fields == nullptr) return fail(ISAM_ERECORD);
  std::vector<unsigned char> key;
  if (check_keys(db, fields, key) < 0) return -1;
  std::int32_t pos = store_record(db, fields);
  if (pos == 0) return -1;
  int result = insert_keys(db, fields, pos);
  if (result != 1 || idx == nullptr) return result;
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
  bool release_failed = false;
  std::int32_t q = rewrite_record(db, pos, old.length, fields, &release_failed);
  if (q == 0) return -1;
  int saved = isamerrno;
  int result = replace_keys(db, old.fields.data(), pos, fields, q);
  if (release_failed) {
    if (result == 1) isamerrno = saved;
    return -1;
  }
  return result;
}

int isamdelete(ISAMDB* db, ISAMIDX* idx) {
  isamerrno = 0;
  if (check_idx(db, idx) < 0) return -1;
  if (idx->state != 1) return fail(ISAM_ENOCUR);
  std::int32_t pos = 0;
  int r = current_position(idx, &pos);
  if (r != 1) return r;
  RecordArea old;
  if (load_record(db, pos, old) != 1) return -1;
  if (release(db, pos, old.length) != 1) return -1;
  return delete_keys(db, old.fields.data(), pos);
}
