#include "lists/phone_book.h"

#include <strings.h>

#include <string>

namespace mv {

namespace {

int position(ISAMDB* db, ISAMIDX* idx, std::string_view sw, std::string_view name) {
  std::string s(sw), n(name);
  const char* key[3] = {s.c_str(), n.c_str(), nullptr};
  return isamfind(db, idx, key);
}

bool same_key(const cal::CalendarRecord& a, const cal::CalendarRecord& b) {
  return a.sw == b.sw && a.short_note.size() == b.short_note.size() &&
         strncasecmp(a.short_note.c_str(), b.short_note.c_str(), a.short_note.size()) == 0;
}

// -1, with an error number even where a call failed without one.
int fail() {
  if (isamerrno == ISAM_ENONE) isamerrno = ISAM_ECBT;
  return ISAM_FAIL;
}

}  // namespace

PhoneBook::PhoneBook(ISAMDB* db)
    : db_(db), idx_(db ? isamgetindex(db, cal::kPhoneIndex) : nullptr) {}

void PhoneBook::read_here() {
  shown_.reset();
  deleted_ = false;
  if (idx_ == nullptr) return;
  cal::CalendarRecord rec;
  if (cal::read_current(db_, idx_, rec) != ISAM_OK || rec.sw != kPhoneSwitch) return;
  shown_ = parse_phone_note(rec.note);
  shown_rec_ = std::move(rec);
}

void PhoneBook::first() {
  if (idx_) position(db_, idx_, kPhoneSwitch, "");
  read_here();
}

void PhoneBook::last() {
  // The last entry before the run of the next Switch value ("Q" sorts after every "P" key).
  if (idx_) {
    position(db_, idx_, "Q", "");
    isamprev(db_, idx_);
  }
  read_here();
}

void PhoneBook::next() {
  if (idx_ && isamnext(db_, idx_) != ISAM_OK) isamlast(db_, idx_);
  read_here();
}

void PhoneBook::prev() {
  if (idx_) isamprev(db_, idx_);
  read_here();
  if (!shown_) first();
}

void PhoneBook::search(std::string_view name) {
  if (idx_) position(db_, idx_, kPhoneSwitch, name);
  read_here();
}

PhoneBook::Found PhoneBook::stand_on(const cal::CalendarRecord& want) {
  cal::CalendarRecord rec;
  int r = cal::read_current(db_, idx_, rec);
  if (r == ISAM_OK && rec == want) return Found::yes;
  r = position(db_, idx_, want.sw, want.short_note);
  if (r == ISAM_FAIL) return Found::error;
  if (r != ISAM_EXACT) return Found::no;
  // Records with equal keys follow one another; one of them is the record wanted.
  do {
    r = cal::read_current(db_, idx_, rec);
    if (r == ISAM_FAIL) return Found::error;
    if (r != ISAM_OK || !same_key(rec, want)) return Found::no;
    if (rec == want) return Found::yes;
    r = isamnext(db_, idx_);
  } while (r == ISAM_OK);
  return r == ISAM_FAIL ? Found::error : Found::no;
}

int PhoneBook::store(const PhoneEntry& e) {
  if (idx_ == nullptr) {
    isamerrno = db_ ? ISAM_ENOINDEX : ISAM_EBADDB;
    return ISAM_FAIL;
  }
  const cal::CalendarRecord rec = phone_record(e);
  int r = ISAM_OK;
  if (deleted_) {
    shown_.reset();  // deleted, not flushed: stored again as a new entry
    deleted_ = false;
  }
  // A record that cannot be looked for is never added a second time.
  Found had = shown_ ? stand_on(shown_rec_) : Found::no;
  Found done = had == Found::no && shown_ ? stand_on(rec) : Found::no;
  if (had == Found::error || done == Found::error) return fail();
  if (had == Found::yes) {
    r = cal::update_current(db_, idx_, rec);
  } else if (done == Found::yes) {
    r = ISAM_OK;  // an earlier try rewrote it already; only the flush is left
  } else {
    r = cal::add_record(db_, idx_, rec);
  }
  if (r != ISAM_OK) {
    // A record the engine kept although the change failed is shown, so that the next try
    // rewrites it instead of adding it again.
    const int err = isamerrno;
    if (had != Found::yes && stand_on(rec) == Found::yes) {
      shown_ = parse_phone_note(rec.note);
      shown_rec_ = rec;
    }
    isamerrno = err;
    return fail();
  }
  shown_ = parse_phone_note(rec.note);
  shown_rec_ = rec;
  stand_on(rec);
  return isamflush(db_) == ISAM_OK ? ISAM_OK : ISAM_FAIL;
}

int PhoneBook::remove() {
  isamerrno = ISAM_ENONE;
  if (!shown_ || idx_ == nullptr) return ISAM_FAIL;
  if (!deleted_) {
    const Found f = stand_on(shown_rec_);
    if (f != Found::yes) {
      if (f == Found::no) isamerrno = ISAM_ENOCUR;
      return fail();
    }
    if (isamdelete(db_, idx_) != ISAM_OK) return fail();
    deleted_ = true;
  }
  // A failed flush keeps the entry shown: the next try only flushes.
  if (isamflush(db_) != ISAM_OK) return ISAM_FAIL;
  deleted_ = false;
  shown_.reset();
  return ISAM_OK;
}

}  // namespace mv
