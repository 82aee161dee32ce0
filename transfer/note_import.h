// Import of a text file into the highlighted day's note.
//
// The file is read as DOS reads a text file: carriage return + line feed is a line feed,
// character 1Ah ends the file, a carriage return alone is kept. Its characters become the
// Note text, 74 columns to a line:
//   - a tab, and a NUL byte, are stored as one blank (a NUL would end the stored text early);
//   - a line feed is not stored: the rest of the current line is filled with blanks;
//   - every other character (80h-FFh as code page 437 characters) is stored; a line that
//     reaches 74 columns is full, and the next character begins the next line, so a longer
//     file line continues on the following note lines and a line feed right after a full
//     line gives a whole blank line;
//   - the end of the file ends the text right after its last character.
// A text of more than kImportMax characters (the filling blanks counted) is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv::transfer {

inline constexpr std::size_t kImportMax = 11902;

struct ImportedText {
  std::string text;
  bool too_long = false;  // text is then what fitted
};

// The Note text of a file's bytes, as above.
ImportedText import_text(std::string_view file_bytes);

// The Import command: asks for the file name (at most 40 characters; Esc cancels), reads the
// file, asks before it replaces a note the day has ("There is already a note for today.\n
// Overwrite it (Y or N) ", until Y or N; Esc counts as N), and stores the text as the day's
// note. The old note is replaced only by a successful store: a store that fails shows the
// record manager's message and leaves the old note as it was. A file that cannot be opened,
// a text too long and an Abort answered to a read error store nothing. On success the day's
// cell gets its note mark.
void importnote();

}  // namespace mv::transfer
