// The import step: what an imported item adds to a day's note.
//
// An item gives a block of lines (code page 437): its heading ("HH:MM-HH:MM SUMMARY" for a
// timed item, "SUMMARY" for an all-day one; left out when it is empty or the description's
// first non-blank line says the same), then its description's lines. Each line is wrapped at
// 74 columns as Import wraps a file line (a longer line goes on in the next note line); tabs
// and control characters become blanks; trailing blanks go.
//
// A day's note keeps its text; a block goes after it, below an empty line. A block whose lines
// already stand in the note, one after another (leading and trailing blanks ignored), is not added
// again, so that importing a file twice, or a file the calendar exported, adds nothing. A note that
// would pass the note's limits (159 lines of 74 columns) is not changed.
#pragma once

#include <string>
#include <vector>

namespace mv::cli {

inline constexpr int kNoteColumns = 74;
inline constexpr int kNoteMaxLines = 159;

// The block of an item (texts in code page 437; description lines split at line feeds).
std::vector<std::string> item_block(const std::string& heading, const std::string& description);

// The Note text of lines (each padded to 74 columns).
std::string note_text(const std::vector<std::string>& lines);

enum class Merge { added, present, too_long };

// Adds block to the Note text *note (74-column lines), as above. *note is changed only when
// the result is added.
Merge merge_block(std::string* note, const std::vector<std::string>& block);

}  // namespace mv::cli
