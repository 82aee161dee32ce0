/*
 * Turns the calendar's UIDs into keys and back, so that a name can be tested for being one of
 * them. own_key picks the form by prefix and length, checks the values, then has own_uid build the
 * UID anew and compares the two.
 */
#include "cli/sync_own_uids.h"

#include "calendar/holiday_table.h"
#include "cli/date_arg.h"
#include "cli/uids.h"

namespace mv::cli {

namespace {

// Sets *out only when all n characters lie within s and are digits; callers ask for 1 or 2, so v
// cannot overflow.
bool digits(const std::string& s, std::size_t at, std::size_t n, int* out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::string own_uid(const OwnKey& k) {
  switch (k.kind) {
    case OwnKey::Kind::note:
      return note_uid(k.date);
    case OwnKey::Kind::fixed:
      return fixed_holiday_uid(k.month, k.a);
    case OwnKey::Kind::variable:
      return variable_holiday_uid(k.month, k.a, k.b);
  }
  return {};
}

bool own_key(const std::string& uid, OwnKey* key) {
  static const std::string kNote = "morvanda-note-", kHoliday = "morvanda-holiday-";
  OwnKey k;
  if (uid.rfind(kNote, 0) == 0) {
    std::string text = uid.substr(kNote.size());
    if (!date_of_text(text, &k.date) || !calendar_date(k.date) ||
        cal::date_of(cal::day_number(k.date)) != k.date)
      return false;
    k.kind = OwnKey::Kind::note;
  } else if (uid.rfind(kHoliday, 0) == 0) {
    const std::size_t at = kHoliday.size();
    int o = 0, w = 0;
    // "1225" after the prefix gives month 12 and day 25.
    if (uid.size() == at + 4 && digits(uid, at, 2, &k.month) && digits(uid, at + 2, 2, &k.a)) {
      k.kind = OwnKey::Kind::fixed;
      if (!fixed_holiday_valid(k.month, k.a)) return false;
    } else if (uid.size() == at + 6 && digits(uid, at, 2, &k.month) && uid[at + 2] == '-' &&
               digits(uid, at + 3, 1, &o) && uid[at + 4] == '-' && digits(uid, at + 5, 1, &w)) {
      k.kind = OwnKey::Kind::variable;
      // The UID counts from 1, the key from 0: "11-4-5" gives month 11, a = 3, b = 4.
      k.a = o - 1;
      k.b = w - 1;
      if (!variable_holiday_valid(k.month, k.a, k.b)) return false;
    } else {
      return false;
    }
  } else {
    return false;
  }
  // A text that parses but is not spelt as own_uid spells it is refused, and *key stays as it was.
  if (own_uid(k) != uid) return false;
  *key = k;
  return true;
}

}  // namespace mv::cli
