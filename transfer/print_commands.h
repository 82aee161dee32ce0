// Printing: Print note sends the highlighted day's note to the printer device "lpt1"
// (writenote with 'P', note_export.h); Print calendar prints the month as the screen shows
// it on the device "PRN".
//
// What Print calendar prints: screen rows 1-24, columns 0-78, saved into the scratch file
// "ctf!@#$%.(_)" of the current directory in the kit's screen-region form (kit/screen_file.h)
// and read back from it, 79 characters to a line, each line after two blanks, the lines ended
// by a line feed (in text mode CR LF, as every printed line), after the last one its line end
// and six line feeds more. In the
// characters: the line-drawing characters become '*', '-', '+' and '|' unless `Printer
// handles graphics` is 'Y'; the note mark becomes a blank; of row 1 the month title
// (columns 0-19) is printed in capitals and columns 21-78 (the key line and the clock) as
// blanks. Abort answered to a printer error stops after the current write, without the
// closing line feeds. The scratch file is always removed. A scratch file that cannot be
// created (a directory that takes no file) is said: "Could not create ctf!@#$%.(_). Press any
// key..."; nothing is printed then.
#pragma once

#include <cstdint>

namespace mv::transfer {

inline constexpr const char* kPrintScratchFile = "ctf!@#$%.(_)";

// The character printed for screen character c of cell i (counted from 0 at row 1,
// column 0).
std::uint8_t print_character(std::uint8_t c, int i, bool graphics);

// The Print note command.
void printnote();

// The Print calendar command.
void printcal();

}  // namespace mv::transfer
