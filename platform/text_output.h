// Text written as DOS writes a file opened for writing in text mode ("w"): every line feed
// goes out as carriage return + line feed (a carriage return already in the text stays, so
// "\r\n" goes out as "\r\r\n"); nothing else is changed.
//
// A destination is a DOS path: a file (through the file layer, platform/file.h) or the printer
// device PRN / LPT1 (platform/printer.h). A failed write is a critical error
// (platform/critical_error.h): Retry repeats it, Abort makes the write report failure.
//
// A file is replaced only whole: the text goes to a new file beside it (the name and ".~" with
// the process id, in the directory of the file a symbolic link names), which takes the file's
// name and its permission bits at the close. An output that fails, or is destroyed without a
// close, removes that new file, so the destination stays as it was before the opening. An
// existing file that may not be written is refused as it would be by writing into it. Where no
// file can be made beside it (a directory that takes no new file, a destination that is no
// regular file), the destination is written in place, as before.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace mv {

class TextOutput {
 public:
  virtual ~TextOutput() = default;

  // Writes text, line feeds translated. False when it failed and the answer was Abort; later
  // writes are refused (false) without asking again.
  virtual bool write(std::string_view text) = 0;

  // Ends the output: a file is closed, a print job is sent. False when that failed and the
  // answer was Abort, or when a write had been aborted. Later calls do nothing.
  virtual bool close() = 0;

  // After a failure: the host's error number of the call that failed (0 when none is known),
  // and whether the destination is still as it was before the opening.
  virtual int error() const { return 0; }
  virtual bool unchanged() const { return false; }
};

// The bytes text mode writes for text.
std::string dos_text_mode(std::string_view text);

// How opening a destination ended.
enum class OpenOutcome {
  opened,
  not_opened,  // a file that cannot be created: a directory, a device other than the
               // printer, no such drive or directory, no right to write (errno set)
  aborted,     // the printer could not be reached and the answer was Abort
};

// Opens dospath for writing in text mode. *outcome (when given) says how it went; the result
// is null unless it is opened.
std::unique_ptr<TextOutput> open_text_output(const std::string& dospath,
                                             OpenOutcome* outcome = nullptr);

// As open_text_output for a file (no device) whose host path the caller has found already, as
// the DOS path dospath (which names it in the critical errors) would give it.
std::unique_ptr<TextOutput> open_text_file(const std::string& host, const std::string& dospath,
                                           OpenOutcome* outcome = nullptr);

}  // namespace mv
