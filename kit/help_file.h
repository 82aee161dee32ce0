// The help file that the kit's help window reads (help.h), and the writer that builds one.
//
// Format (all integers little-endian):
//
//   1. A text line whose first two characters are "*I" (either case); the rest of the line is
//      ignored; it ends with a line feed.
//   2. The index, directly after that line: records of 36 bytes
//        OFFSET SIZE CONTENT
//             0    2 category number
//             2   30 category name, zero-terminated (at most 29 characters)
//            32    4 file offset of the category's first text line
//      It ends with a record whose offset is FFFFFFFFh, or at the end of the file.
//   3. The category texts: lines of at most 79 characters, each ended by CR LF. A line that
//      begins with "*P" (either case) ends a page; one that begins with "*E" (either case), or
//      the end of the file, ends the category. Inside a line a '^' starts and the next '^'
//      ends a cross-reference (the name of another category); "^^" is one literal '^'.
//
// The reader never trusts the file: a missing "*I" line means no category is found, a short
// record ends the index, a line without its end is a line up to the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace mv::kit {

inline constexpr std::size_t kHelpRecordSize = 36;
inline constexpr std::size_t kHelpNameSize = 30;  // with the terminating zero
inline constexpr std::uint32_t kHelpIndexEnd = 0xFFFFFFFFu;
inline constexpr std::size_t kHelpLineMax = 79;

// One piece of a text line: plain text, or a cross-reference (shown without its marks).
struct HelpSpan {
  std::string text;
  int col = 0;  // shown characters before it on the line
  bool xref = false;
};
// A line split at its '^' marks. A reference still open at the end of the line ends there.
std::vector<HelpSpan> split_help_line(std::string_view line);
// The line as shown: the marks removed, "^^" as '^'.
std::string shown_help_line(std::string_view line);

// True for a line that ends a page ("*P") or a category ("*E"), either case.
bool help_page_end(std::string_view line);
bool help_category_end(std::string_view line);

// One page of a category as read.
struct HelpPage {
  int number = 0;                  // the page read (0 = first); lower than asked when the
                                   // category has fewer pages
  std::vector<std::string> lines;  // the text lines, without line ends
  bool more = false;               // a "*P" line ended it: a later page follows
};

class HelpFile {
 public:
  // The file at host path, or nullptr when it cannot be opened.
  static std::unique_ptr<HelpFile> open(const std::string& path);
  explicit HelpFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  // The text offset of the category with this number, or with this name (exact comparison of
  // the zero-terminated names); nothing when the file has no such category or no "*I" line.
  std::optional<std::uint32_t> find(int number);
  std::optional<std::uint32_t> find(std::string_view name);

  // Page `page` of the category whose text starts at offset start: the page is found by
  // skipping that many "*P" lines, stopping at the category's end (so a page past the last
  // gives the last one, with its number).
  HelpPage page(std::uint32_t start, int page);

  struct Entry {
    int number;
    std::string name;
    std::uint32_t offset;
  };
  // The index records in file order (read once), empty without a "*I" line.
  const std::vector<Entry>& entries();

 private:
  // The line at *off (line end removed); advances *off past it. False at the end of the file.
  bool read_line(std::uint64_t* off, std::string* line);

  std::unique_ptr<File> file_;
  bool index_read_ = false;
  std::vector<Entry> index_;
};

// The writer. A category with its pages, each page a list of text lines.
struct HelpTopic {
  int number = 0;
  std::string name;
  std::vector<std::vector<std::string>> pages;
};
// The bytes of a help file holding the topics in this order: the "*I" line, one record per
// topic and the end record, then each topic's pages separated by "*P" lines and ended by
// "*E". The caller has checked names and lines (the builder does).
std::string help_file_image(const std::vector<HelpTopic>& topics);

}  // namespace mv::kit
