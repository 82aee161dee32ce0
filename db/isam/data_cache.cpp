#include "db/isam/data_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

namespace isam {

namespace {

// Pages hold the file as written through the cache: a page's bytes are the file's bytes of its
// range up to the file's end (so only the page of the end is short). Every page with a pending
// byte is held until the pending writes go down; a page that is not held has none, and reads as
// the disk has it. The file never has a gap past what the disk holds: a write that would leave
// one goes to the file at once.
class CachedFile : public DataCache {
 public:
  CachedFile(std::unique_ptr<mv::File> file, int pagesize, int pages)
      : file_(std::move(file)), ps_(static_cast<std::uint64_t>(std::max(pagesize, 64))),
        cap_(static_cast<std::size_t>(std::max(pages, 2))) {}

  long read_at(std::uint64_t off, void* buf, std::size_t n) override {
    if (n == 0) return 0;
    const std::int64_t sz = size();
    if (sz < 0) return -1;
    if (n > ps_) return read_long(off, buf, n, sz);
    if (off >= static_cast<std::uint64_t>(sz)) return 0;
    const std::uint64_t first = off / ps_, last = (std::min<std::uint64_t>(off + n, sz) - 1) / ps_;
    Page* a = find(first);
    Page* b = last != first ? find(last) : nullptr;
    if (a == nullptr || (last != first && b == nullptr)) {
      // A read in a run through the file: served by the read-ahead window (the pages it misses
      // hold no pending byte, so the disk's bytes are the file's).
      if (a == nullptr && (last == first || b == nullptr) && windowed(off, n, static_cast<std::uint64_t>(sz), buf))
        return static_cast<long>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(sz) - off));
      // One read for what is missing: both pages when neither is held.
      const bool both = a == nullptr && last != first && b == nullptr;
      const std::uint64_t from = a == nullptr ? first : last;
      if (load(from, both ? 2 : 1, static_cast<std::uint64_t>(sz)) < 0) return -1;
      a = find(first);
      b = last != first ? find(last) : nullptr;
      if (a == nullptr || (last != first && b == nullptr)) return read_long(off, buf, n, sz);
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
    if (n == 0) return 0;
    ++seq_;
    win_.clear();
    const std::int64_t sz = size();
    if (sz < 0) return -1;
    const auto* in = static_cast<const unsigned char*>(buf);
    if (n > ps_ || off > static_cast<std::uint64_t>(sz)) return write_now(off, in, n, sz);
    const std::uint64_t first = off / ps_, last = (off + n - 1) / ps_;
    // The pages it covers, held.
    if (load(first, last != first ? 2 : 1, off + n) < 0) return -1;
    Page* a = find(first);
    Page* b = last != first ? find(last) : nullptr;
    if (a == nullptr || (last != first && b == nullptr)) return write_now(off, in, n, sz);
    log(off, in, n);
    for (Page* p : {a, b}) {
      if (p == nullptr) continue;
      const std::uint64_t lo = std::max(off, p->start), hi = std::min(off + n, p->start + ps_);
      if (hi > p->start + p->bytes.size()) p->bytes.resize(hi - p->start);
      std::memcpy(p->bytes.data() + (lo - p->start), in + (lo - off), hi - lo);
      mark_dirty(*p);
    }
    size_ = std::max<std::int64_t>(sz, static_cast<std::int64_t>(off + n));
    // Pending bytes are bounded by the cache: past it they go down now (a failure keeps them
    // for the next write_back, which reports it).
    if (log_bytes_ > cap_ * ps_) write_back();
    return static_cast<long>(n);
  }

  std::int64_t size() override {
    if (size_ < 0) {
      const std::int64_t d = disk_size();
      if (d < 0) return -1;
      size_ = d;
      for (const Entry& e : log_) size_ = std::max<std::int64_t>(size_, static_cast<std::int64_t>(e.end()));
    }
    return size_;
  }

  int truncate(std::uint64_t n) override {
    ++seq_;
    win_.clear();
    const std::int64_t sz = size();
    const std::int64_t d = disk_size();
    if (sz < 0 || d < 0) return -1;
    if (n >= static_cast<std::uint64_t>(d) && n <= static_cast<std::uint64_t>(sz)) {
      // Past what the disk holds: only pending bytes are cut.
      std::vector<Entry> kept;
      for (Entry& e : log_) {
        if (e.off >= n) continue;
        if (e.end() > n) e.bytes.resize(n - e.off);
        kept.push_back(std::move(e));
      }
      log_ = std::move(kept);
      log_bytes_ = 0;
      for (const Entry& e : log_) log_bytes_ += e.bytes.size();
      cut_pages(n);
      size_ = static_cast<std::int64_t>(n);
      return 0;
    }
    if (write_back() != 0) return -1;
    const int r = file_->truncate(n);
    if (r != 0) {
      drop_all();
      disk_ = size_ = -1;
      return r;
    }
    // A short page the file now grows past would not hold the bytes in a row.
    for (auto it = lru_.begin(); it != lru_.end();)
      it = it->bytes.size() < ps_ && it->start + it->bytes.size() < n ? drop(it) : std::next(it);
    cut_pages(n);
    disk_ = size_ = static_cast<std::int64_t>(n);
    return 0;
  }

  int sync() override {
    if (write_back() != 0) return -1;
    return file_->sync();
  }

  int write_back() override {
    if (!log_.empty()) win_.clear();
    std::size_t i = 0;
    for (; i < log_.size(); ++i) {
      const Entry& e = log_[i];
      const std::int64_t d = disk_size();
      const long r = d < 0 ? -1 : file_->write_at(e.off, e.bytes.data(), e.bytes.size());
      if (r != static_cast<long>(e.bytes.size())) {
        const int err = d < 0 ? EIO : errno;
        // What a failing write that grows the file put down is cut off again.
        if (d >= 0 && e.end() > static_cast<std::uint64_t>(d) && file_->truncate(static_cast<std::uint64_t>(d)) != 0)
          disk_ = -1;
        log_.erase(log_.begin(), log_.begin() + static_cast<long>(i));
        log_bytes_ = 0;
        for (const Entry& k : log_) log_bytes_ += k.bytes.size();
        // Only the pages of what is still pending stay changed.
        clear_dirty();
        for (const Entry& k : log_)
          for (std::uint64_t pg = k.off / ps_; pg <= (k.end() - 1) / ps_; ++pg)
            if (auto f = map_.find(pg); f != map_.end()) mark_dirty(*f->second);
        errno = err;
        return -1;
      }
      disk_ = std::max<std::int64_t>(d, static_cast<std::int64_t>(e.end()));
    }
    log_.clear();
    log_bytes_ = 0;
    clear_dirty();
    return 0;
  }

  std::size_t pending() const override { return log_.size(); }

  std::uint64_t writes_made() const override { return seq_; }
  std::uint64_t oldest_pending() const override {
    return log_.empty() ? ~std::uint64_t(0) : log_.front().first;
  }

  std::size_t page_size() const override { return static_cast<std::size_t>(ps_); }

  // The bytes of pages that are not held are the disk's (pending bytes are in held pages), so
  // such a read goes to the file as it is.
  long read_passing(std::uint64_t off, void* buf, std::size_t n) override {
    if (n == 0 || n > ps_ || lru_.size() < cap_) return read_at(off, buf, n);
    const std::int64_t sz = size();
    const std::int64_t d = disk_size();
    if (sz < 0 || d < 0) return -1;
    if (off >= static_cast<std::uint64_t>(sz)) return 0;
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(sz) - off));
    const std::uint64_t first = off / ps_, last = (off + len - 1) / ps_;
    if (map_.count(first) == 0 && map_.count(last) == 0 && windowed(off, len, static_cast<std::uint64_t>(sz), buf))
      return static_cast<long>(len);
    const bool run = last_read_ >= 0 && (first == static_cast<std::uint64_t>(last_read_) || first == static_cast<std::uint64_t>(last_read_) + 1);
    if (off + len > static_cast<std::uint64_t>(d) || map_.count(first) != 0 || map_.count(last) != 0)
      return read_at(off, buf, n);
    // A miss away from the last page read, after a miss that was one too: random reads. The
    // first miss off a run still loads its page, since the run may go on from there.
    const bool random = !run && jumped_;
    jumped_ = !run;
    if (!random) return read_at(off, buf, n);
    const long got = file_->read_at(off, buf, len);
    if (got < 0) return -1;
    last_read_ = static_cast<std::int64_t>(last);
    run_end_ = off + static_cast<std::uint64_t>(got);
    return got;
  }

 private:
  struct Page {
    std::uint64_t start = 0;
    std::vector<unsigned char> bytes;  // shorter than a page only at the end of the file
    bool dirty = false;                // holds pending bytes
  };

  // A pending write, and the number of the first write joined into it.
  struct Entry {
    std::uint64_t off = 0;
    std::vector<unsigned char> bytes;
    std::uint64_t first = 0;
    std::uint64_t end() const { return off + bytes.size(); }
  };

  std::int64_t disk_size() {
    if (disk_ < 0) disk_ = file_->size();
    return disk_;
  }

  Page* find(std::uint64_t page) {
    auto f = map_.find(page);
    if (f == map_.end()) return nullptr;
    lru_.splice(lru_.end(), lru_, f->second);  // most recently used at the back
    return &*f->second;
  }

  std::list<Page>::iterator drop(std::list<Page>::iterator it) {
    map_.erase(it->start / ps_);
    return lru_.erase(it);
  }

  void drop_all() {
    lru_.clear();
    map_.clear();
    dirty_.clear();
  }

  void mark_dirty(Page& p) {
    if (!p.dirty) dirty_.push_back(p.start / ps_);
    p.dirty = true;
  }

  void clear_dirty() {
    for (std::uint64_t pg : dirty_)
      if (auto f = map_.find(pg); f != map_.end()) f->second->dirty = false;
    dirty_.clear();
  }

  // Pages past n go, the one n falls in is cut at n.
  void cut_pages(std::uint64_t n) {
    for (auto it = lru_.begin(); it != lru_.end();) {
      if (it->start >= n) {
        it = drop(it);
      } else {
        if (it->start + it->bytes.size() > n) it->bytes.resize(n - it->start);
        ++it;
      }
    }
  }

  // Room for k more pages: the least recently used go, and when one holds pending bytes, every
  // pending write goes down first. False when that fails.
  // The page of the file's end (the short one) is passed over once while another can go:
  // appends land in it, and it would be read again for the next one.
  bool make_room(std::size_t k) {
    bool kept_end = false;
    while (!lru_.empty() && lru_.size() + k > cap_) {
      if (!kept_end && lru_.size() > 1 && lru_.front().bytes.size() < ps_) {
        lru_.splice(lru_.end(), lru_, lru_.begin());
        kept_end = true;
        continue;
      }
      if (lru_.front().dirty && write_back() != 0) return false;
      drop(lru_.begin());
    }
    return true;
  }

  // Makes count pages from page first on held, the ones held already made most recent first
  // (so that the room made keeps them): the others read from the disk in one read, or made
  // empty when they start at or past what the disk holds (a page there that is not held has no
  // bytes). No page starts past limit (the file's end, or the end of the write the pages are
  // for), so only the page of the end is ever short. -1 on a failure.
  int load(std::uint64_t first, int count, std::uint64_t limit) {
    while (count > 1 && (first + static_cast<std::uint64_t>(count) - 1) * ps_ > limit) --count;
    std::size_t need = 0;
    for (int i = 0; i < count; ++i)
      if (find(first + i) == nullptr) ++need;
    if (need == 0) return 1;
    // The read starts at the first page missing.
    while (map_.count(first) != 0) ++first, --count;
    // Room first: a write-back it makes must come before the read.
    if (!make_room(need)) return -1;
    const std::int64_t d = disk_size();
    if (d < 0) return -1;
    std::vector<unsigned char> buf;
    long got = 0;
    last_read_ = static_cast<std::int64_t>(first + static_cast<std::uint64_t>(count) - 1);
    if (first * ps_ < static_cast<std::uint64_t>(d)) {
      buf.resize(ps_ * static_cast<std::uint64_t>(count));
      got = file_->read_at(first * ps_, buf.data(), buf.size());
      if (got < 0) return -1;
      run_end_ = first * ps_ + static_cast<std::uint64_t>(got);
    }
    for (int i = 0; i < count; ++i) {
      const std::uint64_t lo = ps_ * static_cast<std::uint64_t>(i);
      if (map_.count(first + i) != 0) continue;
      const std::uint64_t k = std::min<std::uint64_t>(ps_, static_cast<std::uint64_t>(got) - std::min<std::uint64_t>(lo, got));
      lru_.push_back(Page{(first + i) * ps_, std::vector<unsigned char>(buf.begin() + static_cast<long>(std::min<std::uint64_t>(lo, buf.size())),
                                                                        buf.begin() + static_cast<long>(std::min<std::uint64_t>(lo + k, buf.size())))});
      map_[first + i] = std::prev(lru_.end());
    }
    return 1;
  }

  // The read-ahead window: a read of bytes the disk holds, next to where the last read from the
  // disk ended (a run through the file: a scan, a walk in file order), is served from one read
  // of kWindow bytes from its page on; the following reads of the run are served from it. The
  // window holds the disk's bytes: every write, cut and write-back drops it, and a read that
  // finds its bytes in held pages (where pending bytes live) takes them from there. True when
  // [off, off + n) was copied to out.
  bool windowed(std::uint64_t off, std::size_t n, std::uint64_t sz, void* out) {
    const std::uint64_t end = std::min<std::uint64_t>(off + n, sz);
    if (end <= off) return false;
    if (win_.empty() || off < win_at_ || end > win_at_ + win_.size()) {
      const std::int64_t d = disk_size();
      if (d < 0 || end > static_cast<std::uint64_t>(d)) return false;
      // In a run: it reaches to within a page of where the last read ended and starts no further
      // than a page past it, as the miss before it did (one such miss among random reads opens
      // no window).
      if (run_end_ == 0 || end + ps_ < run_end_ || off > run_end_ + ps_) {
        in_run_ = 0;
        return false;
      }
      if (++in_run_ < 2) return false;
      const std::uint64_t from = off / ps_ * ps_;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, static_cast<std::uint64_t>(d) - from));
      if (from + want < end) return false;
      win_.resize(want);
      const long got = file_->read_at(from, win_.data(), want);
      if (got < 0 || from + static_cast<std::uint64_t>(got) < end) {
        win_.clear();
        return false;
      }
      win_.resize(static_cast<std::size_t>(got));
      win_at_ = from;
      run_end_ = from + static_cast<std::uint64_t>(got);
    }
    std::memcpy(out, win_.data() + (off - win_at_), end - off);
    return true;
  }

  // Copies the bytes [lo, hi) of the held pages to out; false when a page is not held.
  bool peek(std::uint64_t lo, std::uint64_t hi, unsigned char* out) {
    for (std::uint64_t at = lo; at < hi;) {
      auto f = map_.find(at / ps_);
      if (f == map_.end()) return false;
      const Page& p = *f->second;
      const std::uint64_t k = std::min(hi, p.start + ps_) - at;
      if (at + k > p.start + p.bytes.size()) return false;
      std::memcpy(out, p.bytes.data() + (at - p.start), k);
      out += k;
      at += k;
    }
    return true;
  }

  // Adds a write to the pending list: joined to the last one when it touches it, or lies
  // within two pages of it with the bytes between held (they go down as they are now).
  void log(std::uint64_t off, const unsigned char* in, std::size_t n) {
    log_bytes_ += n;
    if (!log_.empty()) {
      Entry& e = log_.back();
      const std::uint64_t lo = std::min(off, e.off), hi = std::max<std::uint64_t>(off + n, e.end());
      if (off == e.end()) {
        e.bytes.insert(e.bytes.end(), in, in + n);
        return;
      }
      const bool touches = off <= e.end() && off + n >= e.off;
      if (touches || hi - lo <= 2 * ps_) {
        std::vector<unsigned char> joined(hi - lo);
        const bool gap_held = touches || (off > e.end() ? peek(e.end(), off, joined.data() + (e.end() - lo))
                                                       : peek(off + n, e.off, joined.data() + (off + n - lo)));
        if (gap_held) {
          log_bytes_ -= n + e.bytes.size();
          std::memcpy(joined.data() + (e.off - lo), e.bytes.data(), e.bytes.size());
          std::memcpy(joined.data() + (off - lo), in, n);
          e.off = lo;
          e.bytes = std::move(joined);
          log_bytes_ += e.bytes.size();
          return;
        }
      }
    }
    log_.push_back(Entry{off, std::vector<unsigned char>(in, in + n), seq_});
  }

  // A write that goes to the file at once, after what is pending; the pages it covers take it,
  // or go when it failed.
  long write_now(std::uint64_t off, const unsigned char* in, std::size_t n, std::int64_t sz) {
    if (write_back() != 0) return -1;
    const long r = file_->write_at(off, in, n);
    const bool ok = r == static_cast<long>(n);
    const std::uint64_t first = off / ps_, last = (off + n - 1) / ps_;
    // The page of the file's end, when the write starts past it, would not hold the bytes in a
    // row.
    const std::uint64_t endpage = static_cast<std::uint64_t>(sz) / ps_;
    if (endpage < first)
      if (auto f = map_.find(endpage); f != map_.end()) drop(f->second);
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
    };
    // The pages the write covers: looked up one by one, or, for a write longer than the
    // cache, found by walking it.
    if (last - first + 1 <= map_.size()) {
      for (std::uint64_t pg = first; pg <= last; ++pg)
        if (auto f = map_.find(pg); f != map_.end()) over(f->second);
    } else {
      for (auto it = lru_.begin(); it != lru_.end();) {
        auto next = std::next(it);
        const std::uint64_t pg = it->start / ps_;
        if (pg >= first && pg <= last) over(it);
        it = next;
      }
    }
    if (ok) {
      disk_ = std::max<std::int64_t>(sz, static_cast<std::int64_t>(off + n));
      size_ = disk_;
    } else {
      disk_ = size_ = -1;
    }
    return r;
  }

  // A read longer than a page: the disk's bytes with the pending writes laid over them in
  // order (the bytes past what the disk holds all come from them).
  long read_long(std::uint64_t off, void* buf, std::size_t n, std::int64_t sz) {
    if (off >= static_cast<std::uint64_t>(sz)) return 0;
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(n, static_cast<std::uint64_t>(sz) - off));
    auto* out = static_cast<unsigned char*>(buf);
    long got = 0;
    if (windowed(off, len, static_cast<std::uint64_t>(sz), out)) {
      got = static_cast<long>(len);
    } else {
      got = file_->read_at(off, out, len);
      if (got > 0) run_end_ = off + static_cast<std::uint64_t>(got);
    }
    if (got < 0) return -1;
    std::memset(out + got, 0, len - static_cast<std::size_t>(got));
    for (const Entry& e : log_) {
      const std::uint64_t lo = std::max(off, e.off), hi = std::min<std::uint64_t>(off + len, e.end());
      if (lo < hi) std::memcpy(out + (lo - off), e.bytes.data() + (lo - e.off), hi - lo);
    }
    return static_cast<long>(len);
  }

  std::unique_ptr<mv::File> file_;
  std::uint64_t ps_;
  std::size_t cap_;
  std::list<Page> lru_;  // least recently used first
  std::unordered_map<std::uint64_t, std::list<Page>::iterator> map_;
  std::vector<std::uint64_t> dirty_;  // the pages marked dirty, each once
  std::vector<Entry> log_;            // pending writes, oldest first
  std::size_t log_bytes_ = 0;
  std::int64_t disk_ = -1;  // the file's length on the disk, -1 when it must be asked
  std::int64_t size_ = -1;  // its length with the pending writes, -1 when it must be worked out
  std::int64_t last_read_ = -1;  // the last page read from the disk, -1 when none
  std::uint64_t seq_ = 0;        // the number of the last write made
  static constexpr std::size_t kWindow = 64 * 1024;
  std::vector<unsigned char> win_;  // the read-ahead window: the disk's bytes from win_at_ on
  std::uint64_t win_at_ = 0;
  std::uint64_t run_end_ = 0;  // where the last read from the disk ended (0: none yet)
  int in_run_ = 0;             // misses in a row next to where the read before ended
  bool jumped_ = false;          // the last passing read that missed was away from last_read_
};

}  // namespace

std::unique_ptr<DataCache> cached_file(std::unique_ptr<mv::File> file, int pagesize, int pages) {
  if (file == nullptr) return nullptr;
  return std::make_unique<CachedFile>(std::move(file), pagesize, pages);
}

}  // namespace isam
