#include "calendar/startup_db.h"

#include <new>

#include "calendar/carry_forward.h"
#include "calendar/holiday_store.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/clock.h"

namespace mv::cal {

namespace {

constexpr std::size_t kNoteBufferSize = 12000;

}  // namespace

OpenOutcome startup_open_database(ProgramState& st) {
  OpenOutcome o = open_database(st);
  load_holiday_tables(database(st), holiday_tables());
  return o;
}

Palette ask_colour_question() {
  auto w = kit::open_window(10, 24, 15, 57, kit::kBorderDouble, 0x04, 0x1F);
  w->print(1, 1, "Do you see YELLOW letters on a", 0x1E);
  w->print(2, 1, "BLUE background? (Y or N) Y", 0x1E);
  char a = kit::ask_yes_no_echo(*w, 2, 27, 'Y');
  w->close();
  return a == 'N' ? Palette::monochrome : Palette::colour;
}

bool load_configuration(ProgramState& st) {
  ISAMDB* db = database(st);
  ISAMIDX* idx = db ? isamgetindex(db, kDateIndex) : nullptr;
  // Invalid records are deleted until a valid one comes first: a database written by a
  // program that cut the area at its first zero byte holds one such record per start.
  for (int guard = 0; idx != nullptr && guard < 10000 && find_by_date(db, idx, "A", kConfigDate);
       ++guard) {
    CalendarRecord rec;
    if (read_current(db, idx, rec) != ISAM_OK) end_with_cause("Cannot read the configuration record.", isamerrno);
    ConfigArea area = ConfigArea::from_stored(rec.note);
    if (area.valid()) {
      st.config = area;
      return false;
    }
    if (isamdelete(db, idx) != ISAM_OK) break;
    isamflush(db);
  }
  st.config = ConfigArea::defaults(ask_colour_question());
  if (idx != nullptr) {
    CalendarRecord rec{kConfigDate, kTimeText, short_note_blanks(), "A", st.config.stored()};
    if (add_record(db, idx, rec) != ISAM_OK) end_with_cause("Cannot store the configuration record.", isamerrno);
    isamflush(db);
  }
  return true;
}

bool startup_configuration(ProgramState& st) {
  try {
    bool asked = load_configuration(st);
    st.nag_string = st.config.nag_string();
    st.note_buffer.assign(kNoteBufferSize, '\0');
    busy_notice();
    DateTime t = now();
    carry_forward(st, date_text(Date{t.year, t.month, t.day}));
    st.note_buffer.clear();
    st.note_buffer.shrink_to_fit();
    return asked;
  } catch (const std::bad_alloc&) {
    // Out of memory for the buffers of these steps ends the program with status 1.
    end_with_cause("Out of memory.", ISAM_ENONE);
  }
}

void startup_database(ProgramState& st) {
  startup_open_database(st);
  startup_configuration(st);
}

}  // namespace mv::cal
