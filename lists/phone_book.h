// The phone list's walk over index "phone index" (Switch, Short note): positioning, reading the
// entry there, storing and deleting entries. The index holds every record of the database,
// the kinds in runs ordered by Switch ("A", "F", "N", "P", "V"), so the phone entries are one
// run in name order (letter case ignored; entries whose keys compare equal stand in the order
// of their record positions).
//
// After every positioning the record there is read: when the read succeeds and its Switch is
// "P" the book shows that entry, otherwise it shows none (the form stands for a new entry).
//
// Storing and deleting act on exactly the record that was read, even when other entries have a
// name that differs from it only in letter case: the index is put back on that record (same
// values byte for byte) before the change. A change that fails leaves the book as it was, so
// that the same call can be tried again.
#pragma once

#include <optional>
#include <string_view>

#include "calendar/calendar_db.h"
#include "lists/phone_entry.h"

namespace mv {

class PhoneBook {
 public:
  explicit PhoneBook(ISAMDB* db);

  // Positioning, each followed by the read described above.
  void first();                        // key Switch "P", Short note empty
  void last();                         // the last phone entry
  void next();                         // the next record; none: the last record of the index
  void prev();                         // the previous record; not a phone entry: first()
  void search(std::string_view name);  // the first record whose key is not smaller

  // The entry shown, when the book stands on one.
  const std::optional<PhoneEntry>& shown() const { return shown_; }
  // Forget the shown entry (a new one is being typed); the index keeps its place.
  void show_new() {
    shown_.reset();
    deleted_ = false;
  }

  // Stores e: rewrites the shown entry, or adds a new one, then flushes the database. On
  // success the book stands on the stored entry and shows it. Returns 1, or -1 with isamerrno
  // telling why (the book then shows what it showed before; a record that was added but could
  // not be flushed is shown, so that the next store rewrites it instead of adding it again).
  int store(const PhoneEntry& e);
  // Deletes the shown entry and flushes. 1, or -1 with isamerrno (0 when none is shown); when
  // only the flush failed the entry stays shown and the next call flushes again.
  int remove();

 private:
  void read_here();
  // Puts the index on the record whose values are rec: found, not there, or the search failed.
  enum class Found { yes, no, error };
  Found stand_on(const cal::CalendarRecord& rec);

  ISAMDB* db_;
  ISAMIDX* idx_;
  std::optional<PhoneEntry> shown_;
  bool deleted_ = false;  // the shown entry is deleted, the flush still failing
  cal::CalendarRecord shown_rec_;
};

}  // namespace mv
