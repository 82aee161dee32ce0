/*
 * Each function opens a small window, writes its message and returns after a key is read.
 */
#include "transfer/messages.h"

#include <algorithm>

#include "kit/key_reader.h"
#include "kit/window.h"

namespace mv::transfer {

void show_no_note() {
  auto w = kit::open_window(11, 26, 15, 51, 0, 0x4E, 0x4F);
  w->move_to(0, 0);
  w->write(" Sorry, there is no\n note for this date.\n Press any key...");
  kit::read_key();
}

void show_message(const std::string& text) {
  // Four extra columns leave a border and a blank on each side: 10 characters give columns 33 to
  // 46.
  const int width = std::min<int>(static_cast<int>(text.size()) + 4, 80);
  const int left = std::max(0, 40 - width / 2);
  auto w = kit::open_window(10, left, 12, std::min(79, left + width - 1), 1, 0x30, 0x30);
  w->move_to(0, 1);
  w->write(text);
  kit::read_key();
}

}  // namespace mv::transfer
