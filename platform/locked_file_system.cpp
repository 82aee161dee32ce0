/*
 * Puts a lock check in front of each changing operation and then forwards it to the base file
 * system or file. Files opened here are wrapped so that their changes also reach before_change,
 * which takes the lock once and remembers it in held_ until release.
 */
#include "platform/locked_file_system.h"

namespace mv {

namespace {

class LockedFile : public ForwardingFile {
 public:
  LockedFile(std::unique_ptr<File> f, LockedFileSystem* fs)
      : ForwardingFile(std::move(f)), fs_(fs) {}
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    fs_->before_change();
    return inner().write_at(off, buf, n);
  }
  int truncate(std::uint64_t n) override {
    fs_->before_change();
    return inner().truncate(n);
  }
  int sync() override {
    fs_->before_change();
    return inner().sync();
  }
  int set_modified(std::int64_t sec, std::int64_t nsec) override {
    fs_->before_change();
    return inner().set_modified(sec, nsec);
  }

 private:
  // Not owned: the file system must outlive the files it opened.
  LockedFileSystem* fs_;
};

}  // namespace

LockedFileSystem::LockedFileSystem(FileSystem& base, std::function<DatabaseLock*()> lock)
    : base_(base), lock_(std::move(lock)) {}

// held_ is set only when begin_write reports taken; until then each change asks again.
void LockedFileSystem::before_change() {
  changed_ = true;
  if (held_ != nullptr) return;
  DatabaseLock* l = lock_ ? lock_() : nullptr;
  if (l != nullptr && l->begin_write() == DatabaseLock::Result::taken) held_ = l;
}

void LockedFileSystem::release() {
  // A lock that was replaced meanwhile let go of its bytes when it was closed.
  if (held_ != nullptr && lock_ && lock_() == held_) held_->end_write();
  held_ = nullptr;
  changed_ = false;
}

std::unique_ptr<File> LockedFileSystem::open(const std::string& path, OpenMode mode) {
  // A read_write open takes no lock by itself; the first write through the wrapper does.
  if (mode != OpenMode::read_only && mode != OpenMode::read_write) before_change();
  std::unique_ptr<File> f = base_.open(path, mode);
  // A failed open leaves a lock taken above in place until release.
  if (!f) return f;
  return std::make_unique<LockedFile>(std::move(f), this);
}

int LockedFileSystem::remove(const std::string& path) {
  before_change();
  return base_.remove(path);
}

int LockedFileSystem::rename(const std::string& from, const std::string& to) {
  before_change();
  return base_.rename(from, to);
}

int LockedFileSystem::exchange(const std::string& a, const std::string& b) {
  before_change();
  return base_.exchange(a, b);
}

bool LockedFileSystem::exists(const std::string& path) { return base_.exists(path); }

}  // namespace mv
