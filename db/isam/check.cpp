// The database checker (check.h).
#include "db/isam/check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "db/isam/internal.h"

namespace {

using isamformat::kFreePositionByte;
using isamformat::kFreeSizeByte;

std::string fmt(const char* f, long long a = 0, long long b = 0, long long c = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

struct Record {
  std::vector<std::string> fields;
};

struct DirEntry {
  std::string name;
  std::vector<int> keyfields;
};

// Reads the data file: header, chain, records and free blocks.
bool check_data(mv::File& f, isamcheckresult& res, std::vector<std::string>& fieldnames,
                std::map<std::int32_t, Record>& records, std::map<std::int32_t, int>& freeblocks) {
  std::int64_t size = f.size();
  res.datasize = size;
  unsigned char h[4];
  if (size < 4 || f.read_at(0, h, 4) != 4) {
    res.faults.push_back("data file: the header is cut off");
    return false;
  }
  int blocklen = h[0] | (h[1] << 8);
  int count = h[2] | (h[3] << 8);
  std::vector<unsigned char> names(static_cast<std::size_t>(blocklen));
  if (4 + blocklen > size || (blocklen > 0 && f.read_at(4, names.data(), names.size()) != blocklen)) {
    res.faults.push_back(fmt("data file: the field-name block (%lld bytes) runs past the end", blocklen));
    return false;
  }
  if (!isam::parse_header(names, count, &fieldnames)) {
    res.faults.push_back(fmt("data file: the header names do not match its field count %lld", count));
    return false;
  }
  std::int64_t pos = 4 + blocklen;
  std::vector<char> buf;
  while (pos < size) {
    unsigned char lw[2];
    if (pos + 2 > size || f.read_at(static_cast<std::uint64_t>(pos), lw, 2) != 2) {
      res.chain_break = pos;
      res.faults.push_back(fmt("data file: the length word at %lld is cut off by the end of the file", pos));
      return true;
    }
    int length = static_cast<std::int16_t>(static_cast<std::uint16_t>(lw[0] | (lw[1] << 8)));
    if (length == 0) {
      res.chain_break = pos;
      res.faults.push_back(fmt("data file: zero length word at %lld; %lld bytes behind it are unreachable", pos,
                               size - pos - 2));
      return true;
    }
    std::int64_t content = length < 0 ? -std::int64_t(length) : length;
    if (pos + 2 + content > size) {
      res.chain_break = pos;
      res.faults.push_back(fmt("data file: the block at %lld (length word %lld) runs past the end of the file (%lld bytes)",
                               pos, length, size));
      return true;
    }
    if (length < 0) {
      freeblocks[static_cast<std::int32_t>(pos)] = -length;
      ++res.freeblocks;
      res.freebytes += -length;
    } else {
      buf.assign(static_cast<std::size_t>(length), 0);
      if (f.read_at(static_cast<std::uint64_t>(pos) + 2, buf.data(), buf.size()) != length) {
        res.faults.push_back(fmt("data file: the record at %lld cannot be read", pos));
        return true;
      }
      Record r;
      std::size_t at = 0;
      while (static_cast<int>(r.fields.size()) < count && at < buf.size()) {
        const void* nul = std::memchr(buf.data() + at, 0, buf.size() - at);
        if (nul == nullptr) break;
        std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nul) - buf.data());
        r.fields.emplace_back(buf.data() + at, end - at);
        at = end + 1;
      }
      if (static_cast<int>(r.fields.size()) < count)
        res.faults.push_back(fmt("data file: the record at %lld holds %lld of %lld fields", pos,
                                 static_cast<long long>(r.fields.size()), count));
      else if (buf.size() - at > 2)
        res.faults.push_back(fmt("data file: the record at %lld has %lld bytes behind its last field", pos,
                                 static_cast<long long>(buf.size() - at)));
      res.sparebytes += static_cast<std::int64_t>(buf.size() - at);
      while (static_cast<int>(r.fields.size()) < count) r.fields.emplace_back();
      records[static_cast<std::int32_t>(pos)] = std::move(r);
      ++res.records;
    }
    pos += content + 2;
  }
  return true;
}

int find_field(const std::vector<std::string>& names, const std::string& n) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (isam::same_name(names[i].c_str(), n.c_str())) return static_cast<int>(i);
  return -1;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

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
  std::vector<std::string> fieldnames;
  std::map<std::int32_t, Record> records;
  std::map<std::int32_t, int> freeblocks;
  {
    std::unique_ptr<mv::File> f = mv::file_system().open(datahost, mv::OpenMode::read_only);
    if (f == nullptr) {
      res.faults.push_back(datahost + ": cannot open the data file: " + std::strerror(errno));
      res.opened = false;
      return res;
    }
    if (!check_data(*f, res, fieldnames, records, freeblocks)) return res;
  }
  isam::retry_unclosed();
  cbthandle* h = cbtopen(indexhost, isam::keycmp);
  if (h == nullptr) {
    res.faults.push_back("index file " + indexhost + fmt(": cannot be opened (cbterrno %lld)", cbterrno));
    return res;
  }
  {
    // The header block past its fields (offset 26 on) is zero.
    std::unique_ptr<mv::File> f = mv::file_system().open(indexhost, mv::OpenMode::read_only);
    unsigned char two[2];
    if (f != nullptr && f->read_at(0, two, 2) == 2) {
      int bs = static_cast<std::int16_t>(static_cast<std::uint16_t>(two[0] | (two[1] << 8)));
      std::vector<unsigned char> head(bs > 26 ? static_cast<std::size_t>(bs) : 0);
      if (!head.empty() && f->read_at(0, head.data(), head.size()) == bs) {
        for (std::size_t i = 26; i < head.size(); ++i) {
          if (head[i] != 0) {
            res.faults.push_back(fmt("index file: the header block holds a non-zero byte at offset %lld, past its fields",
                                     static_cast<long long>(i)));
            break;
          }
        }
      }
    }
  }
  cbtverifyresult v = cbtverify(h);
  for (const std::string& f : v.faults) res.faults.push_back("index file: " + f);
  if (!v.ok()) {
    res.faults.push_back("index file: the entries were not compared with the data file (the tree is damaged)");
    isam::close_tree(h);
    return res;
  }
  // Read every entry.
  std::map<int, DirEntry> directory;
  std::map<std::pair<int, std::int32_t>, std::vector<std::vector<unsigned char>>> keys;
  std::map<std::int32_t, std::int32_t> freepos;            // position entries
  std::set<std::pair<std::int32_t, std::int32_t>> freesize;  // (size, position)
  std::int32_t d = 0;
  std::vector<unsigned char> key;
  std::int64_t steps = 0;
  int r;
  while ((r = cbtnext(h, &d)) == 1 && steps++ <= v.entries) {
    int len = 0;
    if (cbtkeylen(h, &len) != 1 || len < 0) break;
    key.assign(static_cast<std::size_t>(len) + 1, 0);
    if (cbtkey(h, key.data(), len + 1) != 1) break;
    key.resize(static_cast<std::size_t>(len));
    if (len == 0) {
      res.faults.push_back("index file: an entry with an empty key");
      continue;
    }
    unsigned char kind = key[0];
    if (kind == isamformat::kDirectoryByte) {
      DirEntry e;
      std::size_t at = 1;
      while (at < key.size() && key[at] != 0) e.name += static_cast<char>(key[at++]);
      ++at;
      std::string fld;
      bool bad = key.back() != 0;
      for (; at < key.size(); ++at) {
        if (key[at] != 0) {
          fld += static_cast<char>(key[at]);
          continue;
        }
        int fi = find_field(fieldnames, fld);
        if (fi < 0) {
          res.faults.push_back("directory: index " + quoted(e.name) + " names the unknown field " + quoted(fld));
          bad = true;
        }
        e.keyfields.push_back(fi);
        fld.clear();
      }
      // The Physical Index's entry is written once, when the file is made: exactly 00h, its
      // name, NUL, no key fields, number 0. Any other entry naming it, or any other entry
      // numbered 0, is damage.
      const bool names_physical = isam::same_name(e.name.c_str(), isamformat::kPhysicalIndexName);
      const std::string exact = std::string(1, '\0') + isamformat::kPhysicalIndexName + std::string(1, '\0');
      if ((d == 0 || names_physical) &&
          (d != 0 || std::string(key.begin(), key.end()) != exact)) {
        res.faults.push_back(fmt("directory: the entry of the Physical Index is damaged (number %lld, key of %lld bytes)",
                                 d, len) +
                             " (" + quoted(e.name) + ")");
        continue;
      }
      if (d < 0 || d > isamformat::kLastIndexNumber) {
        res.faults.push_back(fmt("directory: index number %lld is out of range", d) + " (" + quoted(e.name) + ")");
      } else if (directory.count(d)) {
        res.faults.push_back(fmt("directory: index number %lld is used twice", d));
      } else if (!bad) {
        if (d == 0)
          for (std::size_t i = 0; i < fieldnames.size(); ++i) e.keyfields.push_back(static_cast<int>(i));
        directory[d] = e;
      }
    } else if (kind == kFreePositionByte) {
      if (len != 5) {
        res.faults.push_back(fmt("free space: a position entry of %lld bytes", len));
        continue;
      }
      std::int32_t p = static_cast<std::int32_t>((std::uint32_t(key[1]) << 24) | (std::uint32_t(key[2]) << 16) |
                                                 (std::uint32_t(key[3]) << 8) | key[4]);
      if (freepos.count(p)) res.faults.push_back(fmt("free space: two position entries for %lld", p));
      freepos[p] = d;
    } else if (kind == kFreeSizeByte) {
      if (len != 3) {
        res.faults.push_back(fmt("free space: a size entry of %lld bytes", len));
        continue;
      }
      freesize.insert({(key[1] << 8) | key[2], d});
    } else if (kind >= isamformat::kFirstIndexNumber && kind <= isamformat::kLastIndexNumber) {
      keys[{kind, d}].push_back(key);
      ++res.keys;
    } else {
      res.faults.push_back(fmt("index file: an entry with the unknown first byte %02llXh", kind));
    }
  }
  if (r == -1) res.faults.push_back(fmt("index file: stepping through the entries failed (cbterrno %lld)", cbterrno));
  isam::close_tree(h);
  if (!directory.count(0)) res.faults.push_back("directory: the Physical Index is missing");
  res.indexes = static_cast<std::int64_t>(directory.size()) - (directory.count(0) ? 1 : 0);
  // One key per record and index.
  std::vector<unsigned char> built;
  for (const auto& [pos, rec] : records) {
    std::vector<const char*> ptrs;
    for (const std::string& s : rec.fields) ptrs.push_back(s.c_str());
    ptrs.push_back(nullptr);
    for (const auto& [num, e] : directory) {
      if (num == 0) continue;
      ISAMIDX tmp;
      tmp.number = num;
      tmp.keyfields = e.keyfields;
      isam::build_record_key(&tmp, ptrs.data(), built, static_cast<std::size_t>(1) << 20);
      auto it = keys.find({num, pos});
      bool found = false;
      if (it != keys.end()) {
        auto& list = it->second;
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (isam::keycmp(list[i].data(), static_cast<int>(list[i].size()), built.data(),
                           static_cast<int>(built.size())) == 0) {
            list.erase(list.begin() + static_cast<long>(i));
            found = true;
            break;
          }
        }
        if (list.empty()) keys.erase(it);
      }
      if (!found)
        res.faults.push_back(fmt("index ", 0) + quoted(e.name) + fmt(": the record at %lld has no key built from its fields", pos));
    }
  }
  for (const auto& [k, list] : keys) {
    auto dit = directory.find(k.first);
    std::string iname = dit != directory.end() ? quoted(dit->second.name) : fmt("number %lld", k.first);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (dit == directory.end())
        res.faults.push_back("index " + iname + fmt(": a key for position %lld, but the directory has no such index", k.second));
      else if (records.count(k.second))
        res.faults.push_back("index " + iname + fmt(": a key for the record at %lld that its fields do not give (or a second one)", k.second));
      else
        res.faults.push_back("index " + iname + fmt(": a key for position %lld, where no record starts", k.second));
    }
  }
  // Free space.
  for (const auto& [pos, size] : freeblocks) {
    auto it = freepos.find(pos);
    if (it == freepos.end())
      res.faults.push_back(fmt("free space: the free block at %lld (%lld bytes) has no position entry", pos, size));
    else if (it->second != size)
      res.faults.push_back(fmt("free space: the position entry of the free block at %lld says %lld bytes, not %lld", pos,
                               it->second, size));
    if (!freesize.count({size, pos}))
      res.faults.push_back(fmt("free space: the free block at %lld (%lld bytes) has no size entry", pos, size));
  }
  for (const auto& [pos, size] : freepos)
    if (!freeblocks.count(pos))
      res.faults.push_back(fmt("free space: a position entry names %lld (%lld bytes), where no free block starts", pos, size));
  for (const auto& [size, pos] : freesize) {
    auto it = freeblocks.find(pos);
    if (it == freeblocks.end() || it->second != size)
      res.faults.push_back(fmt("free space: a size entry names %lld bytes at %lld, which is no free block of that size",
                               size, pos));
  }
  return res;
}
