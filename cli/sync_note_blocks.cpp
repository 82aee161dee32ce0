/*
 * Finds, cuts out and puts back runs of lines in a note. find_block gives a position for
 * replace_block to edit at; without_blocks pairs the two to leave the own text, while with_blocks
 * looks the positions up in the old note and appends the blocks in that order.
 */
#include "cli/sync_note_blocks.h"

#include <algorithm>

#include "cli/sync_state.h"

namespace mv::cli {

namespace {

void drop_trailing_empty(Lines* lines) {
  while (!lines->empty() && lines->back().empty()) lines->pop_back();
}

}  // namespace

std::uint64_t lines_hash(const Lines& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  return content_hash(joined);
}

int find_block(const Lines& lines, const Lines& block) {
  // The size test also keeps the unsigned start value of the loop from wrapping.
  if (block.empty() || block.size() > lines.size()) return -1;
  // With 5 lines and a block of 2, s is tested from 3 down to 0, so the last occurrence wins.
  for (std::size_t s = lines.size() - block.size() + 1; s-- > 0;) {
    std::size_t k = 0;
    while (k < block.size() && lines[s + k] == block[k]) ++k;
    if (k == block.size()) return static_cast<int>(s);
  }
  return -1;
}

void replace_block(Lines* lines, int pos, int n, const Lines& block) {
  const auto at = lines->begin() + pos;
  lines->erase(at, at + n);
  if (!block.empty()) {
    // The erase made the old iterators invalid, so the position is counted from begin() again.
    lines->insert(lines->begin() + pos, block.begin(), block.end());
  } else if (pos > 0 && (*lines)[static_cast<std::size_t>(pos) - 1].empty()) {
    lines->erase(lines->begin() + pos - 1);
  } else if (pos == 0 && !lines->empty() && lines->front().empty()) {
    lines->erase(lines->begin());
  }
  drop_trailing_empty(lines);
}

Lines without_blocks(Lines lines, const std::vector<const Lines*>& blocks) {
  for (const Lines* b : blocks) {
    const int pos = find_block(lines, *b);
    if (pos >= 0) replace_block(&lines, pos, static_cast<int>(b->size()), {});
  }
  return lines;
}

Lines with_blocks(Lines new_own, const Lines& from, const std::vector<const Lines*>& blocks) {
  drop_trailing_empty(&new_own);
  // In the order they stand in the old note.
  std::vector<std::pair<int, const Lines*>> standing;
  for (const Lines* b : blocks) {
    const int pos = find_block(from, *b);
    if (pos >= 0) standing.emplace_back(pos, b);
  }
  std::sort(standing.begin(), standing.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [pos, b] : standing) {
    // A block that opens the note gets no empty line above it.
    if (!new_own.empty()) new_own.push_back("");
    new_own.insert(new_own.end(), b->begin(), b->end());
  }
  return new_own;
}

}  // namespace mv::cli
