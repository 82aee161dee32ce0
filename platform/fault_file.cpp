/*
 * Wraps another file system, makes chosen transfers fail and logs writes, truncates and removals.
 * Each file it opens keeps a reference to the FaultFileSystem and asks it before every transfer
 * whether to fail, so the counters and the log are shared by all open files. The file system
 * object must therefore outlive them.
 */
#include "platform/fault_file.h"

#include <cerrno>
#include <cstring>

namespace mv {
namespace {

class FaultFile : public ForwardingFile {
 public:
  FaultFile(FaultFileSystem& fs, std::string path, std::unique_ptr<File> base)
      : ForwardingFile(std::move(base)), fs_(fs), path_(std::move(path)) {}

  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    if (fs_.next_transfer_fails()) {
      errno = EIO;
      return -1;
    }
    return inner().read_at(off, buf, n);
  }
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    // A transfer failed here returns before the full-disk check, so it does not count as a write
    // there.
    if (fs_.next_transfer_fails()) {
      errno = EIO;
      return -1;
    }
    // A write that grows the file puts down half of its bytes; one inside the file, for which
    // the disk has its space already, writes nothing.
    std::int64_t size = inner().size();
    // For a 100-byte file, 20 bytes at offset 90 end at 110 and grow it; on a full disk only the
    // first 10 are written.
    bool grows = size >= 0 && off + n > static_cast<std::uint64_t>(size);
    if (fs_.next_write_full(grows)) {
      std::size_t part = grows ? n / 2 : 0;
      if (part > 0 && inner().write_at(off, buf, part) >= 0) fs_.note_write(path_, off, buf, part);
      // Set last, since the partial write may have changed errno.
      errno = ENOSPC;
      return -1;
    }
    long r = inner().write_at(off, buf, n);
    if (r >= 0) fs_.note_write(path_, off, buf, n);
    return r;
  }
  int truncate(std::uint64_t n) override {
    int r = inner().truncate(n);
    if (r == 0) fs_.note_truncate(path_, n);
    return r;
  }

 private:
  FaultFileSystem& fs_;
  std::string path_;
};

}  // namespace

std::unique_ptr<File> FaultFileSystem::open(const std::string& path, OpenMode mode) {
  auto f = base_.open(path, mode);
  if (!f) return nullptr;
  // These modes leave the file empty, which a replay of the log must reproduce.
  if (mode == OpenMode::create || mode == OpenMode::create_no_link || mode == OpenMode::create_new)
    note_truncate(path, 0);
  return std::make_unique<FaultFile>(*this, path, std::move(f));
}

int FaultFileSystem::remove(const std::string& path) {
  const int r = base_.remove(path);
  if (r == 0 && recording_) writes_.push_back(RecordedWrite{path, 0, {}, false, true});
  return r;
}
int FaultFileSystem::rename(const std::string& from, const std::string& to) {
  return base_.rename(from, to);
}
int FaultFileSystem::exchange(const std::string& a, const std::string& b) {
  return base_.exchange(a, b);
}
bool FaultFileSystem::exists(const std::string& path) { return base_.exists(path); }

bool FaultFileSystem::next_transfer_fails() {
  // Counts even with no fault set, so the n of fail_at() is measured from the last reset_count(),
  // not from the call itself.
  ++transfers_;
  if (fail_at_ == 0) return false;
  if (transfers_ == fail_at_ || (for_good_ && transfers_ > fail_at_)) {
    failed_ = true;
    return true;
  }
  return false;
}

bool FaultFileSystem::next_write_full(bool grows) {
  ++writes_done_;
  if (full_at_ == 0) return false;
  // After full_at(3, true) the third write fails whatever its position, but the fourth and later
  // only if they grow the file.
  if (writes_done_ == full_at_ || (full_for_good_ && grows && writes_done_ > full_at_)) {
    failed_ = true;
    return true;
  }
  return false;
}

void FaultFileSystem::note_write(const std::string& path, std::uint64_t off, const void* buf,
                                 std::size_t n) {
  if (!recording_) return;
  const auto* p = static_cast<const unsigned char*>(buf);
  writes_.push_back(RecordedWrite{path, off, std::vector<unsigned char>(p, p + n), false});
}

void FaultFileSystem::note_truncate(const std::string& path, std::uint64_t n) {
  if (!recording_) return;
  writes_.push_back(RecordedWrite{path, n, {}, true});
}

}  // namespace mv
