#include "transfer/note_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"
#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/screen.h"
#include "transfer/line_input.h"

namespace mv::transfer {

namespace {

constexpr int kLineWidth = 74;
constexpr std::size_t kNameMax = 40;
// Every two bytes of a file give at least one character of text, so this much of a file
// always tells whether its text fits.
constexpr std::size_t kReadLimit = 2 * (kImportMax + 2);

// Asks in a window at rows 10-13, columns left-right (border type 1, colours 30h) and reads
// a line of at most max characters with the cursor shown. False on Esc.
bool ask(int left, int right, const std::string& text, std::size_t max, std::string* answer) {
  auto w = kit::open_window(10, left, 13, right, 1, 0x30, 0x30);
  screen().set_cursor_visible(true);
  w->move_to(0, 0);
  w->write(text);
  const bool entered = read_simple_line(*w, max, answer);
  screen().set_cursor_visible(false);
  return entered;
}

void end_command() {
  cal::state().menu_active = false;
  cal::header_refresh();
}

// Reads up to kReadLimit bytes of the file. A read that fails is a read fault for the
// critical-error handler; false when the answer was Abort.
bool read_prefix(File& f, const std::string& dospath, std::string* bytes) {
  CriticalError err;
  err.disk = true;
  err.path = dospath;
  const char drive = dospath.size() >= 2 && dospath[1] == ':'
                         ? static_cast<char>(std::toupper(static_cast<unsigned char>(dospath[0])))
                         : dos_current_drive();
  err.drive = drive - 'A';
  bytes->assign(kReadLimit, '\0');
  long got;
  for (;;) {
    errno = 0;
    got = f.read_at(0, bytes->data(), bytes->size());
    if (got >= 0) break;
    err.code = critical_code_for_errno(errno, false, false);
    if (report_critical_error(err) == CriticalAnswer::abort) return false;
  }
  bytes->resize(static_cast<std::size_t>(got));
  return true;
}

// Stores text as the day's note: the record the index stands on is rewritten, or a new one
// added. 1, or -1 with isamerrno set; nothing of an old note is lost on a failure.
int store(ISAMDB* db, ISAMIDX* idx, const std::string& date, const std::string& text) {
  const cal::CalendarRecord rec = cal::note_record(date, text);
  int r = cal::find_by_date(db, idx, "N", date) ? cal::update_current(db, idx, rec)
                                                : cal::add_record(db, nullptr, rec);
  if (r != 1) return -1;
  return isamflush(db) == 1 ? 1 : -1;
}

}  // namespace

ImportedText import_text(std::string_view bytes) {
  ImportedText out;
  std::string& t = out.text;
  int k = kLineWidth;  // columns left on the current line
  auto fits = [&](std::size_t more) {
    if (t.size() + more <= kImportMax) return true;
    out.too_long = true;
    return false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n') {
      if (!fits(static_cast<std::size_t>(k))) break;
      t.append(static_cast<std::size_t>(k), ' ');
      k = kLineWidth;
      continue;
    }
    if (c == '\t' || c == '\0') c = ' ';
    if (!fits(1)) break;
    t += c;
    if (--k == 0) k = kLineWidth;
  }
  return out;
}

void importnote() {
  cal::ProgramState& st = cal::state();
  std::string name;
  if (!ask(19, 60, "Please enter the ASCII file name:\n", kNameMax, &name)) return;
  st.abort_flag = false;

  std::unique_ptr<File> f;
  std::string host;
  if (dos_device(name) == DosDevice::none && dos_to_host(name, &host))
    f = file_system().open(host, OpenMode::read_only);
  if (!f) {
    const int k = static_cast<int>(name.size());
    const int left = 40 - (k + 18) / 2;
    std::string ignored;
    ask(left, left + k + 18, "Could not open " + name + "\nPress ENTER...", kNameMax, &ignored);
    return;
  }

  ISAMDB* db = cal::database(st);
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;
  const std::string date = cal::date_text(st.highlighted);
  if (idx && cal::find_by_date(db, idx, "N", date)) {
    for (;;) {
      std::string answer;
      if (!ask(20, 60, "There is already a note for today.\nOverwrite it (Y or N) ", 1, &answer))
        return;  // Esc: as N
      const char a = answer.empty()
                         ? 0
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
      if (a == 'N') return;
      if (a == 'Y') break;
    }
  }

  std::string bytes;
  if (!read_prefix(*f, name, &bytes) || st.abort_flag) {
    st.abort_flag = true;
    screen().set_cursor_visible(false);
    return;
  }
  f.reset();
  ImportedText imported = import_text(bytes);
  if (imported.too_long) {
    std::string ignored;
    ask(20, 50, "Not enough memory for file.\nPress ENTER...", kNameMax, &ignored);
    end_command();
    return;
  }
  if (!db || !idx || store(db, idx, date, imported.text) != 1) {
    cal::show_database_message(std::string("Note not imported: ") +
                               isamerrmsg(db ? isamerrno : ISAM_EBADDB) + ". Press any key...");
    end_command();
    return;
  }

  const int cell = cal::cell_of_day(st.highlighted.day);
  if (cell >= 0 && cell < cal::kCellCount) {
    const cal::CellPos pos = cal::cell_table()[cell];
    screen().put(pos.row + 2, pos.col + 1, 13, 0x7E);  // calendar window column c = screen c + 1
    cal::set_cell_note(cell, true);
  }
  end_command();
}

}  // namespace mv::transfer
