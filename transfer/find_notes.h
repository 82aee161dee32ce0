// Find (any F key, menu "Find"): asks for a phrase of up to 38 characters and walks every day
// note in date order, oldest first; each note whose text holds the phrase is shown read-only
// in the editor's window with the line of its first match highlighted. Esc goes on to the next
// note, F2 stops. When no note holds the phrase, the prompt window says kNoMatchText and
// waits for a key. Nothing is written.
//
// The search: the phrase loses its trailing white space and is compared without regard to the
// case of letters, blanks one for one, with the note's text read as one string, so a phrase is
// found across a line end (lines of 74 characters). An empty phrase matches the first
// character of every note whose text is not empty. Only the first match of a note counts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/isam/isam.h"

namespace mv::transfer {

inline constexpr int kFindPhraseLength = 38;
inline constexpr int kFindHelp = 21;
inline constexpr const char* kNoMatchText = "No note contains the phrase.";

// The phrase as searched: trailing white space removed, upper case.
std::string findphrase(std::string_view typed);

// Byte offset of the first match of phrase (upper case, as findphrase gives it) in text, or -1.
long findmatch(std::string_view text, std::string_view phrase);

// The 1-based line shown highlighted for a match at byte offset at: its line, or the next one
// when the match begins in the last column (73), where the rest of the phrase lies.
int findline(long at);

// A note with a match, as the walk hands it over: its Date field, its Note text, and the line
// to highlight.
struct FindHit {
  std::string_view date;
  std::string_view text;
  int line = 0;
};

// Walks index "date & time" from its first entry with isammark / isamtomark around every step,
// so that whatever show does cannot lose the walk's place; reads each record into buffer (the
// note buffer, 12000 bytes; a longer record is cut) and searches every record with Switch
// "N". show returns false to stop. The walk ends at the end of the index and at a record that
// cannot be read. Returns the number of notes searched.
int findwalk(ISAMDB* db, std::string_view phrase, std::vector<char>& buffer,
             const std::function<bool(const FindHit&)>& show);

// The whole command on the program state's database.
void findnotes();

}  // namespace mv::transfer
