/*
 * Turns an imported item into wrapped note lines and adds them to a day's note. item_block builds
 * the block; merge_block splits the note into lines, looks for the block among them and appends it
 * if it is not there. note_text then packs the lines back into the fixed-column text.
 */
#include "cli/note_merge.h"

#include "cli/calendar_items.h"

namespace mv::cli {

namespace {

// Wraps one line into note lines of at most 74 columns, control characters made blanks.
void wrap_into(const std::string& line, std::vector<std::string>* out) {
  std::string s = line;
  for (char& c : s) {
    // Unsigned, so that code page 437 bytes from 0x80 up do not count as control characters where
    // char is signed.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  s = trimmed(s);
  if (s.empty()) {
    out->push_back("");
    return;
  }
  // Cuts at fixed columns, not between words: 150 characters give pieces of 74, 74 and 2.
  for (std::size_t i = 0; i < s.size(); i += kNoteColumns)
    out->push_back(trimmed(s.substr(i, kNoteColumns)));
}

std::string trim_left(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace

std::vector<std::string> item_block(const std::string& heading, const std::string& description) {
  std::vector<std::string> desc;
  std::size_t i = 0;
  // With <=, a description ending in a line feed yields one more empty line, which the loop below
  // drops.
  while (i <= description.size() && !description.empty()) {
    std::size_t nl = description.find('\n', i);
    if (nl == std::string::npos) nl = description.size();
    std::string line = description.substr(i, nl - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    wrap_into(line, &desc);
    i = nl + 1;
  }
  while (!desc.empty() && desc.back().empty()) desc.pop_back();
  std::vector<std::string> block;
  std::string first_desc;
  for (const std::string& l : desc)
    if (!trim_left(l).empty()) {
      first_desc = trim_left(l);
      break;
    }
  const std::string head = trim_left(trimmed(heading));
  if (!head.empty() && head != first_desc) wrap_into(head, &block);
  block.insert(block.end(), desc.begin(), desc.end());
  return block;
}

Merge merge_block(std::string* note, const std::vector<std::string>& block) {
  if (block.empty()) return Merge::present;
  std::vector<std::string> lines = note_lines(*note);
  // Already there, line for line? Leading blanks are not compared: a client may drop them at
  // a fold.
  for (std::size_t s = 0; s + block.size() <= lines.size(); ++s) {
    std::size_t k = 0;
    while (k < block.size() && trim_left(lines[s + k]) == trim_left(block[k])) ++k;
    if (k == block.size()) return Merge::present;
  }
  if (!lines.empty()) lines.push_back("");
  lines.insert(lines.end(), block.begin(), block.end());
  // The separating empty line counts: a note of 150 lines takes a block of 8 but not of 9. Only
  // the copy has grown so far, so *note is still unchanged.
  if (lines.size() > static_cast<std::size_t>(kNoteMaxLines)) return Merge::too_long;
  *note = note_text(lines);
  return Merge::added;
}

std::string note_text(const std::vector<std::string>& lines) {
  std::string text;
  text.reserve(lines.size() * kNoteColumns);
  // Nothing marks a line's end: line k starts at byte 74 * k, which holds only while no line is
  // longer than 74.
  for (const std::string& l : lines) {
    text += l;
    if (l.size() < static_cast<std::size_t>(kNoteColumns))
      text.append(static_cast<std::size_t>(kNoteColumns) - l.size(), ' ');
  }
  return text;
}

}  // namespace mv::cli
