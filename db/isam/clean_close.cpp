// The clean-close record beside a database pair (format.h): reading, matching, writing and
// removing it, and the watch on the data file that removes it before the first write.
#include <cerrno>
#include <chrono>
#include <cstring>

#include "db/isam/internal.h"
#include "platform/dos_path.h"

namespace isam {

namespace {

using isamformat::kCleanEndBytes;
using isamformat::kCleanMarkBytes;
using isamformat::kCleanRecordBytes;

std::uint64_t fnv1a(const unsigned char* p, std::size_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

void put64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The mark of an open file: its stamp and the digests of its two ends.
bool mark_of(mv::File& f, isamfilemark* out) {
  if (f.stamp(&out->stamp) != 0 || out->stamp.size < 0) return false;
  const std::int64_t size = out->stamp.size;
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size, kCleanEndBytes));
  unsigned char buf[kCleanEndBytes];
  if (f.read_at(0, buf, n) != static_cast<long>(n)) return false;
  out->head = fnv1a(buf, n);
  if (f.read_at(static_cast<std::uint64_t>(size) - n, buf, n) != static_cast<long>(n)) return false;
  out->tail = fnv1a(buf, n);
  return true;
}

bool mark_of(const std::string& host, isamfilemark* out) {
  std::unique_ptr<mv::File> f = mv::file_system().open(host, mv::OpenMode::read_only);
  return f != nullptr && mark_of(*f, out);
}

void encode_mark(const isamfilemark& m, unsigned char* p) {
  put64(p, static_cast<std::uint64_t>(m.stamp.size));
  put64(p + 8, m.stamp.device);
  put64(p + 16, m.stamp.inode);
  put64(p + 24, static_cast<std::uint64_t>(m.stamp.mtime_sec));
  put64(p + 32, static_cast<std::uint64_t>(m.stamp.mtime_nsec));
  put64(p + 40, m.head);
  put64(p + 48, m.tail);
}

isamfilemark decode_mark(const unsigned char* p) {
  isamfilemark m;
  m.stamp.size = static_cast<std::int64_t>(get64(p));
  m.stamp.device = get64(p + 8);
  m.stamp.inode = get64(p + 16);
  m.stamp.mtime_sec = static_cast<std::int64_t>(get64(p + 24));
  m.stamp.mtime_nsec = static_cast<std::int64_t>(get64(p + 32));
  m.head = get64(p + 40);
  m.tail = get64(p + 48);
  return m;
}

// The record's marks; false when there is no whole record.
bool read_record(const std::string& path, isampairmarks* out) {
  std::unique_ptr<mv::File> f = mv::file_system().open(path, mv::OpenMode::read_only);
  if (f == nullptr) return false;
  unsigned char b[kCleanRecordBytes + 1];
  if (f->read_at(0, b, sizeof b) != kCleanRecordBytes) return false;
  if (std::memcmp(b, isamformat::kCleanMagic, 8) != 0) return false;
  if (get64(b + kCleanRecordBytes - 8) != fnv1a(b, kCleanRecordBytes - 8)) return false;
  out->data = decode_mark(b + 8);
  out->index = decode_mark(b + 8 + kCleanMarkBytes);
  return true;
}

// Removes the record at path; when it cannot be removed it is emptied (an empty record never
// matches). True when no whole record is left.
bool remove_record(const std::string& path) {
  mv::FileSystem& fs = mv::file_system();
  if (fs.remove(path) == 0 || errno == ENOENT) return true;
  return fs.open(path, mv::OpenMode::create) != nullptr;
}

// The data file as the record manager writes it: the clean-close record goes before the first
// write or cut of a session.
class WatchedFile : public mv::ForwardingFile {
 public:
  WatchedFile(std::unique_ptr<mv::File> file, ISAMDB* db)
      : ForwardingFile(std::move(file)), db_(db) {}
  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    if (!forget_clean_record(db_)) return -1;
    return inner().write_at(off, buf, n);
  }
  int truncate(std::uint64_t n) override {
    if (!forget_clean_record(db_)) return -1;
    return inner().truncate(n);
  }

 private:
  ISAMDB* db_;
};

}  // namespace

std::string clean_record_path(const char* name, const std::string& datahost) {
  // The DOS name's own host path, matched without regard to case as the pair's are.
  std::string dos, host;
  if (name != nullptr && build_path(name, ".CLN", &dos) && mv::dos_to_host(dos, &host)) return host;
  const std::size_t slash = datahost.rfind('/');
  const std::size_t dot = datahost.rfind('.');
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (ext ? datahost.substr(0, dot) : datahost) + ".CLN";
}

bool read_marks(const std::string& datahost, const std::string& indexhost, isampairmarks* out) {
  return mark_of(datahost, &out->data) && mark_of(indexhost, &out->index);
}

bool clean_record_matches(const std::string& path, const std::string& datahost,
                          const std::string& indexhost) {
  isampairmarks want, have;
  return read_record(path, &want) && read_marks(datahost, indexhost, &have) && want == have;
}

bool write_clean_record(const std::string& path, const std::string& datahost,
                        const std::string& indexhost) {
  mv::FileSystem& fs = mv::file_system();
  // Each file's modification time goes back, past any step of the file system's clock, so that
  // a later write gives it another one even within the same tick.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() -
                          std::int64_t(isamformat::kCleanSetBackSeconds) * 1000000000;
  isampairmarks m;
  for (const auto& [host, mark] :
       {std::pair{&datahost, &m.data}, std::pair{&indexhost, &m.index}}) {
    std::unique_ptr<mv::File> f = fs.open(*host, mv::OpenMode::read_only);
    if (f == nullptr || f->set_modified(ns / 1000000000, ns % 1000000000) != 0 ||
        !mark_of(*f, mark)) {
      remove_record(path);
      return false;
    }
  }
  unsigned char b[kCleanRecordBytes];
  std::memcpy(b, isamformat::kCleanMagic, 8);
  encode_mark(m.data, b + 8);
  encode_mark(m.index, b + 8 + kCleanMarkBytes);
  put64(b + kCleanRecordBytes - 8, fnv1a(b, kCleanRecordBytes - 8));
  std::unique_ptr<mv::File> out = fs.open(path, mv::OpenMode::create_no_link);
  if (out == nullptr || out->write_at(0, b, sizeof b) != static_cast<long>(sizeof b)) {
    out.reset();
    remove_record(path);
    return false;
  }
  return true;
}

bool forget_clean_record(ISAMDB* db) {
  if (db->record_removed) return true;
  if (!remove_record(db->cleanhost)) {
    errno = EIO;
    return false;
  }
  db->record_removed = true;
  return true;
}

std::unique_ptr<mv::File> watch_writes(std::unique_ptr<mv::File> file, ISAMDB* db) {
  if (file == nullptr) return nullptr;
  return std::make_unique<WatchedFile>(std::move(file), db);
}

}  // namespace isam

int isamclean(const char* name) {
  isamerrno = 0;
  std::string data, datahost, index, indexhost;
  if (!isam::database_paths(name, &data, &datahost, &index, &indexhost)) return 0;
  isamerrno = 0;
  if (isam::find_open(data) != nullptr) return 0;
  return isam::clean_record_matches(isam::clean_record_path(name, datahost), datahost, indexhost)
             ? 1
             : 0;
}
