// ^A: an alarm from the current line, handed to the resident alarm program.
#include <algorithm>
#include <cctype>

#include "editor/edit_text.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "setup/alarm_link.h"

namespace mv::ed {

// Proposes an alarm from the text at the cursor, lets the user correct it in a form, and hands it
// to the resident program. The proposal's time is five characters without a colon, such as 0158P,
// which the form edits and edalarmargs turns into an argument. The hooks decide whether the
// program is there and receive the finished arguments.
AlarmProposal edproposealarm(const EDITSTATE& s, int pos) {
  AlarmProposal a;
  // Positions outside the area read as blanks, and a non-digit counts as 0, so 9:30 gives hour 09.
  auto byte = [&](int i) -> std::uint8_t { return i >= 0 && i < s.end ? s.area[i] : ' '; };
  auto digit = [&](int i) { return std::isdigit(byte(i)) ? byte(i) - '0' : 0; };
  for (int i = pos; i < pos + 80 && i < s.end; ++i) {
    if (s.area[i] != ':') continue;
    int hour = digit(i - 2) * 10 + digit(i - 1);
    int minute = digit(i + 1) * 10 + digit(i + 2);
    // The alarm is set five minutes early, borrowing an hour when needed: 14:03 becomes 13:58,
    // then 0158P.
    if (minute < 5) {
      minute += 55;
      --hour;
    } else {
      minute -= 5;
    }
    if (hour < 1) hour = 12;
    // A time of the 24-hour clock (13:00 to 23:59) is proposed as its afternoon hour: the
    // resident program takes only hours 01 to 12.
    const bool afternoon = hour >= 13 && hour <= 23;
    if (afternoon) hour -= 12;
    // Without the afternoon test, 22:30 would become 10:25 and be taken for morning.
    const char half = !afternoon && hour >= 9 && hour <= 11 ? 'A' : 'P';
    a.time = {static_cast<char>('0' + hour / 10 % 10), static_cast<char>('0' + hour % 10),
              static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10), half};
    break;
  }
  // A position at or past the end gives an empty message; 40 is also the form field's width.
  const int n = std::clamp(s.end - pos, 0, 40);
  a.message.assign(reinterpret_cast<const char*>(s.area) + pos, n);
  while (!a.message.empty() && std::isspace(static_cast<unsigned char>(a.message.back()))) {
    a.message.pop_back();
  }
  return a;
}

std::vector<std::string> edalarmargs(const std::string& time5, const std::string& message) {
  std::string t = time5;
  // Padding keeps the substr calls in range when the time is short.
  t.resize(5, ' ');
  std::string when = t.substr(0, 2) + ":" + t.substr(2, 2) + t.substr(4, 1);
  return {"ringot", when, message};
}

AlarmHooks& edalarmhooks() {
  static AlarmHooks hooks{
      [] { return setup::alarm_program_resident(); },
      [](const std::vector<std::string>& argv) { setup::hand_alarm_over(argv); }};
  return hooks;
}

// Returns true only when the resident program is absent; a cancelled form and a completed one both
// return false.
bool edalarm(EDITSTATE& s, int pos) {
  AlarmHooks& hooks = edalarmhooks();
  if (!hooks.resident || !hooks.resident()) {
    setup::show_alarm_not_loaded();
    return true;
  }
  const AlarmProposal p = edproposealarm(s, pos);
  kit::WindowSpec desc;
  desc.top = 10;
  desc.left = 10;
  desc.bottom = 15;
  desc.right = 69;
  desc.border = kit::kBorderDouble;
  desc.border_attr = 0x70;
  desc.attr = 0x74;
  desc.title = " Enter time, AM or PM ";
  desc.title_attr = 0x0F;
  kit::Window w(desc);
  w.print(1, 1, "Alarm Time: ", 0x76);
  w.print(2, 1, "Alarm Message:", 0x76);
  kit::FormSpec form;
  form.field_attr = 0x70;
  form.active_attr = 0x17;
  kit::FormField time;
  time.row = 1;
  time.col = 16;
  time.tmpl = "<01>#':'<012345>#' '<apAP>'M'";
  time.input = p.time;
  time.upper = true;
  kit::FormField message;
  message.row = 2;
  message.col = 16;
  message.tmpl = std::string(40, '*');
  message.input = p.message;
  // The fields are copied here, so the edited values are read from form.fields, not from time and
  // message.
  form.fields = {time, message};
  kit::draw_form(w, form);
  const kit::FormResult r = kit::read_form(w, form);
  w.close();
  if (!r.accepted) return false;
  if (hooks.run) hooks.run(edalarmargs(form.fields[0].input, form.fields[1].input));
  return false;
}

}  // namespace mv::ed
