#include "db/isam/data_cache.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

namespace isam {

namespace {

class CachedFile : public mv::File {
 public:
  CachedFile(std::unique_ptr<mv::File> file, int pagesize, int pages)
      : file_(std::move(file)), ps_(static_cast<std::uint64_t>(std::max(pagesize, 64))),
        cap_(static_cast<std::size_t>(std::max(pages, 2))) {}

  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    if (n == 0) return 0;
    if (n > ps_) return file_->read_at(off, buf, n);
    const std::uint64_t first = off / ps_, last = (off + n - 1) / ps_;
    Page* a = find(first);
    Page* b = last != first ? find(last) : nullptr;
    if (a == nullptr || (last != first && b == nullptr)) {
      // One read for what is missing: both pages when neither is held.
      const bool both = a == nullptr && last != first && b == nullptr;
      const std::uint64_t from = a == nullptr ? first : last;
      if (load(from, both ? 2 : 1) < 0) return -1;
      a = find(first);
      b = last != first ? find(last) : nullptr;
      if (a == nullptr || (last != first && b == nullptr)) return file_->read_at(off, buf, n);
    }
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    for (Page* p : {a, b}) {
      if (p == nullptr || done == n) break;
      const std::uint64_t at = off + done;
      if (at < p->start || at >= p->start + p->bytes.size()) break;
      const std::size_t k = std::min<std::size_t>(n - done, p->start + p->bytes.size() - at);
      std::memcpy(out + done, p->bytes.data() + (at - p->start), k);
      done += k;
      if (p->bytes.size() < ps_) break;  // the end of the file
    }
    return static_cast<long>(done);
  }

  long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
    const long r = file_->write_at(off, buf, n);
    if (n == 0) return r;
    const bool ok = r == static_cast<long>(n);
    const auto* in = static_cast<const unsigned char*>(buf);
    const std::uint64_t first = off / ps_, last = (off + n - 1) / ps_;
    // Only the last page of the file can be short: a write that starts past it leaves bytes
    // the page would not hold in a row, so it goes.
    if (short_ >= 0 && static_cast<std::uint64_t>(short_) < first) drop(map_.find(static_cast<std::uint64_t>(short_))->second);
    auto over = [&](std::list<Page>::iterator it) {
      Page& p = *it;
      const std::uint64_t end = p.start + p.bytes.size();
      // A failed write may have changed any byte it covers; a write that starts past the end
      // of a short page leaves a gap in it.
      if (!ok || off > end) {
        drop(it);
        return;
      }
      const std::uint64_t lo = std::max(off, p.start), hi = std::min(off + n, p.start + ps_);
      if (hi > end) p.bytes.resize(hi - p.start);
      std::memcpy(p.bytes.data() + (lo - p.start), in + (lo - off), hi - lo);
      if (p.bytes.size() == ps_ && short_ == static_cast<std::int64_t>(first_page(p))) short_ = -1;
    };
    // The pages the write covers: looked up one by one, or, for a write longer than the
    // cache, found by walking it.
    if (last - first + 1 <= map_.size()) {
      for (std::uint64_t pg = first; pg <= last; ++pg) {
        auto f = map_.find(pg);
        if (f != map_.end()) over(f->second);
      }
    } else {
      for (auto it = lru_.begin(); it != lru_.end();) {
        auto next = std::next(it);
        const std::uint64_t pg = first_page(*it);
        if (pg >= first && pg <= last) over(it);
        it = next;
      }
    }
    return r;
  }

  std::int64_t size() override { return file_->size(); }

  int truncate(std::uint64_t n) override {
    const int r = file_->truncate(n);
    for (auto it = lru_.begin(); it != lru_.end();) {
      // A failed cut, a page past the new end, or a short page the file now grows past.
      if (r != 0 || it->start >= n || (it->bytes.size() < ps_ && it->start + it->bytes.size() < n)) {
        it = drop(it);
      } else {
        if (it->start + it->bytes.size() > n) {
          it->bytes.resize(n - it->start);
          short_ = static_cast<std::int64_t>(first_page(*it));
        }
        ++it;
      }
    }
    return r;
  }

  int sync() override { return file_->sync(); }

 private:
  struct Page {
    std::uint64_t start = 0;
    std::vector<unsigned char> bytes;  // shorter than a page only at the end of the file
  };

  Page* find(std::uint64_t page) {
    auto f = map_.find(page);
    if (f == map_.end()) return nullptr;
    lru_.splice(lru_.end(), lru_, f->second);  // most recently used at the back
    return &*f->second;
  }

  std::uint64_t first_page(const Page& p) const { return p.start / ps_; }

  std::list<Page>::iterator drop(std::list<Page>::iterator it) {
    if (short_ == static_cast<std::int64_t>(first_page(*it))) short_ = -1;
    map_.erase(it->start / ps_);
    return lru_.erase(it);
  }

  // Reads count pages from page first on in one read and keeps them. -1 on a failure.
  int load(std::uint64_t first, int count) {
    std::vector<unsigned char> buf(ps_ * static_cast<std::uint64_t>(count));
    const long got = file_->read_at(first * ps_, buf.data(), buf.size());
    if (got < 0) return -1;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t lo = ps_ * static_cast<std::uint64_t>(i);
      if (static_cast<std::uint64_t>(got) <= lo && i > 0) break;
      const std::uint64_t k = std::min<std::uint64_t>(ps_, static_cast<std::uint64_t>(got) - std::min<std::uint64_t>(lo, got));
      if (map_.count(first + i) != 0) continue;
      while (lru_.size() >= cap_) drop(lru_.begin());
      if (k < ps_) {
        // The end of the file: a short page held before is out of date.
        if (short_ >= 0) drop(map_.find(static_cast<std::uint64_t>(short_))->second);
        short_ = static_cast<std::int64_t>(first + i);
      }
      lru_.push_back(Page{(first + i) * ps_, std::vector<unsigned char>(buf.begin() + lo, buf.begin() + lo + k)});
      map_[first + i] = std::prev(lru_.end());
    }
    return 1;
  }

  std::unique_ptr<mv::File> file_;
  std::uint64_t ps_;
  std::size_t cap_;
  std::list<Page> lru_;  // least recently used first
  std::unordered_map<std::uint64_t, std::list<Page>::iterator> map_;
  std::int64_t short_ = -1;  // the page held that is shorter than a page (the file's end), or -1
};

}  // namespace

std::unique_ptr<mv::File> cached_file(std::unique_ptr<mv::File> file, int pagesize, int pages) {
  if (file == nullptr) return nullptr;
  return std::make_unique<CachedFile>(std::move(file), pagesize, pages);
}

}  // namespace isam
