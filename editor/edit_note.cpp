#include "editor/edit_note.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "db/isam/isam.h"
#include "editor/edit_text.h"
#include "editor/editor_input.h"

namespace mv::ed {
namespace {

constexpr std::size_t kNoteBufferSize = 12000;
constexpr int kAreaBytes = kNoteLines * kNoteWidth;  // 11766

void set_colour(TEXTWIN* w, int which, ColorPair p) {
  twcolor(w, which, p.background, p.foreground, 0);
}

// Stores the day's note: rewrites the day's note record (its other fields as read into *had,
// or as a new one has them when the day had none, a record left behind by a failed add), or
// adds one. 1, or -1 with isamerrno set.
int store_note(ISAMDB* db, ISAMIDX* idx, const cal::CalendarRecord* had, const std::string& date,
               const std::string& text) {
  if (db == nullptr || idx == nullptr) {
    isamerrno = ISAM_EBADDB;
    return -1;
  }
  if (cal::find_by_date(db, idx, "N", date)) {
    cal::CalendarRecord rec = had ? *had : cal::note_record(date, text);
    rec.date = date;
    rec.time = cal::kTimeText;
    rec.note = text;
    return cal::update_current(db, idx, rec);
  }
  return cal::add_record(db, nullptr, cal::note_record(date, text));
}

}  // namespace

std::string ednotetitle(int year, int month, int day) {
  char buf[120];
  std::snprintf(buf, sizeof buf, "\x10 Notes for %s %d, %d - Press ESC to exit, F1 for help \x11",
                cal::kMonthNames[std::clamp(month, 1, 12)], day, year);
  return buf;
}

std::string ednotetext(std::string_view area, std::string_view beyond) {
  const std::size_t W = kNoteWidth;
  const std::size_t lines = area.size() / W;
  if (!beyond.empty()) {
    std::string all(area.substr(0, lines * W));
    all.append(beyond);
    return all;
  }
  std::size_t n = lines;
  while (n > 0 && area.substr((n - 1) * W, W).find_first_not_of(' ') == std::string_view::npos) {
    --n;
  }
  return std::string(area.substr(0, n * W));
}

void editnote() {
  cal::ProgramState& st = cal::state();
  try {
    st.note_buffer.assign(kNoteBufferSize, 0);
  } catch (const std::bad_alloc&) {
    cal::end_program(1);
  }
  cal::busy_notice();
  const std::string date = cal::date_text(st.highlighted);
  ISAMDB* db = cal::database(st);
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;

  cal::CalendarRecord rec;
  bool had_note = false;
  std::string beyond;  // the text behind the 159 lines of a longer note
  if (idx && cal::find_by_date(db, idx, "N", date) && cal::read_current(db, idx, rec) == 1) {
    had_note = true;
    const std::size_t shown = std::min<std::size_t>(rec.note.size(), kAreaBytes);
    std::memcpy(st.note_buffer.data(), rec.note.data(), shown);
    if (rec.note.size() > static_cast<std::size_t>(kAreaBytes)) beyond = rec.note.substr(kAreaBytes);
  }
  auto* area = reinterpret_cast<std::uint8_t*>(st.note_buffer.data());

  TEXTWIN* w = twopen(2, 3, 21, 76);
  if (!w) {
    st.note_buffer.clear();
    cal::header_refresh();
    return;
  }
  const ConfigArea& c = st.config;
  set_colour(w, kColorText, c.color(ColorField::editor));
  set_colour(w, kColorTitle, c.color(ColorField::editor_title));
  set_colour(w, kColorHighlight, c.color(ColorField::editor_highlight));
  set_colour(w, kColorFrame, c.color(ColorField::editor_frame));
  const std::string title = ednotetitle(st.highlighted.year, st.highlighted.month,
                                        st.highlighted.day);
  twtitle(w, title);
  twborder(w, kFrameDouble);
  editor_input().show_mouse(false);
  twshow(w);

  EDITSTATE& s = editstate();
  s.block_first = 0;
  s.block_last = 0;
  s.view_only = false;
  // A note that cannot be stored (a full disk, a failing write) is never thrown away: the
  // message says why, and the text goes back into the editor, where leaving tries again.
  bool unsaved = false;
  bool stored = false;
  // On a hang-up or SIGTERM the Ctrl-Break handler stores the note as Esc would, then ends.
  struct OnHangUp {
    cal::ProgramState& st;
    ~OnHangUp() { st.store_open_note = nullptr; }
  } on_hang_up{st};
  st.store_open_note = [&] {
    if (!s.modified && !unsaved) return;
    const std::string text =
        ednotetext(std::string_view(st.note_buffer.data(), kAreaBytes), beyond);
    if (store_note(db, idx, had_note ? &rec : nullptr, date, text) != 1) return;
    isamflush(db);
    st.config.set_last_note_save_date(date);
    cal::save_configuration(st);
  };
  for (;;) {
    edittext(w, area, kNoteCapacity);
    if (!s.modified && !unsaved) break;
    cal::busy_notice();
    const std::string text =
        ednotetext(std::string_view(st.note_buffer.data(), kAreaBytes), beyond);
    // Stored only once the flush has put it on the disk (the database holds writes back until
    // then); a retry finds the note the failed flush kept and rewrites it.
    if (store_note(db, idx, had_note ? &rec : nullptr, date, text) == 1 && isamflush(db) == ISAM_OK) {
      stored = true;
      break;
    }
    unsaved = true;
    std::string msg = "Note not saved: ";
    msg += cal::change_failure_cause(isamerrno);
    msg += ". Press any key...";
    cal::show_database_message(msg);
  }

  twclose(w);
  editor_input().show_mouse(true);
  st.note_buffer.clear();
  st.note_buffer.shrink_to_fit();

  if (!stored) {
    screen().set_cursor_visible(false);
    cal::header_refresh();
    return;
  }
  isamflush(db);
  screen().set_cursor_visible(false);
  cal::header_refresh();

  // The note mark in the day's cell, also for an empty Note.
  const int cell = cal::cell_of_day(st.highlighted.day);
  if (cell >= 0 && cell < cal::kCellCount) {
    const cal::CellPos pos = cal::cell_table()[cell];
    screen().put(pos.row + 2, pos.col + 1, 13, 0x7E);  // calendar window column c = screen c + 1
    cal::set_cell_note(cell, true);
  }
  st.config.set_last_note_save_date(date);
  cal::save_configuration(st);
}

}  // namespace mv::ed
