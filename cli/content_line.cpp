#include "cli/content_line.h"

namespace mv::cli {

void append_folded(std::string_view line, std::string* out) {
  std::size_t start = 0, limit = kFoldOctets;
  while (line.size() - start > limit) {
    std::size_t cut = start + limit;
    // Back to the first octet of the character the cut would split.
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    if (cut == start) cut = start + limit;  // no character start at all: not UTF-8, cut anyway
    out->append(line, start, cut - start);
    out->append("\r\n ");
    start = cut;
    limit = kFoldOctets - 1;  // the continuation's leading blank counts
  }
  out->append(line, start, std::string_view::npos);
  out->append("\r\n");
}

}  // namespace mv::cli
