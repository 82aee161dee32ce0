// The two holiday dialogs: "fixed Holiday" (H keys, menu) and "Variable holiday" (V keys,
// menu). Each runs modally over the calendar, changes the records and the holiday tables
// together (holiday_store.h) and redraws the month.
//
// Fixed: a form with the date "mm/dd" and two name lines. A new date adds a holiday, the date
// of an existing one gives it the new names, both name lines blank remove it.
// Variable: a menu of " Day of week", " which One", " which Month", " holiday Name",
// " Accept"; the choices (kept from one use to the next) build the phrase shown below the menu.
// " which One" offers "1st" .. "4th" and "Last", the last such weekday of the month.
//
// Refused with a message, keeping the typed values for another try: a month or day out of
// range, a variable holiday whose weekday, occurrence or month was never chosen, a new holiday
// when its table holds 25 already.
#pragma once

namespace mv {

void fixed_holiday_dialog();
void variable_holiday_dialog();

// Shows msg (ending in "Press any key...") in a small window and waits for a key.
void holiday_message(const char* msg);

}  // namespace mv
