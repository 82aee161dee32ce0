/*
 * Keeps each file as a shared byte vector in a map keyed by path, and serves reads and writes
 * straight from it. Opening a path hands out a handle that shares the vector, so a write through
 * one handle is seen at once by others on the same vector and by get(). Removing or renaming a
 * path changes only the map; an open handle keeps its bytes. Growth through a handle is checked
 * against the limit on the total, while put() stores bytes unchecked.
 */
#include "fuzz/memory_file.h"

#include <cerrno>
#include <cstring>

namespace mv::fuzz {

class MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Bytes> bytes, bool writable)
      : fs_(fs), bytes_(std::move(bytes)), writable_(writable) {}
  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    // Without this test the subtraction below would wrap for an offset past the end. With 10
    // bytes, a read of 5 at offset 8 returns 2.
    if (off >= bytes_->size()) return 0;
    const std::size_t k = std::min<std::uint64_t>(n, bytes_->size() - off);
    std::memcpy(buf, bytes_->data() + off, k);
    return static_cast<long>(k);
  }
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    if (!writable_) {
      errno = EBADF;
      return -1;
    }
    // A write past the end fills the gap with zeros: 4 bytes at offset 12 of a 10-byte file make
    // it 16 long.
    if (off + n > bytes_->size() && !grow(off + n)) return -1;
    if (n > 0) std::memcpy(bytes_->data() + off, buf, n);
    return static_cast<long>(n);
  }
  std::int64_t size() override { return static_cast<std::int64_t>(bytes_->size()); }
  int truncate(std::uint64_t n) override {
    if (!writable_) {
      errno = EBADF;
      return -1;
    }
    if (n > bytes_->size() && !grow(n)) return -1;
    bytes_->resize(n);
    return 0;
  }
  int sync() override { return 0; }

 private:
  bool grow(std::uint64_t to) {
    // Swaps this file's old size for the new one in the total: 100 bytes in all, growing from 10
    // to 30, counts as 120.
    if (fs_.total() - bytes_->size() + to > fs_.limit_) {
      errno = ENOSPC;
      return false;
    }
    bytes_->resize(to);
    return true;
  }
  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Bytes> bytes_;
  bool writable_;
};

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  auto it = files_.find(path);
  switch (mode) {
    case OpenMode::read_only:
    case OpenMode::read_write:
      if (it == files_.end()) {
        errno = ENOENT;
        return nullptr;
      }
      return std::make_unique<MemoryFile>(*this, it->second, mode == OpenMode::read_write);
    case OpenMode::create_new:
      if (it != files_.end()) {
        errno = EEXIST;
        return nullptr;
      }
      [[fallthrough]];
    case OpenMode::create:
    case OpenMode::create_no_link: {
      // A new vector, not a cleared one, so handles already open on the old file keep its
      // contents.
      auto bytes = std::make_shared<Bytes>();
      files_[path] = bytes;
      return std::make_unique<MemoryFile>(*this, bytes, true);
    }
  }
  return nullptr;
}

int MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) {
    errno = ENOENT;
    return -1;
  }
  auto bytes = it->second;
  // Erasing before storing lets a rename onto the same name keep the file; an existing target is
  // replaced.
  files_.erase(it);
  files_[to] = bytes;
  return 0;
}

bool MemoryFileSystem::exists(const std::string& path) { return files_.count(path) != 0; }

const MemoryFileSystem::Bytes* MemoryFileSystem::get(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

void MemoryFileSystem::put(const std::string& path, Bytes bytes) {
  files_[path] = std::make_shared<Bytes>(std::move(bytes));
}

std::uint64_t MemoryFileSystem::total() const {
  std::uint64_t n = 0;
  for (const auto& [p, b] : files_) n += b->size();
  return n;
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& [p, b] : files_) out.push_back(p);
  return out;
}

MemoryFileSystem& fresh_memory_files() {
  static MemoryFileSystem fs;
  static FileSystemOverride use(fs);
  // Empties the files only; a limit set earlier stays in force.
  fs.clear();
  return fs;
}

}  // namespace mv::fuzz
