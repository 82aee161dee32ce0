// Replays long random workloads (adds, growing and shrinking updates, deletes, finds, scans,
// flushes, closes and opens, copies in file order and by an index) and compares, after each
// flush and at each close, what the files hold on the disk with the fixtures recorded in
// db/isam/testdata/replay_fixtures.txt: the data file's size and bytes, every entry of the
// index file's tree in order (directory, keys and free-space entries), and every result the
// workload saw. Bytes and entries are kept as 64-bit digests, one line per checkpoint.
//
// The fixtures pin down what the engine writes: a change to how it does its work must leave
// every line as it is. MORVANDA_WRITE_FIXTURES=1 writes the file anew from the current engine
// (only after a change of the workloads themselves, or of what the engine is meant to write).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "db/isam/isam_testutil.h"

namespace {

// FNV-1a, 64 bits.
struct Digest {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 0x100000001b3ull;
  }
  void num(std::int64_t v) { bytes(&v, sizeof v); }  // hosts are little-endian
  void text(const std::string& s) {
    num(static_cast<std::int64_t>(s.size()));
    bytes(s.data(), s.size());
  }
};

// splitmix64: the same numbers on every host and library.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

int le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}
std::int32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
                                   (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24));
}

// The entries of an index file image, read from its leaf chain: their count and digest.
// An empty string when the chain cannot be walked.
std::string entries_of(const std::vector<unsigned char>& f) {
  if (f.size() < 26) return "unreadable";
  const std::size_t bs = static_cast<std::size_t>(le16(f, 0));
  if (bs < 37 || f.size() % bs != 0) return "unreadable";
  const std::size_t blocks = f.size() / bs;
  Digest d;
  std::int64_t count = 0;
  std::int32_t leaf = le32(f, 10);
  for (std::size_t walked = 0; leaf != 0; ++walked) {
    if (leaf < 1 || static_cast<std::size_t>(leaf) >= blocks || walked > blocks) return "broken chain";
    const std::size_t b = static_cast<std::size_t>(leaf) * bs;
    if (le32(f, b) != -1) return "not a leaf";
    const int n = le16(f, b + 12);
    for (int i = 0; i < n; ++i) {
      const std::size_t s = b + 16 + static_cast<std::size_t>(i) * 8;
      const std::size_t off = static_cast<std::size_t>(le16(f, s)), len = static_cast<std::size_t>(le16(f, s + 2));
      if (off + len > bs) return "key outside its block";
      d.num(static_cast<std::int64_t>(len));
      d.bytes(f.data() + b + off, len);
      d.num(le32(f, s + 4));
      ++count;
    }
    leaf = le32(f, b + 8);
  }
  std::ostringstream o;
  o << count << ':' << std::hex << d.h;
  return o.str();
}

const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

struct Workload {
  int id;
  int buffers, bufsize, blocksize;
  int ops;
  std::uint64_t seed;
};
// Fixed sizes: the fixtures hold exactly these runs.
const Workload kWorkloads[] = {
    {1, 5, 512, 512, 4000, 11},
    {2, 16, 1024, 1024, 4000, 22},
    {3, 8, 512, 128, 3000, 33},
};

class ReplayTest : public isamtest::DriveTest {
 protected:
  void run(const Workload& w) {
    ASSERT_EQ(isaminit(w.buffers, w.bufsize), 1);
    rng_.s = w.seed;
    w_ = w.id;
    name_ = "REPLAY0";
    db_ = isamcreate(name_.c_str(), w.blocksize, kFields);
    ASSERT_NE(db_, nullptr);
    const char* const k1[] = {"Switch", "Date", nullptr};
    const char* const k2[] = {"Short note", nullptr};
    ASSERT_EQ(isamaddindex(db_, "date & time", k1), 1);
    ASSERT_EQ(isamaddindex(db_, "short", k2), 1);
    handles();
    for (op_ = 1; op_ <= w.ops; ++op_) {
      step();
      if (HasFatalFailure()) return;
    }
    close_db("end");
  }

  void handles() {
    k1_ = isamgetindex(db_, "date & time");
    k2_ = isamgetindex(db_, "short");
    phys_ = isamgetindex(db_, "Physical Index");
    ASSERT_TRUE(k1_ != nullptr && k2_ != nullptr && phys_ != nullptr);
  }

  std::string date() { return "2026" + two(1 + rng_.below(12)) + two(1 + rng_.below(28)); }
  static std::string two(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }
  std::string sw() { return rng_.below(8) == 0 ? "P" : "N"; }
  std::string note(int len) {
    std::string s(static_cast<std::size_t>(len), ' ');
    for (auto& c : s) c = static_cast<char>('a' + rng_.below(26));
    return s;
  }
  int note_length() {
    const int k = rng_.below(20);
    if (k == 0) return 2000 + rng_.below(4000);
    if (k < 4) return rng_.below(8);
    // A few close lengths, so that requests that fit a free block exactly, or leave it one,
    // two or three spare bytes, come often.
    if (k < 12) return (rng_.below(2) ? 40 : 120) + rng_.below(5);
    return rng_.below(600);
  }
  std::vector<std::string> record() {
    return {date(), "hhmmss", note(rng_.below(3) == 0 ? 0 : 1 + rng_.below(30)), sw(), note(note_length())};
  }

  void result(int r) { results_.num(r); }
  void read_current(ISAMIDX* idx) {
    int rc = 0;
    std::vector<std::string> r = isamtest::read_record(db_, idx, &rc);
    result(rc);
    for (const std::string& f : r) results_.text(f);
  }

  // Stands k1 on a record near a random key: true when it stands on one.
  bool find_some() {
    std::string s = sw(), d = date();
    const char* const key[] = {s.c_str(), d.c_str(), nullptr};
    int r = isamfind(db_, k1_, key);
    result(r);
    if (r == ISAM_AFTER_LAST) r = isamprev(db_, k1_), result(r);
    return r == ISAM_EXACT || r == ISAM_INEXACT || r == ISAM_OK;
  }

  void step() {
    const int k = rng_.below(1000);
    if (k < 330) {
      std::vector<std::string> rec = record();
      result(isamadd(db_, rng_.below(2) ? k1_ : nullptr, isamtest::image(rec).data()));
    } else if (k < 600) {
      if (!find_some()) return;
      int rc = 0;
      std::vector<std::string> cur = isamtest::read_record(db_, k1_, &rc);
      result(rc);
      if (rc != 1 || cur.size() != 5) return;
      const int n = static_cast<int>(cur[4].size());
      switch (rng_.below(6)) {
        case 0: cur[4] = note(n + 1 + rng_.below(300)); break;           // grows
        case 1: cur[4] = note(std::max(0, n - 1)); break;                // shrinks by 1
        case 2: cur[4] = note(std::max(0, n - 2)); break;                // shrinks by 2
        case 3: cur[4] = note(std::max(0, n - 3 - rng_.below(200))); break;  // leaves a tail
        case 4: cur[0] = date(); break;                                  // key changes
        default: cur[2] = note(rng_.below(30)); cur[4] = note(note_length()); break;
      }
      result(isamupdate(db_, k1_, isamtest::image(cur).data()));
    } else if (k < 800) {
      if (find_some()) result(isamdelete(db_, k1_));
    } else if (k < 950) {
      if (find_some()) read_current(k1_);
      if (rng_.below(2)) result(isamnext(db_, k2_)), read_current(k2_);
    } else if (k < 960) {
      ISAMIDX* idx = rng_.below(2) ? phys_ : k2_;
      for (int r = isamfirst(db_, idx); r == 1; r = isamnext(db_, idx)) read_current(idx);
    } else if (k < 985) {
      result(isamflush(db_));
      checkpoint("flush");
    } else if (k < 996) {
      close_db("close");
      db_ = isamopen(name_.c_str());
      ASSERT_NE(db_, nullptr);
      ASSERT_EQ(isamerrno, 0);
      handles();
    } else {
      close_db("close for copy");
      const std::string to = "REPLAY" + std::to_string(++copies_);
      const char* order = rng_.below(2) ? "date & time" : nullptr;
      ASSERT_EQ(isamcopy(name_.c_str(), to.c_str(), order, 0), 1);
      name_ = to;
      checkpoint(order != nullptr ? "copy by index" : "copy");
      db_ = isamopen(name_.c_str());
      ASSERT_NE(db_, nullptr);
      handles();
    }
  }

  void close_db(const char* what) {
    result(isamclose(db_));
    db_ = nullptr;
    checkpoint(what);
  }

  void checkpoint(const char* what) {
    const std::vector<unsigned char> data = read_file(name_ + ".DB");
    Digest d;
    d.bytes(data.data(), data.size());
    std::ostringstream o;
    o << "w" << w_ << " op " << op_ << " " << what << ": data " << data.size() << ':' << std::hex << d.h
      << std::dec << " entries " << entries_of(read_file(name_ + ".IDX")) << " results " << std::hex
      << results_.h;
    lines_.push_back(o.str());
  }

  Rng rng_{0};
  Digest results_;
  int w_ = 0, op_ = 0, copies_ = 0;
  std::string name_;
  ISAMDB* db_ = nullptr;
  ISAMIDX *k1_ = nullptr, *k2_ = nullptr, *phys_ = nullptr;

 public:
  std::vector<std::string> lines_;
};

std::string fixture_path() {
  const char* src = std::getenv("MORVANDA_SOURCE_DIR");
  return std::string(src != nullptr ? src : ".") + "/db/isam/testdata/replay_fixtures.txt";
}

TEST_F(ReplayTest, FilesAfterEveryFlushAndCloseAreTheRecordedOnes) {
  for (const Workload& w : kWorkloads) {
    run(w);
    if (HasFatalFailure()) return;
    isamexit();
  }
  const char* write = std::getenv("MORVANDA_WRITE_FIXTURES");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream out(fixture_path(), std::ios::trunc);
    ASSERT_TRUE(out) << fixture_path();
    for (const std::string& l : lines_) out << l << '\n';
    return;
  }
  std::ifstream in(fixture_path());
  ASSERT_TRUE(in) << "no fixtures at " << fixture_path();
  std::vector<std::string> want;
  for (std::string l; std::getline(in, l);) want.push_back(l);
  ASSERT_GT(want.size(), 100u);
  for (std::size_t i = 0; i < std::min(want.size(), lines_.size()); ++i)
    ASSERT_EQ(lines_[i], want[i]) << "first difference at checkpoint " << i + 1;
  ASSERT_EQ(lines_.size(), want.size());
}

}  // namespace
