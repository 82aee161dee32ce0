// The records of a copy: read in the order of an index, appended to the new data file in large
// writes, and their keys gathered, sorted (in runs when they pass the memory limit) and handed
// in order to the B-tree layer, which lays the new tree out in one pass.
#include <algorithm>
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
  // A block of the fields (lens: their lengths) with a length word of length.
  void add(const char* const* fields, const std::vector<std::size_t>& lens, int length) {
    pending_.push_back(static_cast<char>(length & 0xFF));
    pending_.push_back(static_cast<char>((length >> 8) & 0xFF));
    for (std::size_t i = 0; i < lens.size(); ++i) {
      const char* v = fields[i] != nullptr ? fields[i] : "";
      pending_.insert(pending_.end(), v, v + lens[i] + 1);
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

// The walk of the Physical Index (next_in_file) over the data file read in large pieces: the
// blocks from the first on, each with a positive length word a record, up to the end of the
// file or a break (a zero length word, a block running past the end). Each record is split
// into its fields as isamread splits it and handed to take; 1, or -1 (7, or take's failure).
template <typename Take>
int scan_file(ISAMDB* db, std::vector<char*>& fields, Take take) {
  constexpr std::int64_t kChunk = 256 * 1024;  // above the longest block
  const std::int64_t end = data_size(db);
  if (end < 0) return fail(ISAM_EIO);
  std::vector<unsigned char> buf;
  std::vector<char> rec;
  try {
    buf.resize(static_cast<std::size_t>(std::min(kChunk, end)));
    rec.resize(static_cast<std::size_t>(isamformat::kMaxContent) + 2);
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
  std::int64_t at = 0, have = 0;  // buf holds the file's bytes [at, at + have)
  auto load = [&](std::int64_t p) {
    const std::int64_t n = std::min(kChunk, end - p);
    if (db->data->read_at(static_cast<std::uint64_t>(p), buf.data(), static_cast<std::size_t>(n)) != n) return false;
    at = p;
    have = n;
    return true;
  };
  std::int64_t p = db->firstblock;
  while (p + 2 <= end) {
    if ((p < at || p + 2 > at + have) && !load(p)) return fail(ISAM_EIO);
    const unsigned char* w = buf.data() + (p - at);
    const int length = static_cast<std::int16_t>(w[0] | (w[1] << 8));
    const std::int64_t content = length < 0 ? -std::int64_t(length) : length;
    if (length == 0 || p + 2 + content > end) break;
    if (length > 0) {
      if (p + 2 + content > at + have && !load(p)) return fail(ISAM_EIO);
      std::memcpy(rec.data(), buf.data() + (p - at) + 2, static_cast<std::size_t>(content));
      rec[static_cast<std::size_t>(content)] = '\0';
      split_contents(rec.data(), static_cast<int>(content) + 1, const_cast<const char**>(fields.data()), db->fieldcount);
      if (take(fields.data()) < 0) return -1;
    }
    p += content + 2;
  }
  return 1;
}

}  // namespace

int copy_records(ISAMDB* from, ISAMIDX* order, ISAMDB* to, isamcopycount* count) {
  std::vector<char*> fields(static_cast<std::size_t>(from->fieldcount) + 1);
  KeyRuns keys(run_path(to), copy_sort_memory(), static_cast<int>(key_buffer().size()));
  Appender out(to);
  if (out.end() < 0) return fail(ISAM_EIO);
  int keylimit = cbtbufsize();
  if (to->blocksize > 0 && to->blocksize < keylimit) keylimit = to->blocksize;
  keylimit -= cbtformat::kKeyReserve;
  std::vector<std::size_t> lens(static_cast<std::size_t>(to->fieldcount));
  // One key per user index of to, built before any is gathered: a record goes in with all its
  // keys or not at all.
  std::vector<std::vector<unsigned char>> built;
  for (ISAMIDX* i = to->indexes.get(); i != nullptr; i = i->next.get())
    if (i->number != 0) built.emplace_back();
  // What adding the record would refuse: no content, too long, keys that cannot be stored.
  // Salvaging, the record is left out and counted; else the copy ends.
  auto refuse = [&](int err) {
    if (count == nullptr) return fail(err);
    ++count->leftout;
    isamerrno = 0;
    return 1;
  };
  // Appends one record and gathers its keys.
  auto take = [&](const char* const* image) {
    std::int64_t n = 0;  // content_length
    for (std::size_t i = 0; i < lens.size(); ++i) {
      lens[i] = image[i] != nullptr ? std::strlen(image[i]) : 0;
      n += static_cast<std::int64_t>(lens[i]) + 1;
    }
    if (n < 1 || n > isamformat::kMaxContent) return refuse(ISAM_ERECORD);
    // Each key checked as check_keys checks it.
    std::size_t k = 0;
    for (ISAMIDX* i = to->indexes.get(); i != nullptr; i = i->next.get()) {
      if (i->number == 0) continue;
      std::vector<unsigned char>& key = built[k++];
      if (build_record_key(i, image, key, key_buffer().size()) < 0) return refuse(ISAM_EKEYLEN);
      if (static_cast<int>(key.size()) > keylimit) return refuse(ISAM_ECBT);
    }
    isamerrno = 0;
    const std::int64_t pos = out.end();
    if (pos + n + 2 > INT32_MAX) return fail(ISAM_EIO);
    for (const std::vector<unsigned char>& key : built)
      if (keys.add(key.data(), static_cast<int>(key.size()), static_cast<std::int32_t>(pos)) < 0)
        return -1;
    try {
      out.add(image, lens, static_cast<int>(n));
    } catch (const std::bad_alloc&) {
      return fail(ISAM_ENOMEM);
    }
    if (count != nullptr) ++count->copied;
    if (out.full() && out.flush() < 0) return -1;
    return 1;
  };
  if (order->number == 0) {
    if (scan_file(from, fields, take) < 0) return -1;
  } else {
    std::vector<char> buf;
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
      if (take(fields.data()) < 0) return -1;
      r = isamnext(from, order);
    }
    if (r != ISAM_AFTER_LAST) return fail(isamerrno ? isamerrno : ISAM_ECBT);
  }
  if (out.flush() < 0 || keys.finish() < 0) return -1;
  if (to->dir == nullptr) return fail(ISAM_ECBT);
  if (cbtbuildsorted(to->dir, keys) != 1) return fail(keys.failed() ? ISAM_EIO : ISAM_ECBT);
  return 1;
}

}  // namespace isam
