// A file system for tests that wraps another one and can make transfers fail and record writes.
//
// Failing: every read_at and write_at through files it opened is counted from 1. With
// fail_at(n, for_good) the n-th transfer fails (returns -1, errno EIO) and, when for_good, so
// does every later one, until clear_faults().
//
// Full disk: with full_at(n, for_good) the writes alone are counted from 1, and the n-th write
// fails with ENOSPC: one that grows the file first writes half of its bytes, as a write that
// fills the disk does; one inside the file writes nothing. With for_good the disk stays full:
// every later write that grows a file fails the same way, while writes inside a file, whose
// space the disk holds already, succeed. Reads go on working. clear_faults() ends it.
//
// Recording: with record(true) every successful write_at is kept as (path, offset, bytes) in
// the order it happened, with the truncates and the files removed among them, so a test can
// rebuild what any prefix of the writes left on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace mv {

struct RecordedWrite {
  std::string path;
  std::uint64_t offset;
  std::vector<unsigned char> bytes;
  bool truncate = false;  // a truncate to offset, with no bytes
  bool removed = false;   // the file was removed (no bytes)
};

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base) : base_(base) {}

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int exchange(const std::string& a, const std::string& b) override;
  bool exists(const std::string& path) override;

  void fail_at(std::uint64_t n, bool for_good) {
    fail_at_ = n;
    for_good_ = for_good;
  }
  void full_at(std::uint64_t n, bool for_good) {
    full_at_ = n;
    full_for_good_ = for_good;
    writes_done_ = 0;
  }
  void clear_faults() {
    fail_at_ = 0;
    full_at_ = 0;
    failed_ = false;
  }
  std::uint64_t transfers() const { return transfers_; }
  void reset_count() { transfers_ = 0; }
  // Whether any transfer has failed since the last clear_faults().
  bool failed() const { return failed_; }

  void record(bool on) { recording_ = on; }
  const std::vector<RecordedWrite>& writes() const { return writes_; }
  void clear_writes() { writes_.clear(); }

  // Called by the files it opened: true when this transfer must fail.
  bool next_transfer_fails();
  // Called before each write (grows: it would make the file longer): true when the disk is
  // full for this one.
  bool next_write_full(bool grows);
  void note_write(const std::string& path, std::uint64_t off, const void* buf, std::size_t n);
  void note_truncate(const std::string& path, std::uint64_t n);

 private:
  FileSystem& base_;
  std::uint64_t transfers_ = 0;
  std::uint64_t fail_at_ = 0;
  bool for_good_ = false;
  bool failed_ = false;
  std::uint64_t full_at_ = 0;
  std::uint64_t writes_done_ = 0;
  bool full_for_good_ = false;
  bool recording_ = false;
  std::vector<RecordedWrite> writes_;
};

}  // namespace mv
