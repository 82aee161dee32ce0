#include "cli/phone_match.h"

namespace mv::cli {

namespace {

std::string key_part(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::pair<std::string, std::string> key(const PhoneEntry& e) {
  return {key_part(e.name), key_part(e.phone)};
}

}  // namespace

bool same_phone_entry(const PhoneEntry& a, const PhoneEntry& b) { return key(a) == key(b); }

void PhoneEntrySet::add(const PhoneEntry& e) { keys_.insert(key(e)); }

bool PhoneEntrySet::contains(const PhoneEntry& e) const { return keys_.count(key(e)) != 0; }

}  // namespace mv::cli
