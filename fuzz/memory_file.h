// A file system in memory for the fuzz targets: the engine's files (and every other file the
// code under test opens through mv::file_system()) live in a map from host path to bytes, so
// that an input costs no system call. Modes, errors and errno follow the POSIX layer: a missing
// file opens as ENOENT, create_new of an existing name fails with EEXIST, and a write that
// would pass the size limit fails with ENOSPC (a full disk), writing nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace mv::fuzz {

class MemoryFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<unsigned char>;

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  bool exists(const std::string& path) override;

  // The bytes of path, or null when there is no such file.
  const Bytes* get(const std::string& path) const;
  void put(const std::string& path, Bytes bytes);
  // As put, for a part of an input: an empty part means no file.
  void put_part(const std::string& path, std::string_view part) {
    if (!part.empty()) put(path, Bytes(part.begin(), part.end()));
  }
  // Every file gone.
  void clear() { files_.clear(); }
  // The total of all files' bytes may not pass limit (default 64 MiB).
  void set_limit(std::uint64_t limit) { limit_ = limit; }
  std::uint64_t total() const;
  std::vector<std::string> names() const;

 private:
  friend class MemoryFile;
  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::uint64_t limit_ = 64u << 20;
};

// The memory file system of this process, in place of the host's from the first call on;
// every call empties it (a target calls it once per input).
MemoryFileSystem& fresh_memory_files();

}  // namespace mv::fuzz
