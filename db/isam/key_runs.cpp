// Sorting a copy's keys in memory and in runs. The sort compares 8 folded key bytes taken past
// what all keys of an index share as one number first, and the full key order only when those
// are equal: since every key of a user index begins with its index number (below FEh), keycmp
// compares them folded, byte by byte, a prefix before the longer key, which is the order of
// these numbers wherever they differ.
#include "db/isam/key_runs.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <new>

#include "db/isam/internal.h"

namespace isam {

namespace {

std::size_t sort_memory = std::size_t{16} << 20;
constexpr std::size_t kMostMemory = std::size_t{1} << 30;
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr std::size_t kEntryHead = 8;

const std::array<unsigned char, 256>& fold_table() {
  static const std::array<unsigned char, 256> t = [] {
    std::array<unsigned char, 256> a{};
    for (int i = 0; i < 256; ++i)
      a[static_cast<std::size_t>(i)] = static_cast<unsigned char>(fold(static_cast<char>(i)));
    return a;
  }();
  return t;
}

void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
  p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
  p[3] = static_cast<unsigned char>((v >> 24) & 0xFF);
}
std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int order(const unsigned char* a, int alen, std::int32_t adata, const unsigned char* b, int blen,
          std::int32_t bdata) {
  // Keys of the same bytes are equal (many are: a field empty or blank in most records).
  const bool same = alen == blen && std::memcmp(a, b, static_cast<std::size_t>(alen)) == 0;
  const int c = same ? 0 : keycmp(a, alen, b, blen);
  if (c != 0) return c;
  return adata < bdata ? -1 : (adata > bdata ? 1 : 0);
}

}  // namespace

std::size_t copy_sort_memory() { return sort_memory; }
void set_copy_sort_memory(std::size_t bytes) {
  sort_memory = std::clamp<std::size_t>(bytes, 1, kMostMemory);
}

// One run of the file being read: a window of its bytes and the entry at the window's start.
struct KeyRuns::Reader {
  std::uint64_t at = 0, end = 0;  // the file bytes not yet read
  std::size_t maxkey = 0;         // the longest key a run holds
  std::vector<unsigned char> buf;
  std::size_t pos = 0, fill = 0;  // the entry at buf[pos], the window ending at fill
  const unsigned char* key = nullptr;
  int len = 0;
  std::int32_t data = 0;

  // Stands on the next entry: 1, 0 at the end of the run, -1 a read failed or the run is cut.
  int step(mv::File& f) {
    if (!ensure(f, kEntryHead)) return -1;
    if (pos == fill) return 0;
    if (fill - pos < kEntryHead) return -1;
    const std::size_t n = get32(buf.data() + pos);
    if (n > maxkey) return -1;  // not a run this file was written with
    if (!ensure(f, kEntryHead + n) || fill - pos < kEntryHead + n) return -1;
    len = static_cast<int>(n);
    data = static_cast<std::int32_t>(get32(buf.data() + pos + 4));
    key = buf.data() + pos + kEntryHead;
    pos += kEntryHead + n;
    return 1;
  }

 private:
  // At least want bytes from pos in the window, or all the run has left.
  bool ensure(mv::File& f, std::size_t want) {
    if (fill - pos >= want || at == end) return true;
    std::memmove(buf.data(), buf.data() + pos, fill - pos);
    fill -= pos;
    pos = 0;
    if (buf.size() < want) {
      try {
        buf.resize(want);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size() - fill, end - at));
    if (f.read_at(at, buf.data() + fill, n) != static_cast<long>(n)) return false;
    at += n;
    fill += n;
    return true;
  }
};

KeyRuns::KeyRuns(std::string path, std::size_t limit, int maxkey)
    : path_(std::move(path)),
      limit_(limit),
      maxkey_(maxkey),
      first_(256),
      common_(256),
      seen_(256) {}

KeyRuns::~KeyRuns() {
  file_.reset();
  if (made_) mv::file_system().remove(path_);
}

int KeyRuns::add(const unsigned char* key, int len, std::int32_t data) {
  const std::size_t g = len > 0 ? key[0] : 0;
  try {
    const std::uint32_t off = static_cast<std::uint32_t>(keys_.size());
    keys_.insert(keys_.end(), key, key + len);
    recs_.push_back(
        Rec{0, off, static_cast<std::uint32_t>(len), data, static_cast<unsigned char>(g)});
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
  if (!seen_[g]) {
    seen_[g] = true;
    first_[g] = recs_.back().off;
    common_[g] = static_cast<std::uint32_t>(len);
  } else {
    const std::array<unsigned char, 256>& t = fold_table();
    const unsigned char* f = keys_.data() + first_[g];
    const unsigned char* k = keys_.data() + recs_.back().off;
    std::uint32_t n = std::min(common_[g], static_cast<std::uint32_t>(len)), i = 0;
    while (i < n && t[f[i]] == t[k[i]]) ++i;
    common_[g] = i;
  }
  if (keys_.size() + recs_.size() * sizeof(Rec) >= limit_) return write_run();
  return 1;
}

void KeyRuns::sort_memory() {
  const std::array<unsigned char, 256>& t = fold_table();
  for (Rec& r : recs_) {
    const unsigned char* k = keys_.data() + r.off;
    std::uint64_t p = 0;
    if (r.group < isamformat::kFreePositionByte) {
      const std::uint32_t from = common_[r.group];
      for (std::uint32_t i = 0; i < 8; ++i) p = (p << 8) | (from + i < r.len ? t[k[from + i]] : 0);
    }
    r.prefix = p;
  }
  // By (group, prefix): a radix sort over their nine bytes, lowest first, each pass stable and
  // left out where all records have the same byte (a comparison sort for few records, or when
  // the second array cannot be had). Then each stretch of equal (group, prefix) by the whole
  // order.
  const unsigned char* keys = keys_.data();
  auto whole = [keys](const Rec& a, const Rec& b) {
    return order(keys + a.off, static_cast<int>(a.len), a.data, keys + b.off,
                 static_cast<int>(b.len), b.data) < 0;
  };
  std::vector<Rec> other;
  try {
    if (recs_.size() >= 256) other.resize(recs_.size());
  } catch (const std::bad_alloc&) {
    other.clear();
  }
  if (other.empty()) {
    std::sort(recs_.begin(), recs_.end(), [&whole](const Rec& a, const Rec& b) {
      if (a.group != b.group) return a.group < b.group;
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return whole(a, b);
    });
    return;
  }
  auto digit = [](const Rec& r, int d) -> unsigned {
    return d < 8 ? static_cast<unsigned>((r.prefix >> (8 * d)) & 0xFF) : r.group;
  };
  for (int d = 0; d < 9; ++d) {
    std::array<std::size_t, 257> at{};
    for (const Rec& r : recs_) ++at[digit(r, d) + 1];
    if (std::find(at.begin(), at.end(), recs_.size()) != at.end()) continue;
    for (std::size_t i = 1; i < at.size(); ++i) at[i] += at[i - 1];
    for (const Rec& r : recs_) other[at[digit(r, d)]++] = r;
    recs_.swap(other);
  }
  for (std::size_t i = 0; i < recs_.size();) {
    std::size_t j = i + 1;
    while (j < recs_.size() && recs_[j].group == recs_[i].group &&
           recs_[j].prefix == recs_[i].prefix)
      ++j;
    // The radix sort keeps the order the keys came in, often the order of their data values
    // (a copy adds them by growing position): a stretch of equal keys is then sorted already.
    const auto from = recs_.begin() + static_cast<long>(i), to = recs_.begin() + static_cast<long>(j);
    if (j - i > 1 && !std::is_sorted(from, to, whole)) std::sort(from, to, whole);
    i = j;
  }
}

int KeyRuns::write_run() {
  sort_memory();
  if (!made_) {
    // Made new: a file of that name (someone's own, or one a crash left behind) is never
    // written over or removed; the names .S01 to .S99 are tried after it.
    const std::string base = path_.substr(0, path_.size() - 3);
    for (int i = 0; i <= 99 && file_ == nullptr; ++i) {
      std::string p = path_;
      if (i > 0) p = base + "S" + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10);
      file_ = mv::file_system().open(p, mv::OpenMode::create_new);
      if (file_ != nullptr) path_ = p;
      else if (errno != EEXIST) break;
    }
    if (file_ == nullptr) return fail(ISAM_EIO);
    made_ = true;
  }
  const Run run{file_end_, 0};
  std::vector<unsigned char> out;
  try {
    out.reserve(kWriteBytes + kEntryHead + static_cast<std::size_t>(maxkey_));
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
  auto write_out = [&] {
    if (out.empty()) return true;
    if (file_->write_at(file_end_, out.data(), out.size()) != static_cast<long>(out.size()))
      return false;
    file_end_ += out.size();
    out.clear();
    return true;
  };
  for (const Rec& r : recs_) {
    unsigned char head[kEntryHead];
    put32(head, r.len);
    put32(head + 4, static_cast<std::uint32_t>(r.data));
    out.insert(out.end(), head, head + kEntryHead);
    out.insert(out.end(), keys_.data() + r.off, keys_.data() + r.off + r.len);
    if (out.size() >= kWriteBytes && !write_out()) return fail(ISAM_EIO);
  }
  if (!write_out()) return fail(ISAM_EIO);
  runs_.push_back(Run{run.begin, file_end_});
  keys_.clear();
  recs_.clear();
  std::fill(seen_.begin(), seen_.end(), false);
  return 1;
}

int KeyRuns::finish() {
  if (runs_.empty()) {
    sort_memory();
    return 1;
  }
  if (!recs_.empty() && write_run() < 0) return -1;
  keys_ = std::vector<unsigned char>();
  recs_ = std::vector<Rec>();
  return start_merge();
}

int KeyRuns::start_merge() {
  // The memory is shared out among the runs' windows; a window grows when one entry needs it.
  const std::size_t window = std::max(limit_ / runs_.size(), std::size_t{256});
  try {
    readers_.resize(runs_.size());
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      readers_[i].at = runs_[i].begin;
      readers_[i].end = runs_[i].end;
      readers_[i].maxkey = static_cast<std::size_t>(maxkey_);
      readers_[i].buf.resize(window);
    }
    heap_.reserve(runs_.size());
  } catch (const std::bad_alloc&) {
    return fail(ISAM_ENOMEM);
  }
  for (std::size_t i = 0; i < readers_.size(); ++i) {
    const int r = readers_[i].step(*file_);
    if (r < 0) {
      failed_ = true;
      return fail(ISAM_EIO);
    }
    if (r == 1) heap_.push_back(i);
  }
  auto greater = [this](std::size_t a, std::size_t b) { return heap_less(b, a); };
  std::make_heap(heap_.begin(), heap_.end(), greater);
  return 1;
}

// Entries of two runs in order; equal entries by their run.
bool KeyRuns::heap_less(std::size_t a, std::size_t b) const {
  const Reader &x = readers_[a], &y = readers_[b];
  const int c = order(x.key, x.len, x.data, y.key, y.len, y.data);
  return c != 0 ? c < 0 : a < b;
}

int KeyRuns::next(const unsigned char** key, int* len, std::int32_t* data) {
  if (runs_.empty()) {
    if (at_ == recs_.size()) return 0;
    // The keys lie in the order they came: ask for one a few places ahead before it is needed.
    constexpr std::size_t kAhead = 8;
    if (at_ + kAhead < recs_.size()) __builtin_prefetch(keys_.data() + recs_[at_ + kAhead].off);
    const Rec& r = recs_[at_++];
    *key = keys_.data() + r.off;
    *len = static_cast<int>(r.len);
    *data = r.data;
    return 1;
  }
  auto greater = [this](std::size_t a, std::size_t b) { return heap_less(b, a); };
  if (handed_) {
    handed_ = false;
    std::pop_heap(heap_.begin(), heap_.end(), greater);
    const std::size_t i = heap_.back();
    heap_.pop_back();
    const int r = readers_[i].step(*file_);
    if (r < 0) {
      failed_ = true;
      return -1;
    }
    if (r == 1) {
      heap_.push_back(i);
      std::push_heap(heap_.begin(), heap_.end(), greater);
    }
  }
  if (heap_.empty()) return 0;
  const Reader& top = readers_[heap_.front()];
  *key = top.key;
  *len = top.len;
  *data = top.data;
  handed_ = true;
  return 1;
}

}  // namespace isam
