// The index file, byte for byte. Every integer is little-endian and is read and written field
// by field (format_codec.h); no structure is ever written whole.
//
// The file is an array of blocks of one size, the block size (37..buffer size, recorded at
// offset 0). Block n occupies bytes n*size .. (n+1)*size-1 (32-bit product). Block 0 is the
// header; block number 0 inside any link means "no block". The file is always blocks 0 to the
// highest allocated block long; it never shrinks.
//
// HEADER BLOCK (block 0; bytes 26.. are zero)
//   OFFSET SIZE DESCRIPTION
//      0     2  block size in bytes (signed)
//      2     4  root block of the tree; 0 when the tree is empty
//      6     4  highest block number allocated so far (0 in a new file)
//     10     4  first leaf (leftmost leaf); 0 when the tree is empty
//     14     4  last leaf (rightmost leaf); 0 when the tree is empty
//     18     4  head of the free block list; 0 when no block is free
//     22     2  height in levels: 0 empty, 1 when the root is a leaf
//     24     2  check word: XOR of the twelve 16-bit words at offsets 0, 2, ..., 22
//   There is no magic number; the check word is the only integrity test.
//
// NODE HEADER (every block of the tree)
//   OFFSET SIZE DESCRIPTION
//      0     4  leaf: -1. Inner node: the leftmost child block (never 0)
//      4     4  left link: the node to the left on the same level, 0 at the left end
//      8     4  right link: the node to the right on the same level, 0 at the right end
//     12     2  number of slots. Inner node: -1 no child at all, 0 only the leftmost child
//     14     2  key area start: offset of the lowest key byte; the block size when no key bytes
//     16        the slots, one after the other
//
// LEAF SLOT (8 bytes)                    INNER SLOT (12 bytes)
//   OFFSET SIZE DESCRIPTION                OFFSET SIZE DESCRIPTION
//      0     2  key offset in the block       0     2  key offset in the block
//      2     2  key length                    2     2  key length
//      4     4  data value (signed)           4     4  data value of the separator
//                                             8     4  child block
//
// KEY AREA. The key bytes fill the end of the block in slot order: slot 0's key starts at the
// key area start, each following key starts where the previous one ends, the last ends at the
// last byte of the block. A slot whose key compared equal to a neighbour's when it was placed
// shares that neighbour's bytes: same offset and same length, no bytes of its own. An empty key
// has the offset where the next key starts (or the block size) and shares nothing. Bytes between
// the end of the slots and the key area start are free and zero.
//
// Entries are ordered by key (the handle's comparator) and then by data value (signed). In an
// inner node with leftmost child c and slots s0..sn-1, entries under c are below s0, entries
// under si's child are at or above si and below si+1. A separator is a copy of the first entry
// of its subtree when it was made; deletions may leave it below, never above, that subtree.
// All leaves are at one depth; every level is a chain through the left and right links.
//
// FREE BLOCK
//   OFFSET SIZE DESCRIPTION
//      0     4  0 (a node never has 0 here: this marks a freed block)
//      4     4  next free block; 0 at the end of the list
//      8        whatever the block held before
#pragma once

#include <cstdint>

namespace cbtformat {

constexpr int kHeaderBytes = 26;
constexpr int kHdrBlockSize = 0;
constexpr int kHdrRoot = 2;
constexpr int kHdrHighest = 6;
constexpr int kHdrFirstLeaf = 10;
constexpr int kHdrLastLeaf = 14;
constexpr int kHdrFreeHead = 18;
constexpr int kHdrHeight = 22;
constexpr int kHdrCheck = 24;

constexpr int kNodeLeftmost = 0;
constexpr int kNodeLeft = 4;
constexpr int kNodeRight = 8;
constexpr int kNodeCount = 12;
constexpr int kNodeKeyStart = 14;
constexpr int kNodeHeaderBytes = 16;

constexpr int kSlotKeyOffset = 0;
constexpr int kSlotKeyLength = 2;
constexpr int kSlotData = 4;
constexpr int kSlotChild = 8;
constexpr int kLeafSlotBytes = 8;
constexpr int kInnerSlotBytes = 12;

constexpr std::int32_t kLeafMark = -1;  // bytes 0..3 of a leaf

constexpr int kFreeMark = 0;  // bytes 0..3 of a freed block
constexpr int kFreeNext = 4;

constexpr int kMinBlockSize = 37;
constexpr int kDefaultBlockSize = 512;
// A key is at most buffer size - 28 and block size - 28 bytes long: an inner node can always
// hold one slot with its key.
constexpr int kKeyReserve = 28;

}  // namespace cbtformat
