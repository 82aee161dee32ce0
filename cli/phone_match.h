// When two phone entries are the same entry, for an import (and a sync) that must not add an
// entry twice: their names are equal and their numbers are equal, each with its leading and
// trailing blanks ignored (letter case counts; the address lines do not). Texts in code page 437.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "lists/phone_entry.h"

namespace mv::cli {

bool same_phone_entry(const PhoneEntry& a, const PhoneEntry& b);

// A set of entries under that rule.
class PhoneEntrySet {
 public:
  void add(const PhoneEntry& e);
  bool contains(const PhoneEntry& e) const;

 private:
  std::set<std::pair<std::string, std::string>> keys_;  // name, number (trimmed)
};

}  // namespace mv::cli
