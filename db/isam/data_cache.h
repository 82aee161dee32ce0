// The data file's cache: a file of the platform's file layer that keeps pages of the file it
// wraps and holds back the writes made to it until write_back (or until it must).
//
// Reads give the bytes of the file as written through the cache, pending writes included. A
// read of at most one page that misses the pages is one read of the one or two pages it covers;
// a longer read is one read of the file, with the pending bytes laid over it.
//
// Writes of at most one page, starting within the file or at its end, go into the pages and
// into a list of pending writes, in the order they were made; a write that touches or overlaps
// the last one pending, or lies beside it within the pages held, joins it. write_back puts the
// list down in that order, one call per entry, so the file on the disk passes only through
// states it would have passed through had every write gone down at once (one joined write
// being one of those steps). The list also goes down, before anything else is done, when a page
// holding pending bytes must make room, when the pending bytes outgrow the cache, before a
// longer write (which then goes to the file at once), before a write that would leave a gap,
// and before a cut below the file's length on the disk. A cut at or past that length cuts the
// pending writes alone.
//
// A failed write_back keeps every write it did not put down: a later one writes them again.
// A failing write that made the file longer (a full disk writes part of it) is cut off the
// file again first, so the file ends where it ended before that write.
//
// read_passing reads as read_at does, but a read of at most one page that misses the pages
// while every page is taken, away from the page last read from the disk (so not a run through
// the file) as the passing read that missed before it was, reads only the bytes asked and
// keeps no page: a random read costs the bytes of one record, not a page pushed out.
//
// A second read in a row next to where the last read from the disk ended (a run through the
// file: a scan, a walk in file order) reads 64 KB ahead in one read, and the run's following reads
// take their bytes from there while no held page has them; every write, cut and write-back drops
// it.
//
// Destroying the cache drops what is pending: its owner writes it back before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file.h"

namespace isam {

class DataCache : public mv::File {
 public:
  // Puts every pending write down, in order. 0, or -1 when a write failed (errno set), with
  // that write and the ones after it still pending.
  virtual int write_back() = 0;
  // The number of pending writes.
  virtual std::size_t pending() const = 0;
  // Writes are numbered from 1 as they are made (each write_at and truncate): the number of the
  // last one made, and the number of the oldest that is still pending, or the largest value
  // when none is.
  virtual std::uint64_t writes_made() const = 0;
  virtual std::uint64_t oldest_pending() const = 0;
  // Reads like read_at; a random read that misses keeps no page (above).
  virtual long read_passing(std::uint64_t off, void* buf, std::size_t n) = 0;
  // The size of a page in bytes.
  virtual std::size_t page_size() const = 0;
};

// A cache of up to pages pages of pagesize bytes over file (null when file is null).
std::unique_ptr<DataCache> cached_file(std::unique_ptr<mv::File> file, int pagesize, int pages);

}  // namespace isam
