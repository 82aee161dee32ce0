// Insertion entry points shared with the replacement.
#pragma once

#include <cstdint>

#include "db/cbt/node.h"

namespace cbtins {

// Inserts the item into node blk (parent pb, 0 for none, and blk's index x in it): 1 placed,
// 2 blk was split, 4 / 5 entries moved to a neighbour under pb, -1 failure.
int insert_into_node(cbthandle* h, const cbtnode::Entry& item, bool dups, std::int32_t blk,
                     std::int32_t pb, int x);
// The whole insertion of cbtinsert after the argument checks: 1 or -1.
int insert_entry(cbthandle* h, const cbtnode::Entry& item, bool dups);

}  // namespace cbtins
