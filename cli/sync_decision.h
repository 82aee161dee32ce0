// What a pass does with one own item, from how each side stands against the state of the last
// pass (the table of sync_calendar.h). Both the calendar's and the phone list's sides use it.
#pragma once

namespace mv::cli {

struct ItemSides {
  bool db_there = false, db_changed = false;      // changed: against the state (new counts)
  bool file_there = false, file_changed = false;  // a file gone since the last pass: changed
  bool equal = false;                             // both there and saying the same
};

enum class Decision {
  keep,         // nothing changed: the state stays
  in_step,      // both changed alike, or both gone: only the state follows
  write_file,   // the file is written from the database
  remove_file,  // the file is removed
  take_file,    // the database takes the file's text
  delete_item,  // the database's item is deleted
  conflict,     // both changed, differently
};

constexpr Decision decide(const ItemSides& s) {
  if (!s.db_changed && !s.file_changed) return Decision::keep;
  if (!s.file_changed) return s.db_there ? Decision::write_file : Decision::remove_file;
  if (!s.db_changed) return s.file_there ? Decision::take_file : Decision::delete_item;
  if (s.db_there && s.file_there) return s.equal ? Decision::in_step : Decision::conflict;
  if (s.db_there) return Decision::write_file;
  if (s.file_there) return Decision::take_file;
  return Decision::in_step;
}

}  // namespace mv::cli
