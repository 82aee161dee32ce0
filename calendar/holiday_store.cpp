/*
 * Keeps the holiday records of the database and the tables in memory in step. Loading walks the
 * index one Switch value at a time and decodes each Note into a table entry. A change checks its
 * values and the room in the table, deletes the records under the key, adds the new one and
 * flushes, and only then touches the table; when the database refuses, the table is loaded again.
 * Occurrence and weekday count from 1 in records and in the arguments of the set functions, but
 * from 0 in the tables.
 */
#include "calendar/holiday_store.h"

#include "calendar/calendar_db.h"

namespace mv {

namespace {

using cal::CalendarRecord;

constexpr const char* kFixedSwitch = "F";
constexpr const char* kVariableSwitch = "V";

// Builds the raw-byte key. delete_holiday_records passes it on as a C string, so no value may be
// 0: a zero byte would end the key early. The range checks in the two set functions keep zeros
// out.
std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The key goes in twice: as the Short note the index searches, and at the head of the Note, where
// load_holiday_tables reads the values. A fixed Note is 2 + 10 + 10 = 22 bytes, a variable one 23.
CalendarRecord holiday_record(const char* sw, const std::string& key, std::string_view first,
                              std::string_view second) {
  return CalendarRecord{"", "", key, sw, key + holiday_name_field(first) + holiday_name_field(second)};
}

// Only the first character of each line counts: " Xmas" with an empty second line is blank, an
// empty first line with "Day" is not.
bool names_blank(std::string_view first, std::string_view second) {
  auto blank = [](std::string_view s) { return s.empty() || s[0] == ' '; };
  return blank(first) && blank(second);
}

// A name line of a record's Note from offset off: 10 characters (fewer when the Note is short).
std::string name_at(const std::string& note, std::size_t off) {
  // substr throws for an offset past the end, so a Note that stops before this field gives ten
  // spaces instead.
  if (off >= note.size()) return std::string(kHolidayNameSize, ' ');
  return holiday_name_field(std::string_view(note).substr(off, kHolidayNameSize));
}

// Deletes every record with Switch sw and Short note key; -1 when the database refused.
int delete_holiday_records(ISAMDB* db, ISAMIDX* idx, const char* sw, const std::string& key) {
  // Each pass searches for the key again, so duplicates go too. Nothing to delete is a success:
  // the find misses with ISAM_ENONE and the result is 1.
  const char* k[3] = {sw, key.c_str(), nullptr};
  for (int guard = 0; guard < 1000; ++guard) {
    if (isamfind(db, idx, k) != ISAM_EXACT) return isamerrno == ISAM_ENONE ? 1 : -1;
    if (isamdelete(db, idx) != ISAM_OK) return -1;
  }
  // A thousand deletes without a miss count as failure, which bounds the loop should the find keep
  // succeeding.
  return -1;
}

// Reads the records of one Switch value in key order; fn(note) for each, at most 25. False
// when the record manager failed on the way.
template <typename Fn>
bool read_run(ISAMDB* db, ISAMIDX* idx, const char* sw, Fn fn) {
  // The empty Short note sorts before any real key, so the find lands on the first record of sw,
  // normally as an inexact match.
  const char* k[3] = {sw, "", nullptr};
  int r = isamfind(db, idx, k);
  int count = 0;
  while ((r == ISAM_EXACT || r == ISAM_INEXACT || r == ISAM_OK) && count < kHolidayTableSize) {
    CalendarRecord rec;
    // A find past the last key (no record from sw on) stands on no record: the run is empty.
    const int rr = cal::read_current(db, idx, rec);
    if (rr == ISAM_BEFORE_FIRST || rr == ISAM_AFTER_LAST) break;
    if (rr != ISAM_OK) return false;
    // The index runs on past the last record of sw; the first record with another Switch ends the
    // run.
    if (rec.sw != sw) break;
    // Records that fn refuses take none of the 25 places.
    if (fn(rec.note)) ++count;
    r = isamnext(db, idx);
  }
  return r != ISAM_FAIL;
}

// exists comes from the caller's table and only picks the result; the records under the key are
// deleted either way.
HolidayChange store(ISAMDB* db, const char* sw, const std::string& key, bool exists, bool blank,
                    std::string_view first, std::string_view second) {
  if (db == nullptr) return HolidayChange::failed;
  ISAMIDX* idx = isamgetindex(db, cal::kPhoneIndex);
  if (idx == nullptr) return HolidayChange::failed;
  if (delete_holiday_records(db, idx, sw, key) != 1) return HolidayChange::failed;
  // By now the old record is deleted, so a failed add still flushes before reporting.
  if (!blank && cal::add_record(db, idx, holiday_record(sw, key, first, second)) != ISAM_OK) {
    isamflush(db);
    return HolidayChange::failed;
  }
  if (isamflush(db) != ISAM_OK) return HolidayChange::failed;
  if (blank) return exists ? HolidayChange::removed : HolidayChange::nothing;
  return exists ? HolidayChange::renamed : HolidayChange::added;
}

}  // namespace

int add_default_holidays(ISAMDB* db) {
  ISAMIDX* idx = isamgetindex(db, cal::kPhoneIndex);
  if (idx == nullptr) return -1;
  struct Default {
    const char* sw;
    std::string key;
    const char* first;
    const char* second;
  };
  const Default defaults[] = {
      {kFixedSwitch, bytes_of({1, 1}), "New Years ", "Day       "},
      {kFixedSwitch, bytes_of({7, 4}), "Independce", "Day       "},
      {kFixedSwitch, bytes_of({12, 25}), "Christmas ", "Day       "},
      {kVariableSwitch, bytes_of({11, 4, 5}), "Thanks-   ", "giving    "},
      {kVariableSwitch, bytes_of({5, 5, 2}), "Memorial  ", "Day       "},
      {kVariableSwitch, bytes_of({9, 1, 2}), "Labor     ", "Day       "},
  };
  // One failed add does not stop the others; the result just stays -1.
  int result = 1;
  for (const Default& d : defaults)
    if (cal::add_record(db, idx, holiday_record(d.sw, d.key, d.first, d.second)) != ISAM_OK)
      result = -1;
  return result;
}

int load_holiday_tables(ISAMDB* db, HolidayTables& tables) {
  tables.clear();
  if (db == nullptr) return 1;
  ISAMIDX* idx = isamgetindex(db, cal::kPhoneIndex);
  if (idx == nullptr) return 1;
  const bool fixed_read = read_run(db, idx, kFixedSwitch, [&](const std::string& note) {
    if (note.size() < 2) return false;
    FixedHoliday h{static_cast<unsigned char>(note[0]), static_cast<unsigned char>(note[1]),
                   name_at(note, 2), name_at(note, 12)};
    return tables.append_fixed(std::move(h));
  });
  // Runs even when the fixed holidays failed, so the tables hold as much as could be read.
  const bool variable_read = read_run(db, idx, kVariableSwitch, [&](const std::string& note) {
    if (note.size() < 3) return false;
    // Bytes 5, 5, 2 become month 5, occurrence 4, weekday 1. A zero byte becomes -1, which
    // append_variable refuses.
    VariableHoliday h{static_cast<unsigned char>(note[0]), static_cast<unsigned char>(note[1]) - 1,
                      static_cast<unsigned char>(note[2]) - 1, name_at(note, 3), name_at(note, 13)};
    return tables.append_variable(std::move(h));
  });
  return fixed_read && variable_read ? 1 : -1;
}

std::string holiday_change_message(HolidayChange c) {
  switch (c) {
    case HolidayChange::full:
      return "Holiday table is full (25 holidays). Press any key...";
    case HolidayChange::bad_date:
      return "Invalid holiday date. Press any key...";
    case HolidayChange::failed:
      return "Error saving holiday. Press any key...";
    default:
      return {};
  }
}

HolidayChange set_fixed_holiday(ISAMDB* db, HolidayTables& tables, int month, int day,
                                std::string_view first, std::string_view second) {
  if (!fixed_holiday_valid(month, day)) return HolidayChange::bad_date;
  bool exists = tables.find_fixed(month, day) != nullptr;
  bool blank = names_blank(first, second);
  // Only a new holiday needs room; renaming and removing go through on a full table.
  if (!exists && !blank && tables.fixed().size() >= static_cast<std::size_t>(kHolidayTableSize))
    return HolidayChange::full;
  HolidayChange c = store(db, kFixedSwitch, bytes_of({month, day}), exists, blank, first, second);
  if (c == HolidayChange::failed) {
    // The records may be gone: the table follows the database.
    load_holiday_tables(db, tables);
    return c;
  }
  if (blank) {
    tables.remove_fixed(month, day);
  } else {
    tables.put_fixed(FixedHoliday{month, day, holiday_name_field(first), holiday_name_field(second)});
  }
  return c;
}

HolidayChange set_variable_holiday(ISAMDB* db, HolidayTables& tables, int month, int occurrence,
                                   int weekday, std::string_view first, std::string_view second) {
  if (!variable_holiday_valid(month, occurrence - 1, weekday - 1)) return HolidayChange::bad_date;
  // find_variable takes weekday before occurrence, while remove_variable below takes occurrence
  // first. Both are plain ints, so a swap would compile.
  bool exists = tables.find_variable(month, weekday - 1, occurrence - 1) != nullptr;
  bool blank = names_blank(first, second);
  if (!exists && !blank && tables.variable().size() >= static_cast<std::size_t>(kHolidayTableSize))
    return HolidayChange::full;
  HolidayChange c = store(db, kVariableSwitch, bytes_of({month, occurrence, weekday}), exists,
                          blank, first, second);
  if (c == HolidayChange::failed) {
    // The delete may have gone through before the failure, so the table is rebuilt from what is
    // stored.
    load_holiday_tables(db, tables);
    return c;
  }
  if (blank) {
    tables.remove_variable(month, occurrence - 1, weekday - 1);
  } else {
    tables.put_variable(VariableHoliday{month, occurrence - 1, weekday - 1,
                                        holiday_name_field(first), holiday_name_field(second)});
  }
  return c;
}

}  // namespace mv
