// The reminder carry-forward: once a day, the lines of the most recent earlier note that begin
// with the nag string are copied to the top of today's note.
//
// A note's text is lines of exactly 74 characters without line ends (a last, shorter line is
// padded with blanks when carried). The collection holds 814 bytes, eleven lines: when more
// lines match, the first eleven are carried. The joined text (carried lines, then the old text
// of today's note) is cut to 11901 characters, the length of the one line of at most 11902
// characters (with its line end) that the join has always read back.
#pragma once

#include <string>
#include <string_view>

#include "calendar/program_state.h"

namespace mv::cal {

inline constexpr int kNoteLineLength = 74;
inline constexpr int kCarryCollectionSize = 814;
inline constexpr int kCarryMaxLines = kCarryCollectionSize / kNoteLineLength;  // 11
inline constexpr int kCarryJoinLimit = 11902;  // with the line end

// The lines of note (up to its first zero byte) whose first characters equal nag (compared
// over the nag's length, case-sensitive; an empty nag matches every line), at most eleven,
// each 74 characters.
std::string collect_nag_lines(std::string_view note, std::string_view nag);

// The new text of today's note: collected followed directly by old, at most 11901 characters.
std::string join_carried(std::string_view collected, std::string_view old);

// What a carry-forward did.
enum class CarryResult {
  not_due,       // `Last carry date` is today or later
  no_source,     // no note before today
  nothing,       // the earlier note has no line with the nag string
  carried,       // lines were carried, the configuration saved
  failed,        // the note could not be stored (isamerrno)
};

// Runs the carry-forward for today ("yyyymmdd") on st.db, st.config and st.nag_string: sets
// `Last carry date` and `Last note save date` and saves the configuration when lines were
// carried.
CarryResult carry_forward(ProgramState& st, std::string_view today);

}  // namespace mv::cal
