/*
 * Turns a phone entry into the fixed-width text of its database record and splits such text back
 * into an entry. Writing passes each part through phone_part, so the separators fall at fixed
 * offsets. Reading goes by the separators instead, so a shorter or longer note can be split too.
 */
#include "lists/phone_entry.h"

namespace mv {

std::string phone_part(std::string_view text, std::size_t width, bool* replaced) {
  std::string s(text.substr(0, width));
  for (char& c : s) {
    if (c == '\0' || c == kPhoneSeparator) {
      c = ' ';
      if (replaced) *replaced = true;
    }
  }
  s.resize(width, ' ');
  return s;
}

std::string phone_note(const PhoneEntry& e) {
  std::string note = phone_part(e.name, kPhoneTextWidth);
  for (const std::string& line : e.address) {
    note += kPhoneSeparator;
    note += phone_part(line, kPhoneTextWidth);
  }
  note += kPhoneSeparator;
  note += phone_part(e.phone, kPhoneNumberWidth);
  return note;
}

PhoneEntry parse_phone_note(std::string_view note) {
  std::array<std::string, 5> parts;
  std::size_t i = 0;
  for (std::string& part : parts) {
    // A separator at the very end leaves i equal to the size, which gives one more empty part;
    // past that, the remaining parts stay empty.
    if (i > note.size()) break;
    std::size_t end = note.find(kPhoneSeparator, i);
    if (end == std::string_view::npos) end = note.size();
    part.assign(note.substr(i, end - i));
    i = end + 1;
  }
  PhoneEntry e;
  e.name = parts[0].substr(0, kPhoneTextWidth);
  for (int k = 0; k < 3; ++k) e.address[k] = parts[1 + k].substr(0, kPhoneTextWidth);
  e.phone = parts[4].substr(0, kPhoneNumberInput);
  return e;
}

cal::CalendarRecord phone_record(const PhoneEntry& e) {
  return cal::CalendarRecord{"", "", phone_part(e.name, kPhoneTextWidth), kPhoneSwitch,
                             phone_note(e)};
}

}  // namespace mv
