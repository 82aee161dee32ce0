#include "calendar/carry_forward.h"

#include <algorithm>

#include "calendar/calendar_db.h"

namespace mv::cal {

std::string collect_nag_lines(std::string_view note, std::string_view nag) {
  std::size_t end = note.find('\0');
  if (end != std::string_view::npos) note = note.substr(0, end);
  std::string out;
  int lines = 0;
  for (std::size_t pos = 0; pos < note.size() && lines < kCarryMaxLines; pos += kNoteLineLength) {
    std::string_view line = note.substr(pos, kNoteLineLength);
    if (line.size() < nag.size() || line.substr(0, nag.size()) != nag) continue;
    out.append(line);
    out.append(kNoteLineLength - line.size(), ' ');
    ++lines;
  }
  return out;
}

std::string join_carried(std::string_view collected, std::string_view old) {
  std::size_t end = old.find('\0');
  if (end != std::string_view::npos) old = old.substr(0, end);
  std::string s;
  s.reserve(collected.size() + old.size());
  s.append(collected);
  s.append(old);
  if (s.size() > static_cast<std::size_t>(kCarryJoinLimit - 1)) s.resize(kCarryJoinLimit - 1);
  return s;
}

CarryResult carry_forward(ProgramState& st, std::string_view today) {
  ISAMDB* db = database(st);
  if (db == nullptr) return CarryResult::nothing;
  if (!(st.config.last_carry_date() < today)) return CarryResult::not_due;
  ISAMIDX* idx = isamgetindex(db, kDateIndex);
  if (idx == nullptr) return CarryResult::no_source;

  // The entry just before Switch "N", Date today in "date & time".
  std::string t(today);
  const char* key[3] = {"N", t.c_str(), nullptr};
  if (isamfind(db, idx, key) == ISAM_FAIL) return CarryResult::no_source;
  if (isamprev(db, idx) != ISAM_OK) return CarryResult::no_source;
  CalendarRecord source;
  if (read_current(db, idx, source) != ISAM_OK) return CarryResult::no_source;
  if (source.sw != "N" || !(source.date < today)) return CarryResult::no_source;

  std::string collected = collect_nag_lines(source.note, st.nag_string);
  if (collected.empty()) return CarryResult::nothing;

  // Today's note, when there is one, keeps its text below the carried lines; one that exists
  // but cannot be read is left alone.
  std::string text = collected;
  if (note_exists(db, idx, today)) {
    CalendarRecord current;
    if (read_current(db, idx, current) != ISAM_OK) return CarryResult::failed;
    text = join_carried(collected, current.note);
  }
  if (write_note(db, today, text) != ISAM_OK) return CarryResult::failed;
  // The dates change only with a stored note, so that a failed carry is tried again.
  st.config.set_last_carry_date(today);
  st.config.set_last_note_save_date(today);
  save_configuration(st);
  return CarryResult::carried;
}

}  // namespace mv::cal
