// The layer's global state, kept in one place: the lists of pools, block files, open-file
// records and handles, the layer's pool and its sizes. cbterrno and poolerrno live beside them.
#pragma once

#include <memory>

#include "db/cbt/index_file.h"
#include "db/cbt/pool.h"

namespace cbtstate {

struct State {
  std::unique_ptr<cbtpool::Pool> pools;
  std::unique_ptr<cbtpool::BlockFile> blockfiles;
  std::unique_ptr<cbtfile> files;
  std::unique_ptr<cbthandle> handles;
  cbtpool::Pool* pool = nullptr;  // the layer's pool; null while not initialised
  int bufsize = 0;
  int nbufs = 0;
  int next_file_id = 1;
};

inline State& state() {
  static State s;
  return s;
}

}  // namespace cbtstate
