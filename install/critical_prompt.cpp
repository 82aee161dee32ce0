/*
 * Builds a one-line title from a critical error and asks, in a window sized from that title,
 * whether to abort or retry. critical_prompt takes its title from critical_message, turns one key
 * into the answer and leaves the cursor hidden afterwards.
 */
#include "install/critical_prompt.h"

#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::install {

namespace {
const char* const kErrorNames[16] = {
    "Write protect",        "Unknown unit",       "Drive not ready",
    "Unknown command",      "Data error",         "Bad request",
    "Seek error",           "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault",        "Read fault",
    "General failure",      "Reserved",           "Reserved",
    "Invalid disk change"};
}  // namespace

std::string critical_message(const CriticalError& err) {
  if (!err.disk) return " Printer error ";
  // A code outside 0 to 15 would index past the table, so it is named as 12, General failure.
  int code = (err.code >= 0 && err.code < 16) ? err.code : 12;
  std::string m = " ";
  m += kErrorNames[code];
  m += " error on drive ";
  // A drive number outside 0 to 25 is shown as C, so the title ends in a letter.
  m += static_cast<char>('A' + ((err.drive >= 0 && err.drive < 26) ? err.drive : 2));
  return m;
}

CriticalAnswer critical_prompt(const CriticalError& err) {
  const std::string msg = critical_message(err);
  const int len = static_cast<int>(msg.size());
  kit::WindowSpec ws;
  ws.top = 10;
  ws.left = 25;
  ws.bottom = 13;
  ws.right = 28 + len;
  ws.border = kit::kBorderDouble;
  ws.border_attr = 4;
  ws.attr = 15;
  ws.title = msg;
  ws.title_attr = 14;
  kit::Window w(ws);
  screen().set_cursor_visible(true);
  const std::string q = " Abort or Retry? (A/R) ";
  w.print(1, (w.cols() - static_cast<int>(q.size())) / 2, q, 15);
  w.set_cursor(1, len);
  int k = 0;
  do {
    k = kit::read_key();
  } while (k < 0);  // mouse releases are not keys
  char c = static_cast<char>(char_code(k));
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Enter, Esc and other control codes are not echoed but still answer retry.
  if (c >= ' ') w.put_char(1, len, static_cast<std::uint8_t>(c), 15);
  screen().set_cursor_visible(false);
  return c == 'A' ? CriticalAnswer::abort : CriticalAnswer::retry;
}

}  // namespace mv::install
