// The database checker (check.h).
//
// One pass over each file, in large sequential reads: the index file by the tree verifier,
// which hands over every entry as it walks the leaves; then the data file's chain, whose records
// are checked, and keyed for every index, as they come. The bookkeeping is sorted vectors: the
// tree's record keys by (index number, position), the free-space entries by their numbers.
#include "db/isam/check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "db/isam/internal.h"

namespace {

using isamformat::kFreePositionByte;
using isamformat::kFreeSizeByte;

// Reads the data file block by block into maps of records and free blocks, then walks the index
// tree once and sorts its entries by their first byte into directory, free-space entries and
// record keys. With the tree closed, the two sides are compared in memory: keys rebuilt from the
// records are struck off those found, the rest are surplus, and free-space entries are matched
// with free blocks in both directions. Faults gather as messages in one result. The work ends
// early where later comparisons would have nothing to rest on, as after a bad header or a damaged
// tree.
std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0) {
  char buf[200];
  // Arguments that the format does not use are ignored, so one helper serves messages with up to
  // three numbers. Every number is passed as long long and needs an ll conversion; text past 199
  // characters is cut.
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Gives the position of the first field that same_name accepts, or -1 when there is none.
int find_field(const std::vector<std::string>& names, const std::string& n) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (isam::same_name(names[i].c_str(), n.c_str())) return static_cast<int>(i);
  return -1;
}

// The data file is read in pieces of this many bytes (a block never is longer than 32769).
constexpr std::size_t kReadBytes = 1 << 20;

struct DirEntry {
  int number = 0;
  std::string name;
  ISAMIDX idx;  // number and key fields, for building the keys of the records
};

// A record key of the tree: its index number and data value (the record's position), its bytes
// in the arena, and whether a record has claimed it.
struct TreeKey {
  int number;
  std::int32_t pos;
  std::size_t off;
  int len;
  bool matched;
};

// The tree's entries, as the verifier hands them over.
struct Entries : cbtentryvisitor {
  std::vector<unsigned char> arena;
  struct Raw {
    std::size_t off;
    int len;
    std::int32_t data;
  };
  std::vector<Raw> list;
  void entry(const unsigned char* key, int len, std::int32_t data) override {
    list.push_back({arena.size(), len, data});
    arena.insert(arena.end(), key, key + len);
  }
};

// Reads the data file forward in large pieces: at(p, n) makes bytes p .. p+n-1 available.
class Reader {
 public:
  Reader(mv::File& f, std::int64_t size) : f_(f), size_(size) {}
  // The n bytes at p, or null when they cannot be read.
  const unsigned char* at(std::int64_t p, std::size_t n) {
    if (p >= from_ && p + static_cast<std::int64_t>(n) <= from_ + static_cast<std::int64_t>(len_))
      return buf_.data() + (p - from_);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(std::max(n, kReadBytes), size_ - p));
    if (want < n) return nullptr;
    buf_.resize(want);
    const long got = f_.read_at(static_cast<std::uint64_t>(p), buf_.data(), want);
    from_ = p;
    len_ = got < 0 ? 0 : static_cast<std::size_t>(got);
    return len_ >= n ? buf_.data() : nullptr;
  }

 private:
  mv::File& f_;
  std::int64_t size_;
  std::vector<unsigned char> buf_;
  std::int64_t from_ = 0;
  std::size_t len_ = 0;
};

}  // namespace

isamcheckresult isamcheck(const char* name) {
  isamcheckresult res;
  isamerrno = 0;
  if (cbtbufsize() == 0 && isaminit(5, 512) != 1) {
    res.faults.push_back(std::string("cannot initialise the record manager: ") + isamerrmsg(isamerrno));
    res.opened = false;
    return res;
  }
  std::string data, datahost, index, indexhost;
  if (!isam::database_paths(name, &data, &datahost, &index, &indexhost)) {
    res.faults.push_back(std::string("bad database name: ") + isamerrmsg(isamerrno));
    res.opened = false;
    return res;
  }
  if (isam::find_open(data) != nullptr) {
    res.faults.push_back(datahost + " is open; close it before checking");
    res.opened = false;
    return res;
  }
  isampairmarks before;
  const bool marked = isam::read_marks(datahost, indexhost, &before);
  std::unique_ptr<mv::File> f = mv::file_system().open(datahost, mv::OpenMode::read_only);
  if (f == nullptr) {
    res.faults.push_back(datahost + ": cannot open the data file: " + std::strerror(errno));
    res.opened = false;
    return res;
  }
  // ---- The data file's header.
  const std::int64_t size = f->size();
  res.datasize = size;
  unsigned char h[4];
  if (size < 4 || f->read_at(0, h, 4) != 4) {
    res.faults.push_back("data file: the header is cut off");
    return res;
  }
  const int blocklen = h[0] | (h[1] << 8);
  const int count = h[2] | (h[3] << 8);
  std::vector<std::string> fieldnames;
  {
    std::vector<unsigned char> names(static_cast<std::size_t>(blocklen));
    if (4 + blocklen > size ||
        (blocklen > 0 && f->read_at(4, names.data(), names.size()) != blocklen)) {
      res.faults.push_back(
          fmt("data file: the field-name block (%lld bytes) runs past the end", blocklen));
      return res;
    }
    if (!isam::parse_header(names, count, &fieldnames)) {
      res.faults.push_back(
          fmt("data file: the header names do not match its field count %lld", count));
      return res;
    }
  }
  // ---- The index file: its header block, its tree and every entry.
  std::vector<std::string> index_faults;  // reported after the data file's
  bool compare = false;                   // the tree is sound: its entries are compared
  std::vector<std::string> entry_faults;
  std::vector<DirEntry> directory;  // by index number
  bool has_physical = false;
  std::vector<unsigned char> keybytes;
  std::vector<TreeKey> keys;
  std::vector<std::pair<std::int32_t, std::int32_t>> freepos;   // (position, content length)
  std::vector<std::pair<std::int32_t, std::int32_t>> freesize;  // (content length, position)
  isam::retry_unclosed();
  cbthandle* ih = cbtopen(indexhost, isam::keycmp);
  if (ih == nullptr) {
    index_faults.push_back("index file " + indexhost + fmt(": cannot be opened (cbterrno %lld)", cbterrno));
  } else {
    {
      // The header block past its fields (offset 26 on) is zero.
      std::unique_ptr<mv::File> x = mv::file_system().open(indexhost, mv::OpenMode::read_only);
      unsigned char two[2];
      if (x != nullptr && x->read_at(0, two, 2) == 2) {
        int bs = static_cast<std::int16_t>(static_cast<std::uint16_t>(two[0] | (two[1] << 8)));
        std::vector<unsigned char> head(bs > 26 ? static_cast<std::size_t>(bs) : 0);
        if (!head.empty() && x->read_at(0, head.data(), head.size()) == bs) {
          for (std::size_t i = 26; i < head.size(); ++i) {
            if (head[i] != 0) {
              index_faults.push_back(
                  fmt("index file: the header block holds a non-zero byte at offset %lld, past its "
                      "fields",
                      static_cast<long long>(i)));
              break;
            }
          }
        }
      }
    }
    Entries entries;
    cbtverifyresult v = cbtverify(ih, &entries);
    isam::close_tree(ih);
    for (const std::string& s : v.faults) index_faults.push_back("index file: " + s);
    if (!v.ok()) {
      index_faults.push_back(
          "index file: the entries were not compared with the data file (the tree is damaged)");
    } else {
      compare = true;
      for (const Entries::Raw& e : entries.list) {
        const unsigned char* key = entries.arena.data() + e.off;
        const int len = e.len;
        const std::int32_t d = e.data;
        if (len == 0) {
          entry_faults.push_back("index file: an entry with an empty key");
          continue;
        }
        const unsigned char kind = key[0];
        if (kind == isamformat::kDirectoryByte) {
          DirEntry de;
          int at = 1;
          while (at < len && key[at] != 0) de.name += static_cast<char>(key[at++]);
          ++at;
          std::string fld;
          bool bad = key[len - 1] != 0;
          std::vector<int> keyfields;
          for (; at < len; ++at) {
            if (key[at] != 0) {
              fld += static_cast<char>(key[at]);
              continue;
            }
            int fi = find_field(fieldnames, fld);
            if (fi < 0) {
              entry_faults.push_back("directory: index " + quoted(de.name) +
                                     " names the unknown field " + quoted(fld));
              bad = true;
            }
            keyfields.push_back(fi);
            fld.clear();
          }
          // The Physical Index's entry is written once, when the file is made: exactly 00h, its
          // name, NUL, no key fields, number 0. Any other entry naming it, or any other entry
          // numbered 0, is damage.
          const bool names_physical =
              isam::same_name(de.name.c_str(), isamformat::kPhysicalIndexName);
          const std::string exact =
              std::string(1, '\0') + isamformat::kPhysicalIndexName + std::string(1, '\0');
          if ((d == 0 || names_physical) && (d != 0 || std::string(key, key + len) != exact)) {
            entry_faults.push_back(fmt("directory: the entry of the Physical Index is damaged "
                                       "(number %lld, key of %lld bytes)",
                                       d, len) +
                                   " (" + quoted(de.name) + ")");
            continue;
          }
          const bool used = d == 0 ? has_physical
                                   : std::any_of(directory.begin(), directory.end(),
                                                 [&](const DirEntry& x) { return x.number == d; });
          if (d < 0 || d > isamformat::kLastIndexNumber) {
            entry_faults.push_back(fmt("directory: index number %lld is out of range", d) + " (" +
                                   quoted(de.name) + ")");
          } else if (used) {
            entry_faults.push_back(fmt("directory: index number %lld is used twice", d));
          } else if (!bad) {
            if (d == 0) {
              has_physical = true;
            } else {
              de.number = d;
              de.idx.number = d;
              de.idx.keyfields = std::move(keyfields);
              directory.push_back(std::move(de));
            }
          }
        } else if (kind == kFreePositionByte) {
          if (len != 5) {
            entry_faults.push_back(fmt("free space: a position entry of %lld bytes", len));
            continue;
          }
          std::int32_t p = static_cast<std::int32_t>((std::uint32_t(key[1]) << 24) |
                                                     (std::uint32_t(key[2]) << 16) |
                                                     (std::uint32_t(key[3]) << 8) | key[4]);
          // In a sound tree the entries come in key order: two of one position lie side by side.
          if (!freepos.empty() && freepos.back().first == p) {
            entry_faults.push_back(fmt("free space: two position entries for %lld", p));
            freepos.back().second = d;
          } else {
            freepos.push_back({p, d});
          }
        } else if (kind == kFreeSizeByte) {
          if (len != 3) {
            entry_faults.push_back(fmt("free space: a size entry of %lld bytes", len));
            continue;
          }
          freesize.push_back({(key[1] << 8) | key[2], d});
        } else if (kind >= isamformat::kFirstIndexNumber && kind <= isamformat::kLastIndexNumber) {
          keys.push_back({kind, d, keybytes.size(), len, false});
          keybytes.insert(keybytes.end(), key, key + len);
          ++res.keys;
        } else {
          entry_faults.push_back(
              fmt("index file: an entry with the unknown first byte %02llXh", kind));
        }
      }
      std::sort(directory.begin(), directory.end(),
                [](const DirEntry& a, const DirEntry& b) { return a.number < b.number; });
      std::stable_sort(keys.begin(), keys.end(), [](const TreeKey& a, const TreeKey& b) {
        return a.number != b.number ? a.number < b.number : a.pos < b.pos;
      });
      std::sort(freepos.begin(), freepos.end());
      std::sort(freesize.begin(), freesize.end());
      freesize.erase(std::unique(freesize.begin(), freesize.end()), freesize.end());
      res.indexes = static_cast<std::int64_t>(directory.size());
    }
  }
  // ---- The data file's chain: every record, its fields and its keys.
  std::vector<std::string> key_faults;
  std::vector<std::int32_t> records;                     // positions, in file order
  std::vector<std::pair<std::int32_t, int>> freeblocks;  // (position, content length)
  std::vector<unsigned char> built;
  std::vector<const char*> ptrs(static_cast<std::size_t>(count) + 1, nullptr);
  Reader in(*f, size);
  std::int64_t pos = 4 + blocklen;
  while (pos < size) {
    const unsigned char* lw = pos + 2 <= size ? in.at(pos, 2) : nullptr;
    if (lw == nullptr) {
      res.chain_break = pos;
      res.faults.push_back(
          fmt("data file: the length word at %lld is cut off by the end of the file", pos));
      break;
    }
    const int length = static_cast<std::int16_t>(static_cast<std::uint16_t>(lw[0] | (lw[1] << 8)));
    if (length == 0) {
      res.chain_break = pos;
      res.faults.push_back(
          fmt("data file: zero length word at %lld; %lld bytes behind it are unreachable", pos,
              size - pos - 2));
      break;
    }
    const std::int64_t content = length < 0 ? -std::int64_t(length) : length;
    if (pos + 2 + content > size) {
      res.chain_break = pos;
      res.faults.push_back(
          fmt("data file: the block at %lld (length word %lld) runs past the end of the file (%lld "
              "bytes)",
              pos, length, size));
      break;
    }
    if (length < 0) {
      freeblocks.push_back({static_cast<std::int32_t>(pos), -length});
      ++res.freeblocks;
      res.freebytes += -length;
      pos += content + 2;
      continue;
    }
    const unsigned char* block = in.at(pos, static_cast<std::size_t>(content) + 2);
    if (block == nullptr) {
      res.faults.push_back(fmt("data file: the record at %lld cannot be read", pos));
      break;
    }
    // The fields, each ended by its NUL inside the block: pointers into the read buffer.
    const char* c = reinterpret_cast<const char*>(block + 2);
    const std::size_t n = static_cast<std::size_t>(content);
    int found = 0;
    std::size_t at = 0;
    while (found < count && at < n) {
      const void* nul = std::memchr(c + at, 0, n - at);
      if (nul == nullptr) break;
      ptrs[static_cast<std::size_t>(found++)] = c + at;
      at = static_cast<std::size_t>(static_cast<const char*>(nul) - c) + 1;
    }
    if (found < count)
      res.faults.push_back(
          fmt("data file: the record at %lld holds %lld of %lld fields", pos, found, count));
    else if (n - at > 2)
      res.faults.push_back(fmt("data file: the record at %lld has %lld bytes behind its last field",
                               pos, static_cast<long long>(n - at)));
    res.sparebytes += static_cast<std::int64_t>(n - at);
    for (int i = found; i < count; ++i) ptrs[static_cast<std::size_t>(i)] = "";
    const std::int32_t p = static_cast<std::int32_t>(pos);
    records.push_back(p);
    ++res.records;
    // One key per record and index, built from its fields.
    for (DirEntry& de : directory) {
      isam::build_record_key(&de.idx, ptrs.data(), built, static_cast<std::size_t>(1) << 20);
      auto it = std::lower_bound(
          keys.begin(), keys.end(), std::pair{de.number, p}, [](const TreeKey& k, const auto& v) {
            return k.number != v.first ? k.number < v.first : k.pos < v.second;
          });
      bool claimed = false;
      for (; it != keys.end() && it->number == de.number && it->pos == p && !claimed; ++it) {
        if (!it->matched && isam::keycmp(keybytes.data() + it->off, it->len, built.data(),
                                         static_cast<int>(built.size())) == 0)
          it->matched = claimed = true;
      }
      if (!claimed)
        key_faults.push_back(fmt("index ", 0) + quoted(de.name) +
                             fmt(": the record at %lld has no key built from its fields", p));
    }
    pos += content + 2;
  }
  f.reset();
  // ---- What the index file says against the data file, in the order of its entries.
  for (std::string& s : index_faults) res.faults.push_back(std::move(s));
  if (ih == nullptr || !compare) return res;
  for (std::string& s : entry_faults) res.faults.push_back(std::move(s));
  if (!has_physical) res.faults.push_back("directory: the Physical Index is missing");
  for (std::string& s : key_faults) res.faults.push_back(std::move(s));
  for (const TreeKey& k : keys) {
    if (k.matched) continue;
    auto dit = std::find_if(directory.begin(), directory.end(),
                            [&](const DirEntry& d) { return d.number == k.number; });
    const std::string iname =
        dit != directory.end() ? quoted(dit->name) : fmt("number %lld", k.number);
    if (dit == directory.end())
      res.faults.push_back(
          "index " + iname +
          fmt(": a key for position %lld, but the directory has no such index", k.pos));
    else if (std::binary_search(records.begin(), records.end(), k.pos))
      res.faults.push_back(
          "index " + iname +
          fmt(": a key for the record at %lld that its fields do not give (or a second one)",
              k.pos));
    else
      res.faults.push_back("index " + iname +
                           fmt(": a key for position %lld, where no record starts", k.pos));
  }
  // Free space: every free block has both entries, every entry names a free block of its size.
  auto by_pos = [](const std::pair<std::int32_t, int>& e, std::int32_t v) { return e.first < v; };
  // A free block with neither entry is no fault: its entries may have waited in memory when a
  // session ended without a close, and every open that reads the chain takes it from there.
  for (const auto& [p, s] : freeblocks) {
    auto it = std::lower_bound(freepos.begin(), freepos.end(), p, by_pos);
    const bool positioned = it != freepos.end() && it->first == p;
    const bool sized = std::binary_search(freesize.begin(), freesize.end(),
                                          std::pair<std::int32_t, std::int32_t>{s, p});
    if (!positioned && !sized) {
      ++res.unlisted;
      continue;
    }
    if (!positioned)
      res.faults.push_back(
          fmt("free space: the free block at %lld (%lld bytes) has no position entry", p, s));
    else if (it->second != s)
      res.faults.push_back(
          fmt("free space: the position entry of the free block at %lld says %lld bytes, not %lld",
              p, it->second, s));
    if (!sized)
      res.faults.push_back(
          fmt("free space: the free block at %lld (%lld bytes) has no size entry", p, s));
  }
  for (const auto& [p, s] : freepos) {
    auto it = std::lower_bound(freeblocks.begin(), freeblocks.end(), p, by_pos);
    if (it == freeblocks.end() || it->first != p)
      res.faults.push_back(
          fmt("free space: a position entry names %lld (%lld bytes), where no free block starts", p,
              s));
  }
  for (const auto& [s, p] : freesize) {
    auto it = std::lower_bound(freeblocks.begin(), freeblocks.end(), p, by_pos);
    if (it == freeblocks.end() || it->first != p || it->second != s)
      res.faults.push_back(fmt(
          "free space: a size entry names %lld bytes at %lld, which is no free block of that size",
          s, p));
  }
  // What isamopenchecked may rely on: the pair as the check began to read it, unchanged since.
  isampairmarks after;
  res.seen = marked && isam::read_marks(datahost, indexhost, &after) && after == before;
  res.marks = before;
  res.free_blocks = std::move(freeblocks);
  return res;
}
