// The data file (NAME.DB) and the record manager's entries in the index file (NAME.IDX), byte
// for byte. Every integer in the data file is little-endian and is read and written field by
// field (data_file.cpp); no structure is ever written whole. Numbers inside B-tree keys are
// stored most significant byte first, so that comparing bytes orders them.
//
// DATA FILE HEADER (offset 0)
//   OFFSET SIZE DESCRIPTION
//      0     2  length in bytes of the field-name block that follows (unsigned): the sum over
//               all names of name length + 1
//      2     2  number of fields (unsigned)
//      4     *  the field names in definition order, each followed by one NUL byte
//   The first block starts right behind the names, at 4 + name-block length (37 for the
//   calendar's "Date", "Time", "Short note", "Switch", "Note").
//
// BLOCK (from the first block position to the end of the file, an unbroken chain)
//   OFFSET SIZE DESCRIPTION
//      0     2  length word L (signed)
//      2   |L|  contents
//   L > 0   a record: its field values in field order, each followed by one NUL byte, then
//           possibly one or two spare bytes that belong to no field (a whole free block was
//           taken); readers ignore them.
//   L < 0   a free block of -L content bytes.
//   L = 0   never written; a reader takes it as the end of the chain.
//   The next block starts at position + |L| + 2. A block holds at most 32767 content bytes.
//
// RECORD POSITION: the offset of a record's length word, signed 32 bits; it is the data value
// of the record's index keys. Position 0 (the header) means "no record".
//
// INDEX FILE ENTRIES (one B-tree per database; the first key byte says what an entry is)
//   FIRST BYTE  ENTRY            REST OF THE KEY                          DATA VALUE
//   00h         directory entry  index name, NUL, each key field name     index number
//                                followed by NUL
//   01h..5Fh    record key of    each key field's value followed by NUL   record position
//               that index
//   FEh         free position    block position, 4 bytes, MSB first       content length
//   FFh         free size        content length, 2 bytes, MSB first       block position
//   The directory entry 00h "Physical Index" NUL (data 0) is written when the file is made.
//   Every handle on the index file compares keys with isam::keycmp (keys.cpp): ASCII upper-case
//   folding, except that two keys are compared as plain unsigned bytes when either begins
//   with FEh or FFh. This is one total order, so all handles on the file agree.
//
// CLEAN-CLOSE RECORD (NAME.CLN beside the pair; neither file's format knows of it). isamclose
// writes it after the last write of a session that began from a pair known sound and in which
// every write went down; the first write of the next session removes it. While it is there and
// names both files as they are, the pair is as that close left it, and an open need not read it
// whole. Before it is written, each file's modification time is set 2 seconds back, to a time
// no later write can give it, so that a write within the same tick of the clock is still seen.
//   OFFSET SIZE DESCRIPTION
//      0     8  "MVCLEAN1"
//      8    56  the data file's mark (below)
//     64    56  the index file's mark
//    120     8  FNV-1a 64-bit digest of bytes 0..119
// FILE MARK
//      0     8  size in bytes
//      8     8  device number
//     16     8  inode number
//     24     8  modification time, seconds since 1970
//     32     8  its nanoseconds
//     40     8  FNV-1a 64-bit digest of the first min(size, 4096) bytes
//     48     8  FNV-1a 64-bit digest of the last min(size, 4096) bytes
#pragma once

#include <cstdint>

namespace isamformat {

constexpr int kHdrNameBlockLength = 0;
constexpr int kHdrFieldCount = 2;
constexpr int kHdrNames = 4;
constexpr int kHeaderFixedBytes = 4;

constexpr int kBlockLengthWord = 0;
constexpr int kBlockContents = 2;
constexpr int kLengthWordBytes = 2;
constexpr int kMaxContent = 32767;

constexpr unsigned char kDirectoryByte = 0x00;
constexpr int kFirstIndexNumber = 1;
constexpr int kLastIndexNumber = 95;
constexpr unsigned char kFreePositionByte = 0xFE;
constexpr unsigned char kFreeSizeByte = 0xFF;
constexpr int kFreePositionKeyBytes = 5;  // FEh + 4 bytes
constexpr int kFreeSizeKeyBytes = 3;      // FFh + 2 bytes

constexpr const char* kPhysicalIndexName = "Physical Index";

constexpr char kCleanMagic[8] = {'M', 'V', 'C', 'L', 'E', 'A', 'N', '1'};
constexpr int kCleanMarkBytes = 56;
constexpr int kCleanRecordBytes = 8 + 2 * kCleanMarkBytes + 8;
constexpr int kCleanEndBytes = 4096;     // bytes of each end of a file in its digests
constexpr int kCleanSetBackSeconds = 2;  // the modification time set back before the record

}  // namespace isamformat
