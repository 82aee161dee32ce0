/*
 * Turns a failed disk or device operation into a question on screen and hands the user's choice
 * back to the caller. The title is built first, because its length helps set the width of the
 * window. One keystroke then decides the result, and only an abort is recorded in the program
 * state.
 */
#include "app/critical_error_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/screen.h"

namespace mv::cal {

namespace {
constexpr int kDialogBorder = 1;  // border type 1 of the dialogs, passed to the kit as it is

// The error code is the index, so the order matters; entry 12 also serves codes outside 0 to 15.
const char* const kMessages[16] = {
    "Write protect",   "Unknown unit",     "Drive not ready",  "Unknown command",
    "Data error",      "Bad request",      "Seek error",       "Unknown media type",
    "Sector not found", "Printer out of paper", "Write fault", "Read fault",
    "General failure", "Reserved",         "Reserved",         "Invalid disk change",
};

constexpr const char* kQuestion = " Abort or Retry? (A/R) ";
}  // namespace

const char* critical_error_message(int code) {
  if (code < 0 || code > 15) return kMessages[12];
  return kMessages[code];
}

std::string critical_error_title(const CriticalError& err) {
  if (!err.disk) return " Printer error ";
  // A drive outside 0 to 25 has no letter and is shown as C; drive 3 gives 'A' + 3, which is D.
  int drive = err.drive >= 0 && err.drive < 26 ? err.drive : 2;
  char buf[64];
  std::snprintf(buf, sizeof buf, " %s error on drive %c", critical_error_message(err.code),
                'A' + drive);
  return buf;
}

CriticalAnswer ask_abort_or_retry(const CriticalError& err) {
  const std::string title = critical_error_title(err);
  Screen& s = screen();
  const bool cursor_was_visible = s.cursor_visible();
  const int qlen = static_cast<int>(std::char_traits<char>::length(kQuestion));
  // As wide as the title needs, and never narrower than the question and its echoed answer
  // (" Printer error " alone would cut the question).
  const int right = std::max(28 + static_cast<int>(title.size()), 25 + qlen + 3);
  // For " Printer error " the title has 15 characters and the question 23, so right is max(43, 51)
  // = 51.
  auto w = kit::open_window(10, 25, 13, right, kDialogBorder, 0x04, 0x0F, title, 0x0E);
  s.set_cursor_visible(true);
  const int col = w->cols() > qlen ? (w->cols() - qlen) / 2 : 0;
  w->move_to(1, col);
  w->write(kQuestion, 0x0F);
  int k;
  do {
    k = kit::read_key();
  } while (k < 0);  // mouse releases
  // The character is in the low byte: 0x1E61 gives 'a'. A key whose low byte is 0 is not echoed
  // and counts as retry.
  const char ch = static_cast<char>(k & 0xFF);
  if (std::isprint(static_cast<unsigned char>(ch))) w->write(std::string_view(&ch, 1), 0x0F);
  s.set_cursor_visible(cursor_was_visible);
  w->close();
  if (ch == 'A' || ch == 'a') {
    state().abort_flag = true;
    return CriticalAnswer::abort;
  }
  return CriticalAnswer::retry;
}

void install_critical_error_handler() { set_critical_handler(&ask_abort_or_retry); }

}  // namespace mv::cal
