// The platform's file layer: every byte the database engine and the calendar read from or write
// to a file goes through this interface. It is the one place where the host's file calls are
// made, where transfers are counted (benchmarks report them) and where test builds inject faults.
//
// Every transfer is positioned: one read_at or write_at is one system call (pread / pwrite),
// never a seek followed by a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mv {

// What the host tells of an open file without reading it: enough to see that it changed.
struct FileStamp {
  std::int64_t size = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtime_sec = 0;  // the time of the last change of its bytes
  std::int64_t mtime_nsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// An open file. Destroying it closes the host file.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at offset off. Returns the number of bytes read (less than n only at
  // the end of the file) or -1 on a failure, with errno set.
  virtual long read_at(std::uint64_t off, void* buf, std::size_t n) = 0;

  // Writes n bytes at offset off, extending the file as needed. Returns n, or -1 on a failure
  // (a short write counts as a failure, errno ENOSPC when the host did not set one).
  virtual long write_at(std::uint64_t off, const void* buf, std::size_t n) = 0;

  // The file's size in bytes, or -1 on a failure.
  virtual std::int64_t size() = 0;

  // Cuts or extends the file to n bytes. Returns 0, or -1 on a failure.
  virtual int truncate(std::uint64_t n) = 0;

  // Hands the written bytes to the device. Returns 0, or -1 on a failure.
  virtual int sync() = 0;

  // The file's stamp. Returns 0, or -1 (also where the layer cannot tell, errno ENOTSUP).
  virtual int stamp(FileStamp* out);

  // Sets the time of the last change of the file's bytes (its modification time) to sec, nsec
  // (seconds since 1970). Returns 0, or -1 (also where the layer cannot, errno ENOTSUP).
  virtual int set_modified(std::int64_t sec, std::int64_t nsec);
};

// A file over another that hands every call on to it: a wrapper derives from it and overrides
// only the calls it watches, calling the wrapped file through inner().
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    return inner_->read_at(off, buf, n);
  }
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    return inner_->write_at(off, buf, n);
  }
  std::int64_t size() override { return inner_->size(); }
  int truncate(std::uint64_t n) override { return inner_->truncate(n); }
  int sync() override { return inner_->sync(); }
  int stamp(FileStamp* out) override { return inner_->stamp(out); }
  int set_modified(std::int64_t sec, std::int64_t nsec) override {
    return inner_->set_modified(sec, nsec);
  }

 protected:
  File& inner() { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

enum class OpenMode {
  read_only,   // the file must exist
  read_write,  // the file must exist
  create,      // created empty, or truncated to 0 when it exists; read and write
  // As create, but a symbolic link of that name is refused (ELOOP), never written through: for
  // the files a program makes for itself (a database pair).
  create_no_link,
  // Created empty; fails (EEXIST) when anything of that name exists, a symbolic link included.
  create_new,
};

// The host's file system, as the engine sees it. Paths are host paths (see dos_path.h for the
// DOS view of them).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens path. Returns the file, or nullptr with errno set.
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;

  // Each returns 0, or -1 with errno set.
  virtual int remove(const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Gives a the file b names and b the file a names, in one step; both must exist. -1 with
  // errno ENOSYS (or EINVAL) where the file system cannot.
  virtual int exchange(const std::string& a, const std::string& b);

  // True when path names an existing regular file.
  virtual bool exists(const std::string& path) = 0;
};

// Transfers made through the file layer since the program started or since reset(); the
// benchmarks read them.
struct FileCounters {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;
  void reset() { *this = FileCounters{}; }
};
FileCounters& file_counters();

// The host's POSIX file system.
FileSystem& posix_file_system();

// The file system in use: posix_file_system() unless a test has put another in its place.
FileSystem& file_system();

// Puts fs in place of the file system in use until the returned guard is destroyed; tests use it
// to run the engine on a failing or recording layer. Guards nest.
class FileSystemOverride {
 public:
  explicit FileSystemOverride(FileSystem& fs);
  ~FileSystemOverride();
  FileSystemOverride(const FileSystemOverride&) = delete;
  FileSystemOverride& operator=(const FileSystemOverride&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace mv
