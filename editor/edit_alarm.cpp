// ^A: an alarm from the current line, handed to the resident alarm program.
#include <algorithm>
#include <cctype>

#include "editor/edit_text.h"

namespace mv::ed {

AlarmProposal edproposealarm(const EDITSTATE& s, int pos) {
  AlarmProposal a;
  auto byte = [&](int i) -> std::uint8_t { return i >= 0 && i < s.end ? s.area[i] : ' '; };
  auto digit = [&](int i) { return std::isdigit(byte(i)) ? byte(i) - '0' : 0; };
  for (int i = pos; i < pos + 80 && i < s.end; ++i) {
    if (s.area[i] != ':') continue;
    int hour = digit(i - 2) * 10 + digit(i - 1);
    int minute = digit(i + 1) * 10 + digit(i + 2);
    if (minute < 5) {
      minute += 55;
      --hour;
    } else {
      minute -= 5;
    }
    if (hour < 1) hour = 12;
    const char half = hour >= 9 && hour <= 11 ? 'A' : 'P';
    a.time = {static_cast<char>('0' + hour / 10 % 10), static_cast<char>('0' + hour % 10),
              static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10), half};
    break;
  }
  const int n = std::clamp(s.end - pos, 0, 40);
  a.message.assign(reinterpret_cast<const char*>(s.area) + pos, n);
  while (!a.message.empty() && std::isspace(static_cast<unsigned char>(a.message.back()))) {
    a.message.pop_back();
  }
  return a;
}

std::vector<std::string> edalarmargs(const std::string& time5, const std::string& message) {
  std::string t = time5;
  t.resize(5, ' ');
  std::string when = t.substr(0, 2) + ":" + t.substr(2, 2) + t.substr(4, 1);
  return {"ringot", when, message};
}

}  // namespace mv::ed
