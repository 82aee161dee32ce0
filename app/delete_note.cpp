#include <string>

#include "app/day_commands.h"
#include "calendar/calendar_colors.h"
#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/screen.h"

namespace mv::cal {

namespace {
constexpr int kDialogBorder = 1;  // border type 1 of the dialogs, passed to the kit as it is

// 'Y' to delete, 'N' to keep, 0 for Esc.
char confirm_delete() {
  auto w = kit::open_window(10, 18, 12, 62, kDialogBorder, 0x04, 0x0F);
  w->move_to(0, 1);
  // The backspace puts the cursor back on the offered Y, so print_col() gives its column: 42
  // characters from column 1 end at column 42.
  w->write("Delete highlighted day's notes? (Y or N) Y\b");
  return kit::ask_yes_no(*w, 0, w->print_col(), 'Y');
}

void report_failure(const char* what) {
  std::string msg = what;
  msg += change_failure_cause(isamerrno);
  msg += ". Press any key...";
  show_database_message(msg);
}
}  // namespace

void delete_note() {
  ProgramState& st = state();
  ISAMDB* db = database(st);
  ISAMIDX* idx = db ? isamgetindex(db, kDateIndex) : nullptr;
  const int cell = cell_of_day(st.highlighted.day);
  if (idx == nullptr) {
    show_database_message("No database is open: there is no note to delete. Press any key...");
    st.menu_active = false;
    return;
  }
  if (!find_by_date(db, idx, "N", date_text(st.highlighted))) {
    set_cell_note(cell, false);
    st.menu_active = false;
    return;
  }
  if (st.in_calendar) {
    char a = confirm_delete();
    if (a != 'Y') {
      st.menu_active = false;
      return;
    }
  }
  if (isamdelete(db, idx) != ISAM_OK) {
    report_failure("Note not deleted: ");
    st.menu_active = false;
    return;
  }
  if (isamflush(db) != ISAM_OK) report_failure("The database could not be written: ");
  if (cell >= 0 && cell < kCellCount) {
    const CellPos pos = cell_table()[cell];
    // The highlighted day's cell is drawn in the highlight colour; the blank takes it too.
    // (Calendar window column c is screen column c + 1.)
    screen().put(pos.row + 2, pos.col + 1, ' ', highlight_attr());
    set_cell_note(cell, false);
  }
  st.menu_active = false;
}

}  // namespace mv::cal
