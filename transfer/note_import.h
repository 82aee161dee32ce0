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
//
// A file that is well-formed UTF-8 up to its 1Ah (or its end) is read as UTF-8: each character
// becomes its code page 437 byte, one that code page 437 lacks a '?', and a leading byte-order
// mark is dropped. Any other file is code page 437 bytes, taken as they are. MORVANDA_CHARSET
// (platform/file_charset.h) can make every file code page 437.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv::transfer {

inline constexpr std::size_t kImportMax = 11902;

// The lines of a note the editor shows; a longer file is refused with this number.
inline constexpr int kImportShownLines = 159;

struct ImportedText {
  std::string text;
  bool too_long = false;  // text is then what fitted
  long lines = 0;         // the note lines (74 columns each) the whole text takes
  std::size_t unmapped = 0;  // characters of a UTF-8 file stored as '?'
};

// The Note text of a file's bytes taken as code page 437, as above.
ImportedText import_text(std::string_view file_bytes);

// The code page 437 bytes of a file: its characters decoded when it is well-formed UTF-8 up to
// its first 1Ah (a leading byte-order mark dropped) and utf8 is allowed, its bytes as they are
// otherwise. With whole false the bytes are the start of a longer file, and a character cut at
// their end does not count against UTF-8. *unmapped counts the characters that became '?'.
std::string import_bytes(std::string_view file_bytes, bool whole, bool utf8, std::size_t* unmapped);

// The message of a file too long for a note: "The file has <lines> lines; a note holds at most
// 159." (more than <lines> when more_than).
std::string import_too_long_message(long lines, bool more_than);

// The overwrite question for a day that has a note: "There is already a note for <month> <day>,
// <year>.\nOverwrite it (Y or N) ".
std::string import_overwrite_question(int year, int month, int day);

// The Import command: asks for the file name (at most 40 characters; Esc cancels), reads the
// file, asks before it replaces a note the day has (import_overwrite_question, until Y or N;
// Esc counts as N), and stores the text as the day's note. The old note is replaced only by a
// successful store: a store that fails shows the record manager's message and leaves the old
// note as it was. A file that cannot be opened, a text too long (import_too_long_message, then
// "Press ENTER...") and an Abort answered to a read error store nothing. On success the day's
// cell gets its note mark; when characters of a UTF-8 file had no code page 437 form, a window
// says how many became '?'.
void importnote();

}  // namespace mv::transfer
