/*
 * Brings alarms from the resident alarm program into windows on the calendar's screen. One shared
 * state holds the terminal, whether the calendar draws, the link and a queue; the link is opened
 * only when a terminal is set and the calendar draws. Alarms pass from the link to the queue, then
 * one by one into a window that waits for a key, and each is reported back through the link once
 * its window is presented.
 */
#include "setup/alarm_screen.h"

#include <deque>
#include <memory>

#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/cp437_text.h"
#include "platform/device.h"
#include "platform/screen.h"

namespace mv::setup {

namespace {

struct AlarmScreen {
  int terminal_fd = -1;  // set by start_alarm_screen
  bool drawing = false;  // the calendar has the terminal
  ringot::ScreenLink link;
  std::deque<ringot::HandedAlarm> waiting;  // taken from the link, not shown yet
};

AlarmScreen& as() {
  static AlarmScreen s;
  return s;
}

// Returns early unless a terminal is set, the calendar draws and the link is closed, so repeated
// calls are harmless. When no place is found the link stays closed until a later call.
void offer() {
  AlarmScreen& s = as();
  if (s.terminal_fd < 0 || !s.drawing || s.link.is_open()) return;
  std::optional<ringot::Place> place = ringot::private_place(false, nullptr);
  if (place) s.link.open(*place, s.terminal_fd);
}

constexpr int kWidth = 60;      // columns 10-69, as the alarm form
constexpr int kTextWidth = 54;  // message lines, two blanks each side
constexpr int kMaxLines = 4;    // the longest message (200 bytes) fits

}  // namespace

void start_alarm_screen(int terminal_fd) {
  as().terminal_fd = terminal_fd;
  as().drawing = true;
  offer();
}

void end_alarm_screen() {
  leave_alarm_screen();
  as().terminal_fd = -1;
  as().waiting.clear();
}

void leave_alarm_screen() {
  as().drawing = false;
  as().link.close();
}

void enter_alarm_screen() {
  as().drawing = true;
  offer();
}

bool alarm_screen_held() { return as().link.is_open(); }

std::vector<std::string> alarm_message_lines(const std::string& text, std::size_t width,
                                             std::size_t max_lines) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size() && lines.size() < max_lines) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    if (word.empty()) break;
    while (!word.empty() && lines.size() < max_lines) {
      // The second case keeps the unsigned subtraction from wrapping. With width 10, a line of 9
      // characters leaves 0 and one of 6 leaves 3, the joining blank already taken off.
      const std::size_t room = line.empty()               ? width
                               : line.size() + 1 >= width ? 0
                                                          : width - line.size() - 1;
      if (word.size() <= room) {
        line += (line.empty() ? "" : " ") + word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, width);  // a word longer than a line is cut
        word.erase(0, width);
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty() && lines.size() < max_lines) lines.push_back(line);
  return lines;
}

void show_alarm_window(const ringot::HandedAlarm& alarm, const std::function<void()>& on_screen) {
  Screen& s = screen();
  const int row = s.cursor_row(), col = s.cursor_col();
  const std::uint16_t shape = s.cursor_shape();
  const bool visible = s.cursor_visible();
  s.set_cursor_visible(false);
  // Converted before cutting, so that one byte is one column; in UTF-8 an accented letter would
  // count as two.
  const std::vector<std::string> lines =
      alarm_message_lines(utf8_to_cp437(alarm.message), kTextWidth, kMaxLines);
  // Inside: a blank row, the message and a blank row after it, "Press any key...".
  const int inside = 1 + static_cast<int>(lines.size()) + (lines.empty() ? 0 : 1) + 1;
  // Two message lines make inside 5; on a 25-row screen top is then 9 and the bottom border row
  // 15.
  const int top = (kScreenRows - inside - 2) / 2;
  const std::string title = " Alarm " + ringot::format_12(alarm.time) + " ";
  {
    std::unique_ptr<kit::Window> w = kit::open_window(top, 10, top + inside + 1, 10 + kWidth - 1,
                                                      kit::kBorderDouble, 0x04, 0x70, title, 0x74);
    for (std::size_t i = 0; i < lines.size(); ++i) w->print(1 + static_cast<int>(i), 2, lines[i]);
    w->print(inside - 1, 2, "Press any key...");
    device().bell();
    device().present(s);
    if (on_screen) on_screen();
    kit::read_key();
  }
  s.set_cursor(row, col);
  s.set_cursor_shape(shape);
  s.set_cursor_visible(visible);
}

void show_handed_alarms() {
  AlarmScreen& s = as();
  if (!s.link.is_open()) return;
  for (ringot::HandedAlarm& a : s.link.take()) s.waiting.push_back(std::move(a));
  while (!s.waiting.empty()) {
    // Copied and removed before the window opens: the wait for a key runs the idle routine, which
    // can enter this function again and would otherwise show the same alarm twice.
    const ringot::HandedAlarm a = s.waiting.front();
    s.waiting.pop_front();
    show_alarm_window(a, [&s, seq = a.seq] { s.link.shown(seq); });
  }
}

}  // namespace mv::setup
