// The day editor: Enter on a day of the calendar opens that day's note in the full-screen
// editor and stores it back.
//
// The editor window: screen rows 3-23, columns 2-77, double frame, the title
// "\x10 Notes for March 5, 1992 - Press ESC to exit, F1 for help \x11" centred, colours from
// the configuration area (`Editor color` text, `Editor title color`, `Editor highlight`,
// `Editor frame color`).
//
// What is stored: only when the editor's modified flag is set. The Note becomes lines 1..n of
// the 159, n the last line that is not blank, each with its 74 characters (an empty Note when
// n = 0). A note longer than 159 lines is shown with its first 159; when it is stored, all 159
// edited lines are kept whole and the text behind them follows unchanged, so nothing of it is
// lost. A day without a note gets a new record, a day with one has it rewritten; then the
// database is flushed, the day's cell gets its note mark, `Last note save date` is set and
// the configuration record written back. A failed add or rewrite prints the record manager's
// message, closes the database and ends the program with status 0.
#pragma once

#include <string>
#include <string_view>

namespace mv::ed {

// The command of the calendar's key table (Enter in normal mode), on the highlighted day.
void editnote();

// The Note text to store for an edited area of 159 x 74 bytes (area: its 11766 bytes) and the
// text that stood behind the 159 lines when it was loaded.
std::string ednotetext(std::string_view area, std::string_view beyond);

// The editor window's title for a date.
std::string ednotetitle(int year, int month, int day);

}  // namespace mv::ed
