// The queries: show, agenda, find and phone. Each reads the database of dir (database_access.h,
// for reading) and appends what it prints to *out (UTF-8); the result is the exit status:
// 0 something shown, 1 nothing found. Failures are CommandErrors.
//
// Plain output, one item after another:
//   show, agenda, find   a line "YYYY-MM-DD Weekday" for each day that has something, then
//                        each holiday as "  NAME (holiday)" and the note's lines (find: the
//                        lines that hold a match), each after two blanks;
//   phone                each entry's name, then its address lines and "tel: NUMBER", those
//                        that are not empty, each after two blanks.
// --json: one JSON array: {"date", "kind" ("holiday" or "note"), "text"} for the days'
// items (text the lines joined by "\n"), {"name", "address" (three lines), "phone"} for the
// phone list. Nothing found prints "[]".
#pragma once

#include <string>

#include "calendar/dates.h"
#include "cli/command_line.h"

namespace mv::cli {

// The longest agenda: ten years of days.
inline constexpr int kMostAgendaDays = 3660;

int run_show(const Invocation& inv, const std::string& dir, const cal::Date& today,
             std::string* out);
int run_agenda(const Invocation& inv, const std::string& dir, const cal::Date& today,
               std::string* out);
int run_find(const Invocation& inv, const std::string& dir, std::string* out,
             std::size_t* unmapped);
int run_phone(const Invocation& inv, const std::string& dir, std::string* out,
              std::size_t* unmapped);

}  // namespace mv::cli
