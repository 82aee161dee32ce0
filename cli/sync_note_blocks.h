// A day's note as the sync sees it: lines (note_lines() of calendar_items.h: trailing blanks
// gone, no trailing empty line) made of the user's own text and of the blocks foreign items
// gave it, each block below an empty line as the import step (note_merge.h) puts it.
//
// A block "stands" in a note while its lines are there one after another exactly as they
// were given; a block the user edited no longer stands and is the user's text from then on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/note_merge.h"

namespace mv::cli {

using Lines = std::vector<std::string>;

// The line that stands between a note's own text and the text of the other side when both
// changed.
inline constexpr const char* kChangedElsewhere = "-- changed elsewhere --";

// The hash of lines (sync_state.h's content_hash of them joined by line feeds).
std::uint64_t lines_hash(const Lines& lines);

// Where block stands in lines: the first line of its last occurrence, or -1.
int find_block(const Lines& lines, const Lines& block);

// Replaces the n lines at pos by block. An empty block removes them with the empty line that
// parted them from the text before (or, at the top, after); trailing empty lines go.
void replace_block(Lines* lines, int pos, int n, const Lines& block);

// The lines without the blocks that stand in them (each found once, as replace_block removes
// it): the note's own text.
Lines without_blocks(Lines lines, const std::vector<const Lines*>& blocks);

// lines, then each block that stands in from, below an empty line each: the own text new_own
// with the foreign blocks of the old note kept.
Lines with_blocks(Lines new_own, const Lines& from, const std::vector<const Lines*>& blocks);

}  // namespace mv::cli
