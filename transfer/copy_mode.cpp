#include "transfer/copy_mode.h"

#include <new>
#include <string>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/modes.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "db/isam/isam.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/screen.h"
#include "transfer/messages.h"

namespace mv::transfer {

namespace {

constexpr std::size_t kNoteBufferSize = 12000;
constexpr std::uint8_t kNoteMark = 0x0D;

// The source note of copy mode: at least the 12000 bytes of a note buffer, the text ended by
// a zero byte.
struct CopySource {
  std::string text;
  bool held = false;
};
CopySource& source() {
  static CopySource s;
  return s;
}

void release_source() {
  CopySource& s = source();
  s.text.clear();
  s.text.shrink_to_fit();
  s.held = false;
}

// The note of the highlighted day into text; false when it has none.
bool read_highlighted_note(std::string& text) {
  cal::ProgramState& st = cal::state();
  ISAMDB* db = cal::database(st);
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;
  if (idx == nullptr) return false;
  if (!cal::find_by_date(db, idx, "N", cal::date_text(st.highlighted))) return false;
  cal::CalendarRecord rec;
  if (cal::read_current(db, idx, rec) != ISAM_OK) return false;
  text = rec.note;
  return true;
}

// Asks before a copy replaces a day's note: true on Y.
bool overwrite_confirmed() {
  auto w = kit::open_window(11, 16, 14, 60, kit::kBorderSingle, 0x0E, 0x74);
  w->move_to(0, 0);
  w->write("The copy will overwrite the existing note.\n           Continue? (Y/N) N");
  w->set_cursor(1, 27);
  char a = kit::ask_yes_no_echo(*w, 1, 27, 'N');
  screen().set_cursor_visible(false);
  w->close();
  return a == 'Y';
}

// The note mark in the highlighted day's cell, in the highlight's colours.
void mark_highlighted_day() {
  cal::ProgramState& st = cal::state();
  const int cell = cal::cell_of_day(st.highlighted.day);
  if (cell < 0 || cell >= cal::kCellCount) return;
  cal::set_cell_note(cell, true);
  const cal::CellPos p = cal::cell_table()[cell];
  if (st.calendar_window && st.calendar_window->is_open()) {
    st.calendar_window->put_char(p.row + 2, p.col, kNoteMark,
                                 st.config.attribute(ColorField::calendar_highlight));
  }
}

}  // namespace

const std::string& copy_source() {
  static const std::string kNone;
  return source().held ? source().text : kNone;
}

void copystart() {
  cal::ProgramState& st = cal::state();
  if (st.range_mode) return;
  const int before = kit::help_category();
  kit::set_help_category(kCopyHelp);
  cal::busy_notice();
  std::string text;
  try {
    text.reserve(kNoteBufferSize);
  } catch (const std::bad_alloc&) {
    cal::header_refresh();
    kit::set_help_category(before);
    return;
  }
  if (!read_highlighted_note(text)) {
    cal::header_refresh();
    show_no_note();
    // A copy mode already on keeps its source and its prompt.
    if (!st.copy_mode) kit::set_help_category(before);
    else kit::set_help_category(kCopyHelp);
    return;
  }
  cal::header_refresh();
  // Y again in copy mode takes the new source; the help category of before the first start
  // is the one copyend gives back.
  if (!st.copy_mode) cal::set_mode_saved_help(before);
  st.mode_window.reset();
  source().text = std::move(text);
  source().held = true;
  st.mode_window = kit::open_window(3, 11, 5, 64, kit::kBorderDouble, 0x06, 0x70,
                                    "[ Press ESC to end the copy ]", 0x0E);
  st.mode_window->print(0, 0, " Highlight the target date and press ENTER to copy");
  st.copy_mode = true;
}

void copyto() {
  cal::ProgramState& st = cal::state();
  if (!st.copy_mode || !source().held) return;
  ISAMDB* db = cal::database(st);
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;
  if (idx == nullptr) return;
  kit::Window* prompt = st.mode_window.get();
  const std::string date = cal::date_text(st.highlighted);
  const cal::CalendarRecord rec = cal::note_record(date, source().text);
  int r;
  if (cal::find_by_date(db, idx, "N", date)) {
    if (!overwrite_confirmed()) {
      if (prompt && prompt->is_open()) prompt->activate();
      return;
    }
    // The question read keys only; the index still stands on the day, found again to be sure.
    r = cal::find_by_date(db, idx, "N", date) ? cal::update_current(db, idx, rec)
                                               : cal::add_record(db, nullptr, rec);
  } else {
    r = cal::add_record(db, nullptr, rec);
  }
  // Copied only once the flush has put it on the disk.
  if (r != ISAM_OK || isamflush(db) != ISAM_OK) {
    std::string msg = "Note not copied: ";
    msg += cal::change_failure_cause(isamerrno);
    msg += ". Press any key...";
    cal::show_database_message(msg);
    isamflush(db);
    if (prompt && prompt->is_open()) prompt->activate();
    return;
  }
  mark_highlighted_day();
  if (prompt && prompt->is_open()) prompt->activate();
}

void copyend() {
  cal::ProgramState& st = cal::state();
  st.mode_window.reset();
  st.copy_mode = false;
  st.range_mode = false;
  st.range_waiting_for_start = false;
  release_source();
  kit::set_help_category(cal::mode_saved_help());
  kit::set_help_category(1);
}

}  // namespace mv::transfer
