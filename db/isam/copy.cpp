// The records of a copy: read in the order of an index, appended to the new data file in large
// writes, and their keys gathered, sorted (in runs when they pass the memory limit) and handed
// in order to the B-tree layer, which lays the new tree out in one pass.
#include <cstring>
#include <new>

#include "db/isam/internal.h"
#include "db/isam/key_runs.h"

namespace isam {

namespace {

// Appends blocks to the data file, written out in writes of up to kFlushAt bytes.
class Appender {
 public:
  explicit Appender(ISAMDB* db) : db_(db), end_(data_size(db)) {}
  std::int64_t end() const { return end_ + static_cast<std::int64_t>(pending_.size()); }
  void add(const char* const* fields, int fieldcount, int length) {
    pending_.push_back(static_cast<char>(length & 0xFF));
    pending_.push_back(static_cast<char>((length >> 8) & 0xFF));
    for (int i = 0; i < fieldcount; ++i) {
      const char* v = fields[i] != nullptr ? fields[i] : "";
      pending_.insert(pending_.end(), v, v + std::strlen(v) + 1);
    }
  }
  bool full() const { return pending_.size() >= kFlushAt; }
  int flush() {
    db_->cached_pos = 0;
    if (pending_.empty()) return 1;
    if (db_->data->write_at(static_cast<std::uint64_t>(end_), pending_.data(), pending_.size()) !=
        static_cast<long>(pending_.size())) {
      db_->data_end = -1;
      return fail(ISAM_EIO);
    }
    end_ += static_cast<std::int64_t>(pending_.size());
    db_->data_end = end_;
    db_->chain_end = end_;
    pending_.clear();
    return 1;
  }

 private:
  static constexpr std::size_t kFlushAt = 256 * 1024;
  ISAMDB* db_;
  std::int64_t end_;
  std::vector<char> pending_;
};

// The run file beside the destination's data file: its name with the extension .SRT.
std::string run_path(const ISAMDB* to) {
  std::string p = to->datahost;
  const std::size_t dot = p.rfind('.'), slash = p.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".SRT";
}

}  // namespace

int copy_records(ISAMDB* from, ISAMIDX* order, ISAMDB* to) {
  std::vector<char> buf;
  std::vector<char*> fields(static_cast<std::size_t>(from->fieldcount) + 1);
  std::vector<unsigned char> key;
  KeyRuns keys(run_path(to), copy_sort_memory(), static_cast<int>(key_buffer().size()));
  Appender out(to);
  if (out.end() < 0) return fail(ISAM_EIO);
  int r = isamfirst(from, order);
  while (r == 1) {
    int len = 0;
    if (isamreclen(from, order, &len) != 1) return fail(isamerrno ? isamerrno : ISAM_ENOCUR);
    // One byte more than the length word: the read keeps a byte for its NUL, and the record's
    // last NUL must still be read, or an empty last field would be lost.
    try {
      if (buf.size() < static_cast<std::size_t>(len) + 1) buf.resize(static_cast<std::size_t>(len) + 1);
    } catch (const std::bad_alloc&) {
      return fail(ISAM_ENOMEM);
    }
    if (isamread(from, order, fields.data(), buf.data(), len + 1) != 1)
      return fail(isamerrno ? isamerrno : ISAM_ENOCUR);
    const char* const* image = fields.data();
    // What adding the record would refuse: no content, too long, keys that cannot be stored.
    const std::int64_t n = content_length(to, image);
    if (n < 1 || n > isamformat::kMaxContent) return fail(ISAM_ERECORD);
    if (check_keys(to, image, key) < 0) return -1;
    const std::int64_t pos = out.end();
    if (pos + n + 2 > INT32_MAX) return fail(ISAM_EIO);
    for (ISAMIDX* i = to->indexes.get(); i != nullptr; i = i->next.get()) {
      if (i->number == 0) continue;
      if (build_record_key(i, image, key, key_buffer().size()) < 0) return -1;
      if (keys.add(key.data(), static_cast<int>(key.size()), static_cast<std::int32_t>(pos)) < 0) return -1;
    }
    try {
      out.add(image, to->fieldcount, static_cast<int>(n));
    } catch (const std::bad_alloc&) {
      return fail(ISAM_ENOMEM);
    }
    if (out.full() && out.flush() < 0) return -1;
    r = isamnext(from, order);
  }
  if (r != ISAM_AFTER_LAST) return fail(isamerrno ? isamerrno : ISAM_ECBT);
  if (out.flush() < 0 || keys.finish() < 0) return -1;
  if (to->dir == nullptr) return fail(ISAM_ECBT);
  if (cbtbuildsorted(to->dir, keys) != 1) return fail(keys.failed() ? ISAM_EIO : ISAM_ECBT);
  return 1;
}

}  // namespace isam
