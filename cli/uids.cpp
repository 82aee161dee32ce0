/*
 * Derives each UID from its arguments alone, with nothing stored. Changing a prefix, a digit width
 * or the hash would make clients take known items for new ones.
 */
#include "cli/uids.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace mv::cli {

std::string note_uid(const cal::Date& d) { return "morvanda-note-" + cal::date_text(d); }

std::string fixed_holiday_uid(int month, int day) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "morvanda-holiday-%02d%02d", month, day);
  return buf;
}

std::string variable_holiday_uid(int month, int occurrence, int weekday) {
  char buf[48];
  // The table counts from 0, the UID from 1: month 11, occurrence 3, weekday 4 gives
  // morvanda-holiday-11-4-5.
  std::snprintf(buf, sizeof buf, "morvanda-holiday-%02d-%d-%d", month, occurrence + 1, weekday + 1);
  return buf;
}

std::string phone_uid(std::string_view name, int nth) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // FNV-1a, 64 bits: the same name gives the same UID on every machine.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // An empty or all-blank name skips this loop and gets the starting value as its hash.
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "morvanda-phone-%016llx", static_cast<unsigned long long>(h));
  return nth > 1 ? std::string(buf) + "-" + std::to_string(nth) : std::string(buf);
}

}  // namespace mv::cli
