// The database steps of the calendar's start-up, in their order:
//   5. open, find along PATH, create, check or repair the database (calendar_db.h);
//   6. load the holiday tables;
//   7. (help is defined by the screen's start-up);
//   9. the configuration record buffer;
//  10. look up the "PARAMETR" record; a record whose validity byte is not 'c' is deleted;
//  11. none valid: build the defaults, asking the colour question, and add the record (stored
//      with its zero bytes as FFh, as every save stores it);
//  12. the stored FFh bytes turned back into 00h;
//  13. the nag string taken from the area;
//  14. the note buffer allocated, the busy notice shown;
//  15. the reminder carry-forward, then the note buffer released.
// A failed read of an existing configuration record ends the program with status 1.
#pragma once

#include "calendar/calendar_db.h"
#include "calendar/program_state.h"

namespace mv::cal {

// Steps 5 and 6.
OpenOutcome startup_open_database(ProgramState& st);

// Steps 9 to 15. Returns true when the colour question was asked.
bool startup_configuration(ProgramState& st);

// Steps 10 to 12 alone: st.config read from the record, or built and added. Returns true when
// the record was built (the colour question asked).
bool load_configuration(ProgramState& st);

// The first-run colour question: the window at rows 10-15, columns 24-57 asking "Do you see
// YELLOW letters on a" / "BLUE background? (Y or N) Y". Returns the palette the answer picks.
Palette ask_colour_question();

// Both parts, for a start-up that has nothing to do between them.
void startup_database(ProgramState& st);

}  // namespace mv::cal
