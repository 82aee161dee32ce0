/*
 * Reads a database's block size from its index file and starts the shared buffer pool, or restarts
 * it with larger buffers, so that blocks of that size fit.
 */
#include "tools/pool_size.h"

#include <algorithm>
#include <string>

#include "db/isam/internal.h"

namespace mvdb {

bool fit_pool(int blocksize) {
  const int want = std::max(blocksize, 512);
  if (cbtbufsize() >= want) return true;
  if (cbtbufsize() != 0) {
    // A restart would take the buffers away from databases still in use.
    if (isam::open_databases()) return false;
    isamexit();
  }
  return isaminit(5, want) == 1;
}

int recorded_block_size(const char* name) {
  std::string data, datahost, index, indexhost;
  if (!isam::database_paths(name, &data, &datahost, &index, &indexhost)) return 512;
  const int bs = cbtblocksize(indexhost);
  return bs > 0 ? bs : 512;
}

}  // namespace mvdb
