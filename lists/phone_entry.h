// A phone list entry and its record of kind "P" in the calendar's database (calendar_db.h).
//
// Record (Date and Time empty, Switch "P"):
//   Short note   the name, 30 characters, blank-padded: the key of "phone index" after Switch
//   Note         the five parts of the form, each followed by FFh except the last:
//
//     OFFSET  SIZE  PART
//     0       30    name
//     30      1     FFh
//     31      30    first address line
//     61      1     FFh
//     62      30    second address line
//     92      1     FFh
//     93      30    third address line
//     123     1     FFh
//     124     20    telephone number (the first 20 of the form's 22 positions)
//     144           the field's terminating zero
//
// FFh stands for the zero byte that ends each part inside the zero-terminated field; a reader
// turns every FFh back into a zero byte and takes the five parts in order. So neither byte may
// appear inside a part: the parts written here never hold one (each becomes a blank), which
// keeps every record at exactly five parts.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calendar/calendar_db.h"

namespace mv {

inline constexpr int kPhoneTextWidth = 30;    // name and address lines
inline constexpr int kPhoneNumberWidth = 20;  // stored telephone number
inline constexpr int kPhoneNumberInput = 22;  // the form's telephone positions
inline constexpr char kPhoneSwitch[] = "P";
inline constexpr char kPhoneSeparator = '\xFF';

struct PhoneEntry {
  std::string name;
  std::array<std::string, 3> address;
  std::string phone;
  bool operator==(const PhoneEntry&) const = default;
};

// text cut or blank-padded to width, with every zero and FFh byte made a blank. *replaced (when
// given) is set when such a byte was found.
std::string phone_part(std::string_view text, std::size_t width, bool* replaced = nullptr);

// The Note field of an entry (144 bytes, as above).
std::string phone_note(const PhoneEntry& e);
// The five parts of a Note field; parts a short or damaged field lacks are empty, a part longer
// than its form field is cut to it (30, or 22 for the number).
PhoneEntry parse_phone_note(std::string_view note);

// The whole record of an entry: Short note the padded name, Switch "P", Date and Time empty.
cal::CalendarRecord phone_record(const PhoneEntry& e);

}  // namespace mv
