/*
 * Reads help files by offset and builds their bytes. find() searches the index for a text offset,
 * and page() walks the lines from there with read_line(); no read position is kept between calls.
 * The index is loaded once, on first use, while the text is read again for each page.
 * help_file_image() writes the same record layout that entries() reads, so the two must change
 * together.
 */
#include "kit/help_file.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mv::kit {

namespace {

// The marker is passed in upper case. Only two characters are compared, so a text line such as
// "*Please" also counts as a page end.
bool starts_with_marker(std::string_view line, char marker) {
  return line.size() >= 2 && line[0] == '*' &&
         std::toupper(static_cast<unsigned char>(line[1])) == marker;
}

// The casts come before the shifts because a high byte of 0x80 or more, shifted by 24 as an int,
// would not fit.
std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put16(std::string& out, std::size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<HelpSpan> split_help_line(std::string_view line) {
  std::vector<HelpSpan> spans;
  HelpSpan cur;
  int col = 0;
  // Ends the current piece and starts the next at the present column. Empty pieces are dropped, so
  // a mark at the start of a line adds nothing.
  auto flush = [&](bool next_is_xref) {
    if (!cur.text.empty()) spans.push_back(cur);
    cur = HelpSpan{};
    cur.col = col;
    cur.xref = next_is_xref;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // The double mark is tested first. In "^^^Keys^" the first two give a literal '^' in column 0
    // and the third opens the reference, in column 1.
    if (c == '^' && i + 1 < line.size() && line[i + 1] == '^') {
      cur.text.push_back('^');
      ++col;
      ++i;
    } else if (c == '^') {
      flush(!cur.xref);
    } else {
      cur.text.push_back(c);
      ++col;
    }
  }
  flush(false);
  return spans;
}

std::string shown_help_line(std::string_view line) {
  std::string s;
  for (const HelpSpan& sp : split_help_line(line)) s += sp.text;
  return s;
}

bool help_page_end(std::string_view line) { return starts_with_marker(line, 'P'); }
bool help_category_end(std::string_view line) { return starts_with_marker(line, 'E'); }

std::unique_ptr<HelpFile> HelpFile::open(const std::string& path) {
  std::unique_ptr<File> f = file_system().open(path, OpenMode::read_only);
  if (!f) return nullptr;
  return std::make_unique<HelpFile>(std::move(f));
}

// Gathers a line of any length in pieces of 128 bytes. Bytes read beyond the line feed are not
// kept: *off ends just after it and the next call reads them again. A failed read counts as the
// end of the file.
bool HelpFile::read_line(std::uint64_t* off, std::string* line) {
  line->clear();
  std::array<char, 128> buf;
  bool any = false;
  for (;;) {
    long n = file_->read_at(*off, buf.data(), buf.size());
    if (n <= 0) break;
    any = true;
    const char* begin = buf.data();
    const char* end = begin + n;
    const char* lf = std::find(begin, end, '\n');
    line->append(begin, lf);
    if (lf != end) {
      *off += static_cast<std::uint64_t>(lf - begin) + 1;
      break;
    }
    *off += static_cast<std::uint64_t>(n);
  }
  // Done after the loop because the CR and its LF can fall into different pieces.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return any;
}

const std::vector<HelpFile::Entry>& HelpFile::entries() {
  if (index_read_) return index_;
  // Set before parsing, so a file without an index is not parsed again on each search.
  index_read_ = true;
  std::uint64_t off = 0;
  std::string first;
  if (!read_line(&off, &first) || first.size() < 2 ||
      std::toupper(static_cast<unsigned char>(first[0])) != '*' ||
      std::toupper(static_cast<unsigned char>(first[1])) != 'I')
    return index_;
  for (;;) {
    std::array<unsigned char, kHelpRecordSize> rec;
    long n = file_->read_at(off, rec.data(), rec.size());
    if (n != static_cast<long>(rec.size())) break;
    off += rec.size();
    Entry r;
    r.number = rec[0] | rec[1] << 8;
    r.offset = get32(rec.data() + 32);
    if (r.offset == kHelpIndexEnd) break;
    const char* name = reinterpret_cast<const char*>(rec.data() + 2);
    // A name without a terminating zero takes the whole 30 bytes and does not run into the offset.
    r.name.assign(name, std::find(name, name + kHelpNameSize, '\0'));
    index_.push_back(std::move(r));
  }
  return index_;
}

std::optional<std::uint32_t> HelpFile::find(int number) {
  // With duplicate numbers the first record wins; the search by name does the same.
  for (const Entry& r : entries())
    if (r.number == number) return r.offset;
  return std::nullopt;
}

std::optional<std::uint32_t> HelpFile::find(std::string_view name) {
  for (const Entry& r : entries())
    if (r.name == name) return r.offset;
  return std::nullopt;
}

HelpPage HelpFile::page(std::uint32_t start, int page) {
  HelpPage p;
  std::string line;
  // Skip `page` pages, stopping at the category's end.
  std::uint64_t page_start = start;
  while (p.number < page) {
    std::uint64_t off = page_start;
    bool next = false;
    while (read_line(&off, &line)) {
      if (help_category_end(line)) break;
      if (help_page_end(line)) {
        next = true;
        break;
      }
    }
    // page_start has not moved, so the last page found is the one read below. Asking for page 7 of
    // a three-page category stops with number 2.
    if (!next) break;
    ++p.number;
    page_start = off;
  }
  std::uint64_t off = page_start;
  while (read_line(&off, &line)) {
    if (help_category_end(line)) break;
    if (help_page_end(line)) {
      p.more = true;
      break;
    }
    p.lines.push_back(line);
  }
  return p;
}

std::string help_file_image(const std::vector<HelpTopic>& topics) {
  const std::string first = "*I Morvanda help\r\n";
  std::string index((topics.size() + 1) * kHelpRecordSize, '\0');
  std::string texts;
  // Text offsets count from the start of the file: with one topic, 18 bytes of first line and two
  // records of 36 put the first text at 90.
  std::size_t base = first.size() + index.size();
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const HelpTopic& t = topics[i];
    const std::size_t at = i * kHelpRecordSize;
    put16(index, at, static_cast<unsigned>(t.number));
    // Longer names are cut to 29 characters; the zero already in the record ends them.
    std::size_t n = std::min(t.name.size(), kHelpNameSize - 1);
    index.replace(at + 2, n, t.name.substr(0, n));
    put32(index, at + 32, static_cast<std::uint32_t>(base + texts.size()));
    for (std::size_t p = 0; p < t.pages.size(); ++p) {
      if (p > 0) texts += "*P\r\n";
      for (const std::string& line : t.pages[p]) texts += line + "\r\n";
    }
    texts += "*E\r\n";
  }
  put32(index, topics.size() * kHelpRecordSize + 32, kHelpIndexEnd);
  return first + index + texts;
}

}  // namespace mv::kit
