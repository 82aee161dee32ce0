/*
 * Reduces each entry to a pair of trimmed name and trimmed number; the comparison and the set both
 * use that key, so they agree.
 */
#include "cli/phone_match.h"

#include "cli/calendar_items.h"

namespace mv::cli {

namespace {

std::pair<std::string, std::string> key(const PhoneEntry& e) {
  return {trim_blanks(e.name), trim_blanks(e.phone)};
}

}  // namespace

bool same_phone_entry(const PhoneEntry& a, const PhoneEntry& b) { return key(a) == key(b); }

void PhoneEntrySet::add(const PhoneEntry& e) { keys_.insert(key(e)); }

bool PhoneEntrySet::contains(const PhoneEntry& e) const { return keys_.count(key(e)) != 0; }

}  // namespace mv::cli
