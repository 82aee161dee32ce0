// The commands of the calendar on the highlighted day and on ranges of days, as the key table
// and the main menu call them.
#pragma once

namespace mv::cal {

// Delete (d, D, Ctrl+D, Alt+D, menu "Delete"): the highlighted day's note. From the calendar
// (in-calendar flag set) it asks "Delete highlighted day's notes? (Y or N) Y" in a window at
// rows 10-12, columns 18-62 (border type 1, colours 04h / 0Fh): Y or Enter deletes, N keeps,
// Esc keeps and clears the menu-active flag, anything else asks again. From the menu it
// deletes at once. Deleting removes the record, flushes the database, blanks the note mark in
// the highlighted cell's colour (`Calendar highlight color`) and clears the cell's note flag. A day
// without a note has its cell's flag cleared and nothing is asked. A database that is not open or a
// delete that fails says so in the database message window and changes nothing. Clears the
// menu-active flag.
void delete_note();

// Go to date (g, G, Ctrl+G, Alt+G): reads "Enter New Date: mm/dd/yyyy" in a window at rows
// 5-8, columns 24-54 (border type 1, colours 30h, title "Format is mm/dd/yyyy" in 34h); a
// year below 1000 has 1900 added; an impossible month or day, or a year left blank, shows
// "No such date: mm/dd/yyyy" (as typed) on the window's first row and asks again, the typed
// value kept in the field; Esc leaves the date as it was. The new date is drawn with a full redraw.
// The help category and the active window are those of before.
void go_to_date();

// Range mode (any N key, menu "raNge"): opens the start window (rows 3-5, columns 11-64,
// border type 1, colours 06h / 70h, title "[ Press ESC to abort the Range function ]"),
// sets range mode waiting for the start date and help category 48, with the start, end and
// action of any earlier range cleared; the category of before comes back when the mode ends.
// While the days are chosen every other command works as in normal mode: X exports the
// highlighted day's note to a typed file name; the range runs only after its own answer.
void start_range();

// Enter in range mode: first the start date (the end window opens at rows 20-22), then the
// end date; the two are put in order, the "Export or Print notes (E/P)" question is asked
// (rows 11-13, columns 23-55, colours 04h / 70h; Esc answers 0) and the range is run, which
// ends range mode. The program state's range_run_due is set for that run alone.
void range_step();

// The range run that range_step hands the chosen range to (the program state's range start,
// end and action); it ends range mode. Until one is set, the answer just ends range mode
// without writing anything.
using RangeRun = void (*)();
void set_range_run(RangeRun run);

}  // namespace mv::cal
