// Copy mode: the highlighted day's note becomes the source, and Enter copies it to the
// highlighted day, again and again, until Esc or / ends the mode.
//
//   copystart  (Y key, menu "copY") help category 47; the source note is loaded and held for
//              the whole mode; the prompt window (rows 3-5, columns 11-64, double frame, 06h /
//              70h, title "[ Press ESC to end the copy ]") stays open. A day without a note
//              says " Sorry, there is no\n note for this date.\n Press any key..." and the mode
//              stays off.
//   copyto     (Enter in copy mode) a day without a note gets a note record with the source's
//              text; a day with one asks "The copy will overwrite the existing note." with N as
//              the default (the kit's yes/no answer) and, on Y, has its record rewritten with
//              the same values. Then the database is flushed and the note mark (0Dh) drawn in
//              the day's cell in `Calendar highlight color`. A copy that cannot be stored shows
//              the record manager's message; the day keeps what it had and the mode goes on.
//   copyend    (Esc or / in copy mode) the prompt window closes, both mode flags are cleared,
//              the source is released, the help category saved at the start comes back and
//              then category 1 is set.
//
// The source is held in copy mode's own buffer, not in the program state's note buffer, so a
// command run during copy mode that takes the note buffer (export, printing) cannot change
// what the next copy writes. Copy mode does not start while range mode is on.
#pragma once

#include <string>

namespace mv::transfer {

inline constexpr int kCopyHelp = 47;

void copystart();
void copyto();
void copyend();

// The source text held while copy mode is on ("" otherwise).
const std::string& copy_source();

}  // namespace mv::transfer
