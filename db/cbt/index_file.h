// The index file layer: the open-file record shared by all handles on one file, the handle,
// the header image and its check word, block allocation and freeing, and the pinned-block
// guard the tree code works with.
//
// The header image is read when the first handle opens the file and lives in the record until
// the last handle closes; shape changes (root, first and last leaf, highest block, free list,
// height) are made in the image and reach block 0 at creation, cbtflush and cbtclose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/cbt/cbt.h"
#include "db/cbt/pool.h"

struct cbtheader {
  int blocksize = 0;
  std::int32_t root = 0;
  std::int32_t highest = 0;
  std::int32_t firstleaf = 0;
  std::int32_t lastleaf = 0;
  std::int32_t freehead = 0;
  int height = 0;
  bool operator==(const cbtheader&) const = default;
};

struct cbtfile {
  std::unique_ptr<cbtfile> next;
  cbtheader header;
  cbtheader ondisk;  // the header block as last read or written: a flush writes it only when it differs
  int usecount = 0;
  cbtpool::BlockFile* blockfile = nullptr;
  std::string path;
};

struct cbthandle {
  std::unique_ptr<cbthandle> next;
  cbtfile* file = nullptr;
  cbtcmpfn cmp = nullptr;
  int status = CBT_BEFORE_FIRST;
  std::int32_t block = -1;
  int slot = -1;
  int markstatus = -1;
  std::int32_t markblock = -1;
  int markslot = -1;
  // The entry at (block, slot) as last read from its leaf: its data value, key length and
  // first key byte. Valid while the pool's change count is still `changes`: no block has
  // changed since, so the leaf still holds that entry there.
  struct Seen {
    bool valid = false;
    std::uint64_t changes = 0;
    std::int32_t block = -1;
    int slot = -1;
    std::int32_t data = 0;
    int keylen = 0;
    unsigned char first = 0;
  } seen;
};

namespace cbtfilelayer {

// Little-endian field access.
inline std::int32_t get32(const unsigned char* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
inline int get16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
inline void put32(unsigned char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}
inline void put16(unsigned char* p, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}

// The 26 header bytes of an image (check word computed); decoding compares the check word.
void encode_header(const cbtheader& h, unsigned char out[cbtformat::kHeaderBytes]);
bool decode_header(const unsigned char in[cbtformat::kHeaderBytes], cbtheader* h);
int check_word(const unsigned char in[cbtformat::kHeaderBytes]);

// Checks the handle (15) and its file (14); false with cbterrno set when either is unknown.
bool check_handle(const cbthandle* h);

// A block pinned in the pool for the length of a scope. get() fetches it (6 on failure);
// modified() marks it changed, so that it is released as modified.
class Pin {
 public:
  Pin() = default;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;
  ~Pin() { release(); }
  // Fetches a node or a freed block; a node whose header or slots cannot be right (a damaged
  // file) is refused with 20 rather than walked.
  bool get(cbtfile* f, std::int32_t block);
  // Fetches the block as it is, unchecked (the verifier).
  bool get_raw(cbtfile* f, std::int32_t block);
  // Takes over a block already pinned (a new or allocated block).
  void adopt(cbtfile* f, std::int32_t block, unsigned char* data, bool modified);
  void release();
  void modified() { dirty_ = true; }
  unsigned char* data() const { return data_; }
  std::int32_t block() const { return block_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  cbtfile* file_ = nullptr;
  unsigned char* data_ = nullptr;
  std::int32_t block_ = 0;
  bool dirty_ = false;
  bool held_ = false;  // buf_ is the pinned buffer (a fetch, not an adopted block)
  cbtpool::BufferRef buf_{};
};

// Allocates a block (the free list head, else a new zero block appended to the file and
// written at once) and leaves it pinned in pin; false with cbterrno 6, 7 or 8.
bool allocate_block(cbtfile* f, Pin* pin);
// Unlinks the node in pin from the chain of its level (correcting the header's first and last
// leaf), marks it free and pushes it on the free list. False with cbterrno 6 when a neighbour
// cannot be fetched.
bool free_block(cbtfile* f, Pin* pin);

// Writes the header image to block 0 at once (6, 8).
int write_header(cbtfile* f);

// Puts every handle on f before its first entry, with no mark and no remembered entry: for a
// change of the file that no cursor can follow (a tree built anew, changes thrown away).
void reset_handles(cbtfile* f);

}  // namespace cbtfilelayer
