// The record manager's pool sized for a database's block size, so that the tool reads and
// makes databases of any block size (the calendar's own pool holds 512-byte blocks only).
#pragma once

namespace mvdb {

// Makes the pool hold blocks of blocksize bytes: when the record manager is not initialised,
// or its buffers are smaller and no database is open, it is started with 5 buffers of
// max(512, blocksize) bytes. False when the pool cannot be made or databases are open.
bool fit_pool(int blocksize);

// The block size recorded in the index file of the database NAME; 512 when it cannot be read.
int recorded_block_size(const char* name);

}  // namespace mvdb
