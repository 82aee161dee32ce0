// Export of a day's note to a text file and the routine that writes a note as text lines,
// shared by export, Print note and the range run.
//
// The text lines of a note: for every 74-character line of the Note text, from the first up
// to the last one that begins before the text's end, the line's characters with trailing
// white space and any part after the text's end removed, then a line feed. A blank line
// inside the text becomes an empty line; an empty text gives no line. Destinations are
// written in DOS text mode (platform/text_output.h), so every line ends in CR LF. A file gets
// the characters in the export character set (platform/file_charset.h: UTF-8 in a UTF-8
// locale, else code page 437 bytes); the printer gets code page 437 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv::transfer {

// The export name buffer: the DOS path writenote('X') writes to. Export puts the typed name
// here (at most kExportNameMax characters); the range run puts each day's generated name
// here ("03051992.EXP") before it calls writenote. It keeps the last name for the run.
inline constexpr std::size_t kExportNameMax = 40;
std::string& export_name();
// The host path of that file when the caller has found it already (the range run finds its
// days' files in one look at the directory); empty: writenote looks the name up as a DOS path.
std::string& export_host();

// Destination codes of writenote.
inline constexpr char kToFile = 'X';     // the file named in the export name buffer
inline constexpr char kToPrinter = 'P';  // the printer device "lpt1"

// Help category of the export name prompt ("[ Export ]").
inline constexpr int kHelpExport = 20;

// The text lines of a Note text, without their line feeds.
std::vector<std::string> note_text_lines(std::string_view note);

// What kept writenote from writing a day's note to its file.
struct WriteFailure {
  int error = 0;           // the host's error number of the call that failed (0: not known)
  bool unchanged = false;  // the file is as it was before (absent, or its old text)
};

// The message of a file export that failed, in three lines: "Could not write <name>:", the
// reason and "Nothing was changed.", "Press any key..." when the file is as it was; else
// "<name> is incomplete:", the reason, "Press any key...". Without a known reason the first
// line ends in a full stop and the second holds the rest.
std::string write_failure_message(const std::string& name, int err, bool unchanged);

// Writes the highlighted day's note to the destination:
//   - shows the busy notice and clears the abort flag;
//   - a day without a note gets the " Sorry, there is no\n note for this date.\n Press any
//     key..." window and nothing is created;
//   - 'X': the file is replaced whole or not at all (platform/text_output.h); 'P': a printer
//     that cannot be reached is a printer error (Abort ends quietly);
//   - each text line, for 'P' after five blanks; a failed write is a critical error, Abort
//     sets the abort flag and stops after that write; for 'P' a form feed follows unless
//     aborted;
//   - a file that could not be written whole (not created, a write or the close answered with
//     Abort) is said in write_failure_message's words, or, when failure is given (the range
//     run, which says it at its end), put there instead;
//   - clears the menu-active flag and refreshes the header.
// A file whose host path the range run found (export_host) gets its lines in one write.
// Returns whether the whole note was written (false also for a day without a note).
bool writenote(char destination, WriteFailure* failure = nullptr);

// The Export command: after the range selection's answer (range mode with its run due) it runs
// the range (range_run.h); otherwise, while a range is being chosen too, it asks for the
// target file name in a window (at most 40 characters; Esc cancels), puts it into the export
// name buffer and runs writenote('X').
void exportnote();

}  // namespace mv::transfer
