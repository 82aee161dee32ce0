/*
 * Reads a prompt line key by key, changing the caller's string and the window's echo together so
 * that they stay in step.
 */
#include "transfer/line_input.h"

#include "kit/key_reader.h"
#include "platform/keys.h"

namespace mv::transfer {

bool read_simple_line(kit::Window& w, std::size_t max, std::string* text) {
  text->clear();
  for (;;) {
    const int k = kit::read_key();
    if (k < 0) continue;  // mouse releases
    const int c = char_code(k);
    if (c == 0x1B) {
      text->clear();
      return false;
    }
    if (c == '\r') return true;
    if (c == '\b') {
      if (!text->empty()) {
        // On an empty line nothing is echoed either, so Backspace cannot erase the prompt before
        // it.
        text->pop_back();
        w.write("\b \b");
      }
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == 0xFF || text->size() >= max) continue;
    text->push_back(static_cast<char>(c));
    w.write(std::string(1, static_cast<char>(c)));
  }
}

}  // namespace mv::transfer
