#include "transfer/note_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/window.h"
#include "platform/cp437_text.h"
#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/file_charset.h"
#include "platform/screen.h"
#include "transfer/line_input.h"
#include "transfer/messages.h"

namespace mv::transfer {

namespace {

constexpr int kLineWidth = 74;
constexpr std::size_t kNameMax = 40;
// Every four bytes of a file give at least one character of text (two in code page 437, a
// line end of CR LF the least; four in UTF-8), so this much of a file always tells whether its
// text fits.
constexpr std::size_t kReadLimit = 4 * (kImportMax + 2);
// How much of a file too long for a note is read to count its lines.
constexpr std::size_t kCountLimit = std::size_t{16} << 20;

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

// The same window with the two lines given, as wide as they need (centred on column 40) but
// never narrower than columns left-right.
bool ask_fitted(int left, int right, const std::string& first, const std::string& second,
                std::size_t max, std::string* answer) {
  const int need = static_cast<int>(std::max(first.size(), second.size())) + 2;
  if (need > right - left - 1) {
    left = std::max(0, 40 - (need + 2) / 2);
    right = std::min(79, left + need + 1);
  }
  return ask(left, right, first + "\n" + second, max, answer);
}

// Reads up to limit bytes of the file; *whole tells whether that was all of it. A read that
// fails is a read fault for the critical-error handler; false when the answer was Abort.
bool read_prefix(File& f, const std::string& dospath, std::size_t limit, std::string* bytes,
                 bool* whole) {
  CriticalError err;
  err.disk = true;
  err.path = dospath;
  const char drive = dospath.size() >= 2 && dospath[1] == ':'
                         ? static_cast<char>(std::toupper(static_cast<unsigned char>(dospath[0])))
                         : dos_current_drive();
  err.drive = drive - 'A';
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  bytes->clear();
  *whole = false;
  while (bytes->size() < limit) {
    const std::size_t at = bytes->size();
    const std::size_t want = std::min(kChunk, limit - at);
    bytes->resize(at + want);
    long got;
    for (;;) {
      errno = 0;
      got = f.read_at(at, bytes->data() + at, want);
      if (got >= 0) break;
      err.code = critical_code_for_errno(errno, false, false);
      if (report_critical_error(err) == CriticalAnswer::abort) return false;
    }
    bytes->resize(at + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < want) {  // the end of the file
      *whole = true;
      break;
    }
  }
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
  std::uint64_t size = 0;  // the characters of the whole text, the ones that do not fit too
  int k = kLineWidth;      // columns left on the current line
  auto put = [&](std::size_t n, char c) {
    size += n;
    if (out.too_long) return;
    if (t.size() + n > kImportMax) {
      out.too_long = true;
      return;
    }
    t.append(n, c);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n') {
      put(static_cast<std::size_t>(k), ' ');
      k = kLineWidth;
      continue;
    }
    if (c == '\t' || c == '\0') c = ' ';
    put(1, c);
    if (--k == 0) k = kLineWidth;
  }
  out.lines = static_cast<long>((size + kLineWidth - 1) / kLineWidth);
  return out;
}

std::string import_bytes(std::string_view bytes, bool whole, bool utf8, std::size_t* unmapped) {
  *unmapped = 0;
  if (!utf8) return std::string(bytes);
  std::string_view text = bytes.substr(0, bytes.find('\x1a'));
  if (!whole && text.size() == bytes.size()) {
    // A character cut at the end of what was read: up to three bytes of a sequence.
    std::size_t cut = 0;
    while (cut < 3 && cut < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - cut]) & 0xC0) == 0x80)
      ++cut;
    if (cut < text.size() && static_cast<unsigned char>(text[text.size() - 1 - cut]) >= 0xC0)
      text.remove_suffix(cut + 1);
  }
  if (!is_valid_utf8(text)) return std::string(bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return utf8_to_cp437(text, unmapped);
}

std::string import_too_long_message(long lines, bool more_than) {
  return std::string("The file has ") + (more_than ? "more than " : "") + std::to_string(lines) +
         " lines; a note holds at most " + std::to_string(kImportShownLines) + ".";
}

std::string import_overwrite_question(int year, int month, int day) {
  const char* name = month >= 1 && month <= 12 ? cal::kMonthNames[month] : "";
  return "There is already a note for " + std::string(name) + " " + std::to_string(day) + ", " +
         std::to_string(year) + ".\nOverwrite it (Y or N) ";
}

void importnote() {
  cal::ProgramState& st = cal::state();
  std::string name;
  if (!ask(19, 60, "Please enter the ASCII file name:\n", kNameMax, &name)) return;
  st.abort_flag = false;

  std::unique_ptr<File> f;
  std::string host;
  if (dos_device(name) == DosDevice::none && dos_to_host(host_file_name(name), &host))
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
    const cal::Date& d = st.highlighted;
    const std::string question = import_overwrite_question(d.year, d.month, d.day);
    const std::size_t nl = question.find('\n');
    for (;;) {
      std::string answer;
      if (!ask_fitted(20, 60, question.substr(0, nl), question.substr(nl + 1), 1, &answer))
        return;  // Esc: as N
      const char a = answer.empty()
                         ? 0
                         : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
      if (a == 'N') return;
      if (a == 'Y') break;
    }
  }

  std::string bytes;
  bool whole = false;
  if (!read_prefix(*f, name, kReadLimit, &bytes, &whole) || st.abort_flag) {
    st.abort_flag = true;
    screen().set_cursor_visible(false);
    return;
  }
  const bool utf8 = import_reads_utf8();
  std::size_t unmapped = 0;
  ImportedText imported = import_text(import_bytes(bytes, whole, utf8, &unmapped));
  if (imported.too_long) {
    // The lines of the whole file, as far as a generous limit reaches.
    if (!whole && read_prefix(*f, name, kCountLimit, &bytes, &whole) && !st.abort_flag)
      imported = import_text(import_bytes(bytes, whole, utf8, &unmapped));
    f.reset();
    st.abort_flag = false;
    std::string ignored;
    ask_fitted(20, 50, import_too_long_message(imported.lines, !whole), "Press ENTER...", kNameMax,
               &ignored);
    end_command();
    return;
  }
  f.reset();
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
  if (unmapped > 0) {
    show_message(std::to_string(unmapped) + (unmapped == 1 ? " character" : " characters") +
                 " of the file had no form here and became \"?\". Press any key...");
  }
  end_command();
}

}  // namespace mv::transfer
