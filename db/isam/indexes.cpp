// Index definitions: the directory, index handles, building an index, and keeping every index's
// keys in step with the records.
#include <cstring>
#include <new>

#include "db/isam/internal.h"

namespace isam {
namespace {

int find_field(ISAMDB* db, const char* name) {
  for (int i = 0; i < db->fieldcount; ++i)
    if (same_name(db->fieldnames[static_cast<std::size_t>(i)].c_str(), name)) return i;
  return -1;
}

// Storage of the lists handed out by isamindexnames and isamindexfields.
struct NameList {
  std::vector<std::string> names;
  std::vector<const char*> ptrs;
  // The pointers are taken after the move, since they must point into the strings as stored here.
  // They hold until the next set on the same list.
  const char* const* set(std::vector<std::string> v) {
    names = std::move(v);
    ptrs.clear();
    for (const std::string& n : names) ptrs.push_back(n.c_str());
    ptrs.push_back(nullptr);
    return ptrs.data();
  }
};
// One list serves every database, so a later isamindexnames call replaces what an earlier one
// returned.
NameList& index_names_list() {
  static NameList l;
  return l;
}
NameList& index_fields_list() {
  static NameList l;
  return l;
}

}  // namespace

// The key fields are all fields in definition order. There is no tree behind this index: bt stays
// null, and code that walks the list must test for number 0 before using it.
std::unique_ptr<ISAMIDX> make_physical(ISAMDB* db) {
  auto idx = std::make_unique<ISAMIDX>();
  idx->number = 0;
  idx->name = isamformat::kPhysicalIndexName;
  idx->db = db;
  for (int i = 0; i < db->fieldcount; ++i) idx->keyfields.push_back(i);
  return idx;
}

// Takes a directory key apart. With fields Date and Time first, the key 00h "ByDate" NUL "Time"
// NUL "Date" NUL gives the name ByDate and keyfields {1, 0}. A field counts only once its NUL is
// reached, so the key must end in one.
std::unique_ptr<ISAMIDX> make_index(ISAMDB* db, const unsigned char* key, int keylen, int number,
                                    bool open_tree) {
  std::unique_ptr<ISAMIDX> idx;
  try {
    if (number == 0) return make_physical(db);
    idx = std::make_unique<ISAMIDX>();
    idx->number = number;
    idx->db = db;
    int at = 1;
    while (at < keylen && key[at] != 0) idx->name += static_cast<char>(key[at++]);
    ++at;
    std::string field;
    for (; at < keylen; ++at) {
      if (key[at] != 0) {
        field += static_cast<char>(key[at]);
        continue;
      }
      int f = find_field(db, field.c_str());
      // The directory names a field the data file does not have, so the two files do not belong
      // together.
      if (f < 0) {
        isamerrno = ISAM_ECORRUPT;
        return nullptr;
      }
      idx->keyfields.push_back(f);
      field.clear();
    }
  } catch (const std::bad_alloc&) {
    isamerrno = ISAM_ENOMEM;
    return nullptr;
  }
  if (open_tree) {
    // Each index gets its own handle on the shared tree and so keeps its own current entry.
    idx->bt = cbtopen(db->indexhost, keycmp);
    if (idx->bt == nullptr) {
      isamerrno = ISAM_ECBT;
      return nullptr;
    }
  }
  return idx;
}

// Reads forward from where db->dir stands, so that handle must be before the first entry. On
// failure the indexes already made stay in db->indexes, for the caller to close.
int read_directory(ISAMDB* db) {
  std::vector<unsigned char>& kb = key_buffer();
  std::int32_t number = 0;
  bool physical = false;
  bool used[256] = {false};
  for (;;) {
    int r = cbtnext(db->dir, &number);
    if (r == ISAM_AFTER_LAST) break;
    if (r != 1) return fail(ISAM_ECBT);
    int len = 0;
    if (cbtkeylen(db->dir, &len) != 1) return fail(ISAM_ECBT);
    if (len < 1) return fail(ISAM_ECORRUPT);
    unsigned char first = 0;
    if (cbtkey(db->dir, &first, 1) != 1) return fail(ISAM_ECBT);
    // Directory entries begin with 00h and sort before all others, so the first different byte
    // ends the directory.
    if (first != isamformat::kDirectoryByte) break;
    if (len > static_cast<int>(kb.size())) return fail(ISAM_ECORRUPT);
    if (cbtkey(db->dir, kb.data(), len) != 1) return fail(ISAM_ECBT);
    // The range tests come before used[number], which they keep inside the array. A number met
    // twice would mix the keys of two indexes.
    if (kb[static_cast<std::size_t>(len) - 1] != 0 || number < 0 || number > isamformat::kLastIndexNumber ||
        used[number])
      return fail(ISAM_ECORRUPT);
    used[number] = true;
    physical = physical || number == 0;
    std::unique_ptr<ISAMIDX> idx = make_index(db, kb.data(), len, number, true);
    if (idx == nullptr) return -1;
    listpush(db->indexes, std::move(idx));
    ++db->indexcount;
  }
  if (!physical) return fail(ISAM_ECORRUPT);
  return 1;
}

// All indexes share one tree, and the first key byte tells whose entry the handle is on: for index
// 2 a key starting with 02h is in, one starting with 03h is out.
int range_test(ISAMIDX* idx) {
  unsigned char b = 0;
  int r = cbtkey(idx->bt, &b, 1);
  if (r == -1) return fail(ISAM_ECBT);
  if (r != 1) return fail(ISAM_ENOCUR);
  return b == (idx->number & 0xFF) ? 1 : 0;
}

int current_position(ISAMIDX* idx, std::int32_t* pos) {
  if (idx->number == 0) {
    if (idx->position == 0) return fail(ISAM_ENOCUR);
    *pos = idx->position;
    return 1;
  }
  // Before-first and after-last are results, not errors: they go into state and are returned with
  // isamerrno left alone.
  int r = cbtcurrent(idx->bt, pos);
  if (r == -1) return fail(ISAM_ECBT);
  if (r != 1) {
    idx->state = r;
    return r;
  }
  // The handle may have been carried onto the keys of another index (its own entry was
  // removed or replaced): then this index is past its last record.
  int in = range_test(idx);
  if (in < 0) return -1;
  if (in == 0) {
    idx->state = ISAM_AFTER_LAST;
    return ISAM_AFTER_LAST;
  }
  return 1;
}

// A failure in one index does not stop the others; the result is -1 if at least one failed. The
// position is stored with the key, and delete_keys needs it to tell records with equal keys apart.
int insert_keys(ISAMDB* db, const char* const* fields, std::int32_t pos) {
  int result = 1;
  std::vector<unsigned char>& kb = key_buffer();
  std::vector<unsigned char> key;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) continue;
    if (build_record_key(i, fields, key, kb.size()) < 0) {
      result = -1;
      continue;
    }
    if (cbtinsert(i->bt, key.data(), static_cast<int>(key.size()), pos, 1) != 1) {
      isamerrno = ISAM_ECBT;
      result = -1;
    }
  }
  return result;
}

int replace_keys(ISAMDB* db, const char* const* oldf, std::int32_t oldpos, const char* const* newf,
                 std::int32_t newpos) {
  int result = 1;
  std::vector<unsigned char>& kb = key_buffer();
  std::vector<unsigned char> oldkey, newkey;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) {
      i->position = newpos;
      i->state = 1;
      continue;
    }
    // Both keys are built before the tree is touched, so a new key that is too long leaves the old
    // entry in place.
    if (build_record_key(i, oldf, oldkey, kb.size()) < 0 || build_record_key(i, newf, newkey, kb.size()) < 0) {
      result = -1;
      continue;
    }
    if (cbtreplace(i->bt, oldkey.data(), static_cast<int>(oldkey.size()), oldpos, newkey.data(),
                   static_cast<int>(newkey.size()), newpos, 1) != 1) {
      isamerrno = ISAM_ECBT;
      result = -1;
    }
  }
  return result;
}

// Takes the record's key out of each user index and then sets each handle's state from where it
// now stands.
int delete_keys(ISAMDB* db, const char* const* oldf, std::int32_t pos) {
  int result = 1;
  std::vector<unsigned char>& kb = key_buffer();
  std::vector<unsigned char> key;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) {
    if (i->number == 0) {
      if (i->state == ISAM_AFTER_LAST) continue;
      std::int32_t next = 0;
      // The Physical Index moves on from its own position, not from pos, and does so by reading
      // the data file, so the chain of blocks must still be readable there.
      int r = i->state == ISAM_BEFORE_FIRST ? first_in_file(db, &next) : next_in_file(db, i->position, &next);
      if (r == -1) {
        result = -1;
        continue;
      }
      i->position = next;
      i->state = r == 1 ? 1 : ISAM_AFTER_LAST;
      continue;
    }
    if (build_record_key(i, oldf, key, kb.size()) < 0) {
      result = -1;
      continue;
    }
    if (cbtdelete(i->bt, key.data(), static_cast<int>(key.size()), pos) != 1) {
      isamerrno = ISAM_ECBT;
      result = -1;
    }
    std::int32_t d = 0;
    int r = cbtcurrent(i->bt, &d);
    if (r == 1) {
      int in = range_test(i);
      if (in < 0) {
        result = -1;
        continue;
      }
      // Deleting the last key of index 2 can leave the handle on a 03h or FEh entry, which counts
      // as past the end.
      i->state = in == 1 ? 1 : ISAM_AFTER_LAST;
    } else if (r == ISAM_BEFORE_FIRST || r == ISAM_AFTER_LAST) {
      i->state = r;
    } else {
      isamerrno = ISAM_ECBT;
      result = -1;
    }
  }
  return result;
}

}  // namespace isam

using namespace isam;

// Names, fields, key length and a free number are all checked before the first write, so a refusal
// changes nothing. The directory entry goes in first, then the handle joins the list, then the
// keys are built from the data file.
int isamaddindex(ISAMDB* db, const char* name, const char* const* keyfields) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  ChangeScope scope(db);
  if (db->readonly) return fail(ISAM_ENOTALLOWED);
  if (name == nullptr) return fail(ISAM_EDUPNAME);
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get())
    if (same_name(i->name.c_str(), name)) return fail(ISAM_EDUPNAME);
  for (const char* const* f = keyfields; f != nullptr && *f != nullptr; ++f)
    if (find_field(db, *f) < 0) return fail(ISAM_EFIELD);
  if (db->dir == nullptr) return fail(ISAM_ECORRUPT);
  std::vector<unsigned char> key;
  if (build_directory_key(name, keyfields, key, key_buffer().size()) < 0) return -1;
  bool used[isamformat::kLastIndexNumber + 2] = {false};
  for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get())
    if (i->number >= 0 && i->number <= isamformat::kLastIndexNumber) used[i->number] = true;
  int number = -1;
  // Takes the lowest number not in use: with 0, 1 and 3 taken, the new index gets 2. The limit of
  // 95 keeps record keys clear of the FEh and FFh entries.
  for (int n = isamformat::kFirstIndexNumber; n <= isamformat::kLastIndexNumber && number < 0; ++n)
    if (!used[n]) number = n;
  if (number < 0) return fail(ISAM_ETOOMANY);
  int r = cbtinsert(db->dir, key.data(), static_cast<int>(key.size()), number, 0);
  if (r != 1) {
    isamerrno = ISAM_ECBT;
    return r;
  }
  std::unique_ptr<ISAMIDX> made = make_index(db, key.data(), static_cast<int>(key.size()), number, true);
  if (made == nullptr) return -1;
  ISAMIDX* idx = made.get();
  listpush(db->indexes, std::move(made));
  ++db->indexcount;
  // Build: every record of the data file gets its key.
  int result = 1;
  std::int32_t pos = 0;
  int m = first_in_file(db, &pos);
  std::vector<unsigned char> rk;
  while (m == 1) {
    RecordArea area;
    // A record that cannot be read or keyed is passed over and the build goes on, but the call
    // then returns -1.
    if (load_record(db, pos, area) != 1 || build_record_key(idx, area.fields.data(), rk, key_buffer().size()) < 0) {
      result = -1;
    } else if (cbtinsert(idx->bt, rk.data(), static_cast<int>(rk.size()), pos, 1) != 1) {
      isamerrno = ISAM_ECBT;
      result = -1;
    }
    m = next_in_file(db, pos, &pos);
  }
  if (m == -1) return -1;
  if (result != 1) return result;
  // The new index starts on its first record. Only -1 from isamfirst is a failure; whatever else
  // it leaves in isamerrno, as for a database with no records, is put back.
  int saved = isamerrno;
  if (isamfirst(db, idx) == -1) return -1;
  isamerrno = saved;
  return 1;
}

ISAMIDX* isamgetindex(ISAMDB* db, const char* name) {
  isamerrno = 0;
  if (check_db(db) < 0) return nullptr;
  for (ISAMIDX* i = db->indexes.get(); i != nullptr && name != nullptr; i = i->next.get())
    if (same_name(i->name.c_str(), name)) return i;
  // Without an open index side only the Physical Index is listed, so an unknown name is reported
  // as ISAM_ECORRUPT. A null name skips the search and ends here too.
  isamerrno = db->dir != nullptr ? ISAM_ENOINDEX : ISAM_ECORRUPT;
  return nullptr;
}

// The names come in list order, newest index first, with a null pointer at the end.
const char* const* isamindexnames(ISAMDB* db) {
  isamerrno = 0;
  if (check_db(db) < 0) return nullptr;
  try {
    std::vector<std::string> v;
    for (ISAMIDX* i = db->indexes.get(); i != nullptr; i = i->next.get()) v.push_back(i->name);
    return index_names_list().set(std::move(v));
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM), nullptr;
  }
}

// Names follow the key order of the index, not the order of definition. The list is overwritten by
// the next call, whatever the index.
const char* const* isamindexfields(ISAMDB* db, ISAMIDX* idx) {
  isamerrno = 0;
  if (check_idx(db, idx) < 0) return nullptr;
  try {
    std::vector<std::string> v;
    for (int f : idx->keyfields) v.push_back(db->fieldnames[static_cast<std::size_t>(f)]);
    return index_fields_list().set(std::move(v));
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM), nullptr;
  }
}

int isamfieldcount(ISAMDB* db) {
  isamerrno = 0;
  if (check_db(db) < 0) return -1;
  return db->fieldcount;
}

const char* const* isamfieldnames(ISAMDB* db) {
  isamerrno = 0;
  if (check_db(db) < 0) return nullptr;
  // These pointers belong to the database handle, so unlike the two lists above they are not
  // replaced by a call for another database.
  return db->fieldptrs.data();
}
