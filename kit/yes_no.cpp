#include "kit/yes_no.h"

#include <cctype>

#include "kit/key_reader.h"
#include "platform/keys.h"

namespace mv::kit {

int read_one_char(Window& w, int row, int col) {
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
  char d = static_cast<char>(std::toupper(default_answer));
  char answer = d;
  for (;;) {
    int a = read_one_char(w, row, col);
    if (a == kAnswerEmpty || a == kAnswerEscape) break;
    if (a == 'Y' || a == 'N') {
      answer = static_cast<char>(a);
      break;
    }
    w.print(row, col, std::string(1, d));
  }
  w.print(row, col, answer == 'Y' ? "Yes" : "No ");
  return answer;
}

}  // namespace mv::kit
