// Positioning an index (find, first, last, next, previous, mark) and reading its record.
#include "db/isam/internal.h"

using namespace isam;

namespace {

// Handle checks, then the refusal on the Physical Index where the operation has none.
int enter(ISAMDB* db, ISAMIDX* idx, bool physical_allowed) {
  // Cleared before the checks, so after a -1 the code belongs to this call and not to an earlier
  // one.
  isamerrno = 0;
  if (check_idx(db, idx) < 0) return -1;
  if (!physical_allowed && idx->number == 0) return fail(ISAM_ENOTALLOWED);
  return 1;
}

// After a move of a user index's handle that landed on an entry: in range gives state 1, out of
// range gives `outside` (-3 after a forward move, -2 after a backward one).
int settle(ISAMIDX* idx, int outside) {
  // A failed test leaves the state as it was. Out of range means the tree handle stands on an
  // entry outside this index, since one tree holds the keys of several indexes.
  int in = range_test(idx);
  if (in < 0) return -1;
  idx->state = in == 1 ? 1 : outside;
  return idx->state;
}

// The index number alone is a prefix of the index's keys and so sorts before them: for index 3 the
// search for {3} lands on the first key beginning with 3. An inexact result is therefore normal
// here. If the index is empty, the search lands on a later index's key and settle turns that into
// -3.
int first_user(ISAMIDX* idx) {
  unsigned char k = static_cast<unsigned char>(idx->number);
  std::int32_t d = 0;
  int r = cbtfind(idx->bt, &k, 1, &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == ISAM_AFTER_LAST) return idx->state = ISAM_AFTER_LAST;
  return settle(idx, ISAM_AFTER_LAST);
}

// Searches for the place just behind the index and steps back once: for index 3, {4} is sought and
// cbtprev gives the last key beginning with 3. In an empty index the step lands on a lower entry,
// which settle reports as -2.
int last_user(ISAMIDX* idx) {
  unsigned char k = static_cast<unsigned char>(idx->number + 1);
  std::int32_t d = 0;
  if (cbtfind(idx->bt, &k, 1, &d) == -1) return fail(ISAM_ECBT);
  int r = cbtprev(idx->bt, &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == ISAM_BEFORE_FIRST) return idx->state = ISAM_BEFORE_FIRST;
  return settle(idx, ISAM_BEFORE_FIRST);
}

// Here the place is a data file position kept in idx->position; the B-tree is not touched.
int first_physical(ISAMDB* db, ISAMIDX* idx) {
  std::int32_t pos = 0;
  int r = first_in_file(db, &pos);
  if (r == -1) return -1;
  idx->position = pos;
  return idx->state = (r == 1 ? 1 : ISAM_AFTER_LAST);
}

// The length word of the current record, after the checks of isamread.
int current_length(ISAMDB* db, ISAMIDX* idx, std::int32_t* pos, int* length) {
  // Before the first or after the last record the state itself (-2 or -3) is the result, with
  // isamerrno still 0.
  if (idx->state != 1) return idx->state;
  int r = current_position(idx, pos);
  if (r != 1) return r;
  if (read_length_ahead(db, *pos, length) < 0) return -1;
  // A block without a positive length holds no record. Through the Physical Index that means the
  // record at the kept position is gone; through a user index it means a key points at something
  // that is no record.
  if (*length <= 0) return fail(idx->number == 0 ? ISAM_ENOCUR : ISAM_ECORRUPT);
  return 1;
}

}  // namespace

// The result tells how the key matched, the state where the handle stands. A value above the last
// key of index 3 may land on a key of index 4: the result is ISAM_INEXACT, but the state becomes
// -3 and a following isamread returns -3.
int isamfind(ISAMDB* db, ISAMIDX* idx, const char* const* keyvalues) {
  if (enter(db, idx, false) < 0) return -1;
  std::vector<unsigned char> key;
  if (build_search_key(idx, keyvalues, key, key_buffer().size()) < 0) return fail(ISAM_EKEYLEN);
  std::int32_t d = 0;
  int r = cbtfind(idx->bt, key.data(), static_cast<int>(key.size()), &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == ISAM_EXACT) {
    idx->state = 1;
    return ISAM_EXACT;
  }
  if (r == ISAM_INEXACT) {
    if (settle(idx, ISAM_AFTER_LAST) == -1) return -1;
    return ISAM_INEXACT;
  }
  idx->state = r;  // -2 or -3 as the B-tree layer reports it
  return ISAM_INEXACT;
}

int isamfirst(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, true) < 0) return -1;
  return idx->number == 0 ? first_physical(db, idx) : first_user(idx);
}

int isamlast(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, false) < 0) return -1;
  return last_user(idx);
}

int isamnext(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, true) < 0) return -1;
  // Starts afresh by a search, because a move that left the range may have put the tree handle on
  // another index's entry.
  if (idx->state == ISAM_BEFORE_FIRST) return idx->number == 0 ? first_physical(db, idx) : first_user(idx);
  if (idx->state == ISAM_AFTER_LAST) return ISAM_AFTER_LAST;
  if (idx->number == 0) {
    std::int32_t pos = 0;
    int r = next_in_file(db, idx->position, &pos);
    if (r == -1) return -1;
    // Changed only after the error check, so a failed read leaves the handle on its old record.
    idx->position = pos;
    return idx->state = (r == 1 ? 1 : ISAM_AFTER_LAST);
  }
  std::int32_t d = 0;
  int r = cbtnext(idx->bt, &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == ISAM_AFTER_LAST) return idx->state = ISAM_AFTER_LAST;
  return settle(idx, ISAM_AFTER_LAST);
}

int isamprev(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, false) < 0) return -1;
  if (idx->state == ISAM_BEFORE_FIRST) return ISAM_BEFORE_FIRST;
  if (idx->state == ISAM_AFTER_LAST) return last_user(idx);
  std::int32_t d = 0;
  int r = cbtprev(idx->bt, &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == ISAM_BEFORE_FIRST) return idx->state = ISAM_BEFORE_FIRST;
  return settle(idx, ISAM_BEFORE_FIRST);
}

int isammark(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, false) < 0) return -1;
  if (cbtmark(idx->bt) != 1) return fail(ISAM_ECBT);
  idx->state = 1;
  return 1;
}

// The mark is kept by the B-tree handle. A result other than 1 is passed on and leaves the state
// alone.
int isamtomark(ISAMDB* db, ISAMIDX* idx) {
  if (enter(db, idx, false) < 0) return -1;
  std::int32_t d = 0;
  int r = cbtrestore(idx->bt, &d);
  if (r == -1) return fail(ISAM_ECBT);
  if (r == 1) idx->state = 1;
  return r;
}

int isamread(ISAMDB* db, ISAMIDX* idx, char** fields, char* buf, int bufsize) {
  if (enter(db, idx, true) < 0) return -1;
  std::int32_t pos = 0;
  int length = 0;
  int r = current_length(db, idx, &pos, &length);
  if (r != 1) return r;
  int count = length;
  // One byte is kept for the NUL: with bufsize 10, a record of 12 bytes is cut to 9 and the call
  // still returns 1. isamreclen gives the full length, so length + 1 bytes hold it whole.
  if (count >= bufsize) count = bufsize - 1;
  if (count < 0) count = 0;
  if (read_contents(db, pos, count, buf) < 0) return -1;
  // The NUL behind the bytes read ends a last field that did not fit whole.
  if (bufsize > 0) buf[count] = '\0';
  split_contents(buf, bufsize > 0 ? count + 1 : 0, const_cast<const char**>(fields), db->fieldcount);
  return 1;
}

int isamreclen(ISAMDB* db, ISAMIDX* idx, int* len) {
  if (len != nullptr) *len = 0;
  if (enter(db, idx, true) < 0) return -1;
  std::int32_t pos = 0;
  int length = 0;
  int r = current_length(db, idx, &pos, &length);
  if (r == 1 && len != nullptr) *len = length;
  return r;
}
