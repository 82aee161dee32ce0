#include "app/critical_error_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/printer.h"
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

namespace {

// The critical-error window's question: the window with title, question centred on row 1, the
// cursor shown after it. Closed (and the cursor given back) when it goes.
class Question {
 public:
  Question(const std::string& title, const char* question) {
    Screen& s = screen();
    cursor_was_visible_ = s.cursor_visible();
    const int qlen = static_cast<int>(std::char_traits<char>::length(question));
    // As wide as the title needs, and never narrower than the question and its echoed answer
    // (" Printer error " alone would cut the question).
    const int right = std::max(28 + static_cast<int>(title.size()), 25 + qlen + 3);
    w_ = kit::open_window(10, 25, 13, right, kDialogBorder, 0x04, 0x0F, title, 0x0E);
    s.set_cursor_visible(true);
    const int col = w_->cols() > qlen ? (w_->cols() - qlen) / 2 : 0;
    w_->move_to(1, col);
    w_->write(question, 0x0F);
  }
  ~Question() {
    screen().set_cursor_visible(cursor_was_visible_);
    w_->close();
  }
  // The character of key k, echoed when it is printable.
  char answer(int k) {
    const char ch = static_cast<char>(k & 0xFF);
    if (std::isprint(static_cast<unsigned char>(ch))) w_->write(std::string_view(&ch, 1), 0x0F);
    return ch;
  }

 private:
  std::unique_ptr<kit::Window> w_;
  bool cursor_was_visible_ = false;
};

}  // namespace

CriticalAnswer ask_abort_or_retry(const CriticalError& err) {
  char ch;
  {
    Question q(critical_error_title(err), kQuestion);
    int k;
    do {
      k = kit::read_key();
    } while (k < 0);  // mouse releases
    ch = q.answer(k);
  }
  if (ch == 'A' || ch == 'a') {
    state().abort_flag = true;
    return CriticalAnswer::abort;
  }
  return CriticalAnswer::retry;
}

bool printer_wait_idle() {
  kit::run_idle();
  while (kit::key_waiting()) {
    const int k = kit::read_key();
    if (k == key::Esc || k == kMouseRightRelease) return true;
  }
  return false;
}

bool ask_wait_or_abort(const std::function<bool()>& ended) {
  Question q(kPrinterWaitTitle, kPrinterWaitQuestion);
  for (;;) {
    if (ended()) return true;
    if (!kb_wait(kPrinterLookMs)) {
      kit::run_idle();
      continue;
    }
    const int k = kit::read_key();
    if (k < 0) continue;  // mouse releases
    const char ch = q.answer(k);
    return ch != 'A' && ch != 'a';
  }
}

void install_critical_error_handler() {
  set_critical_handler(&ask_abort_or_retry);
  PrinterWaitHooks hooks;
  hooks.idle = &printer_wait_idle;
  hooks.ask = &ask_wait_or_abort;
  set_printer_wait_hooks(std::move(hooks));
}

}  // namespace mv::cal
