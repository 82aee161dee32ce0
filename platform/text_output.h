// Text written as DOS writes a file opened for writing in text mode ("w"): every line feed
// goes out as carriage return + line feed (a carriage return already in the text stays, so
// "\r\n" goes out as "\r\r\n"); nothing else is changed.
//
// A destination is a DOS path: a file (created, or truncated when it exists; through the file
// layer, platform/file.h) or the printer device PRN / LPT1 (platform/printer.h). A failed write
// is a critical error (platform/critical_error.h): Retry repeats it, Abort makes the write
// report failure, with everything written before it kept.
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

// As open_text_output for a file whose host path the caller has found already (dospath names
// it in the critical errors). An existing file keeps its bytes until the close, which cuts off
// what the writes did not cover: a file emptied when it is opened and written again is put to
// the disk at its close by some file systems (ext4), at the cost of a disk write per file.
std::unique_ptr<TextOutput> open_text_file(const std::string& host, const std::string& dospath,
                                           OpenOutcome* outcome = nullptr);

}  // namespace mv
