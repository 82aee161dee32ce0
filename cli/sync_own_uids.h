// The UIDs of the calendar's own items (uids.h) read back from a vdir's file names: an own
// item lives in the file "UID.ics", and only a name that is exactly such a UID is one.
#pragma once

#include <string>

#include "calendar/dates.h"

namespace mv::cli {

struct OwnKey {
  enum class Kind { note, fixed, variable };
  Kind kind = Kind::note;
  cal::Date date{};  // note: a day the calendar shows, on the Gregorian calendar
  int month = 0, a = 0,
      b = 0;  // fixed: day in a; variable: occurrence 0..4 in a, weekday 0..6 in b
};

// The key of an own UID; false when uid is no UID the calendar gives (or one of a phone entry).
bool own_key(const std::string& uid, OwnKey* key);

// The UID of a key.
std::string own_uid(const OwnKey& key);

}  // namespace mv::cli
