// The keys of a copy, gathered in any order and handed back in the order of the index file's
// tree (isam::keycmp, then the data value), for cbtbuildsorted. Up to a memory limit they stay
// in memory and are sorted there; past it each full set is sorted as a run and appended to a
// run file, and the runs are merged at the end. The run file is made through mv::file_system()
// beside the destination and removed when the gatherer dies, on every path.
//
// Run file format: runs one after the other, each a sequence of entries in order; an entry is
// its key length (4 bytes), its data value (4 bytes, two's complement), both little-endian,
// then the key's bytes. Where each run begins and ends is kept in memory only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/cbt/cbt.h"
#include "platform/file.h"

namespace isam {

// The memory the keys of one copy may take before they go to runs (16 MB unless changed; a
// test makes it small). Values are kept between 1 byte and 1 GB.
std::size_t copy_sort_memory();
void set_copy_sort_memory(std::size_t bytes);

class KeyRuns : public cbtentrysource {
 public:
  // path: the run file, made only when a run must be written. maxkey: the longest key added.
  KeyRuns(std::string path, std::size_t limit, int maxkey);
  ~KeyRuns() override;
  KeyRuns(const KeyRuns&) = delete;
  KeyRuns& operator=(const KeyRuns&) = delete;

  // Adds a key (its first byte names its index): 1, or -1 with isamerrno (7 the run file cannot
  // be made or written, 5 memory).
  int add(const unsigned char* key, int len, std::int32_t data);
  // Ends the adding: sorts what is in memory and, when runs were written, starts the merge.
  // 1, or -1 with isamerrno (7, 5).
  int finish();
  // The entries in order (after finish); -1 when the run file cannot be read (failed()).
  int next(const unsigned char** key, int* len, std::int32_t* data) override;
  bool failed() const { return failed_; }
  // The number of runs written to the file (0 when all stayed in memory).
  std::size_t runs() const { return runs_.size(); }

 private:
  struct Rec {
    std::uint64_t prefix;  // folded key bytes after those all keys of its index share
    std::uint32_t off;     // in keys_
    std::uint32_t len;
    std::int32_t data;
    unsigned char group;  // the key's first byte (its index)
  };
  struct Run {
    std::uint64_t begin, end;
  };
  struct Reader;

  void sort_memory();
  int write_run();
  int start_merge();
  bool heap_less(std::size_t a, std::size_t b) const;

  std::string path_;
  std::size_t limit_;
  int maxkey_;
  std::vector<unsigned char> keys_;
  std::vector<Rec> recs_;
  // Per first byte: whether a key came, the offset of the first, and the folded bytes all
  // keys share (so far).
  std::vector<std::uint32_t> first_, common_;
  std::vector<bool> seen_;
  std::unique_ptr<mv::File> file_;
  bool made_ = false, failed_ = false;
  std::uint64_t file_end_ = 0;
  std::vector<Run> runs_;
  std::size_t at_ = 0;  // the next record in memory when no runs were written
  std::vector<Reader> readers_;
  std::vector<std::size_t> heap_;  // readers standing on an entry, smallest first (a heap)
  bool handed_ = false;            // the heap's top entry was handed out
};

}  // namespace isam
