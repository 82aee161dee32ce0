// The data file's read cache: a file of the platform's file layer that keeps pages of the file
// it wraps. Reads are served from the pages; a read of at most one page that misses them is one
// read of the one or two pages it covers; a longer read goes to the file as it is. Writes go to
// the file at once, unchanged in size and order, and then into the pages they cover (a failed
// write drops the pages it touched), so the bytes on the disk after every write are those
// without the cache.
#pragma once

#include <memory>

#include "platform/file.h"

namespace isam {

// A cache of up to pages pages of pagesize bytes over file.
std::unique_ptr<mv::File> cached_file(std::unique_ptr<mv::File> file, int pagesize, int pages);

}  // namespace isam
