#include "kit/yes_no.h"

#include <cctype>
#include <chrono>
#include <thread>

#include "kit/key_reader.h"
#include "platform/device.h"
#include "platform/keys.h"

namespace mv::kit {

namespace {
int echo_hold_ms = kEchoHoldMs;
}  // namespace

namespace {
// Shows the hardware cursor for the life of the object and then puts its visibility back.
class CursorShown {
 public:
  CursorShown() : was_(screen().cursor_visible()) { screen().set_cursor_visible(true); }
  ~CursorShown() { screen().set_cursor_visible(was_); }
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;

 private:
  bool was_;
};
}  // namespace

int read_one_char(Window& w, int row, int col) {
  CursorShown cursor;
  // The cell shows the offered default; a typed character replaces it and Backspace brings
  // it back.
  std::string shown = w.text(row, col, 1);
  int typed = 0;
  w.set_cursor(row, col);
  for (;;) {
    int k = read_key();
    if (k < 0) continue;
    if (k == key::Esc) return kAnswerEscape;
    if (k == key::Enter) return typed == 0 ? kAnswerEmpty : typed;
    int ch = char_code(k);
    if (k == key::Backspace || ch == 8) {
      if (typed) {
        typed = 0;
        w.print(row, col, shown);
        w.set_cursor(row, col);
      }
      continue;
    }
    if (typed == 0 && ch >= 0x20 && ch != 0x7F) {
      typed = std::toupper(ch);
      w.put_char(row, col, static_cast<std::uint8_t>(ch), w.attr());
      w.set_cursor(row, col + 1);
    }
  }
}

char ask_yes_no(Window& w, int row, int col, char default_answer) {
  std::string shown = w.text(row, col, 1);
  for (;;) {
    int a = read_one_char(w, row, col);
    if (a == kAnswerEscape) return 0;
    if (a == kAnswerEmpty) return static_cast<char>(std::toupper(default_answer));
    if (a == 'Y' || a == 'N') return static_cast<char>(a);
    // Anything else asks again, with the offered answer shown.
    w.print(row, col, shown);
  }
}

char ask_yes_no_echo(Window& w, int row, int col, char default_answer) {
  char answer = 0;
  {
    CursorShown cursor;
    w.set_cursor(row, col);
    while (answer == 0) {
      int k = read_key();
      if (k < 0) continue;
      if (k == key::Esc) return 0;
      int ch = std::toupper(char_code(k));
      if (k == key::Enter) answer = static_cast<char>(std::toupper(default_answer));
      else if (ch == 'Y' || ch == 'N') answer = static_cast<char>(ch);
    }
    w.print(row, col, answer == 'Y' ? "Yes" : "No ");
    w.set_cursor(row, col + (answer == 'Y' ? 3 : 2));
    // The echo is shown before the caller closes the window over it.
    device().present(screen());
  }
  if (echo_hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(echo_hold_ms));
  return answer;
}

void set_echo_hold_ms(int ms) { echo_hold_ms = ms; }

}  // namespace mv::kit
