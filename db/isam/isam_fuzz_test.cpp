// Damaged database pairs: valid pairs mutated (bytes flipped or overwritten, files cut short, a
// length word pointing past the end, a cycle in the index file's free list, keys swapped out of
// order) and then opened, scanned by every index, searched, added to, deleted from, copied and
// checked. Nothing may crash, hang or write outside the database's files; failures come back
// as results and error numbers.
#include <random>
#include <set>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

class FuzzTest : public isamtest::DriveTest {
 protected:
  void make_valid() {
    ISAMDB* db = isamcreate("good", 0, kFields);
    ASSERT_NE(db, nullptr);
    const char* const dt[] = {"Switch", "Date", nullptr};
    const char* const ph[] = {"Switch", "Short note", nullptr};
    ASSERT_EQ(isamaddindex(db, "date & time", dt), 1);
    ASSERT_EQ(isamaddindex(db, "phone index", ph), 1);
    ISAMIDX* idx = isamgetindex(db, "date & time");
    for (int i = 0; i < 120; ++i) {
      char date[9];
      std::snprintf(date, sizeof date, "1993%02d%02d", 1 + i / 28 % 12, 1 + i % 28);
      std::vector<std::string> r = {date, "hhmmss", i % 5 == 0 ? "Taylor" : "TAYLOR", i % 3 ? "N" : "P",
                                    std::string(static_cast<std::size_t>(i * 7 % 200), 'n')};
      ASSERT_EQ(isamadd(db, idx, image(r).data()), 1);
      if (i % 4 == 1) {
        ASSERT_EQ(isamdelete(db, idx), 1);
      }
    }
    ASSERT_EQ(isamclose(db), 1);
    ASSERT_TRUE(isamcheck("good").ok());
    data_ = read_file("GOOD.DB");
    index_ = read_file("GOOD.IDX");
  }

  void mutate(std::mt19937& rng, std::vector<unsigned char>& d, std::vector<unsigned char>& x) {
    auto& f = rng() % 2 ? d : x;
    switch (rng() % 7) {
      case 0:  // flip a few bits
        for (int n = 1 + static_cast<int>(rng() % 8); n > 0 && !f.empty(); --n) f[rng() % f.size()] ^= 1 << (rng() % 8);
        break;
      case 1:  // overwrite a range with random bytes
        if (!f.empty()) {
          std::size_t at = rng() % f.size(), n = 1 + rng() % 64;
          for (std::size_t i = at; i < at + n && i < f.size(); ++i) f[i] = static_cast<unsigned char>(rng());
        }
        break;
      case 2:  // cut the file short
        f.resize(rng() % (f.size() + 1));
        break;
      case 3: {  // a length word pointing past the end (the first record's)
        if (d.size() < 4) break;
        std::size_t p = 4 + (d[0] | (d[1] << 8));
        if (p + 1 < d.size()) {
          d[p] = 0xF0;
          d[p + 1] = 0x7F;
        }
        break;
      }
      case 4: {  // a cycle in the index file's free list: the head block names itself
        if (x.size() < 26) break;
        int bs = x[0] | (x[1] << 8);
        if (bs >= 37 && x.size() >= static_cast<std::size_t>(bs) * 3) {
          std::uint32_t blk = 1 + rng() % (x.size() / bs - 1);
          std::size_t at = blk * static_cast<std::size_t>(bs);
          for (int i = 0; i < 4; ++i) x[at + i] = 0;
          for (int i = 0; i < 4; ++i) x[at + 4 + i] = static_cast<unsigned char>(blk >> (8 * i));
          for (int i = 0; i < 4; ++i) x[18 + i] = static_cast<unsigned char>(blk >> (8 * i));
          std::uint16_t check = 0;
          for (int w = 0; w < 12; ++w) check ^= static_cast<std::uint16_t>(x[2 * w] | (x[2 * w + 1] << 8));
          x[24] = static_cast<unsigned char>(check);
          x[25] = static_cast<unsigned char>(check >> 8);
        }
        break;
      }
      case 5: {  // swap two bytes inside one index block's key area (keys out of order)
        if (x.size() < 26) break;
        int bs = x[0] | (x[1] << 8);
        if (bs >= 37 && x.size() >= static_cast<std::size_t>(bs) * 2) {
          std::size_t blk = 1 + rng() % (x.size() / bs - 1);
          std::size_t a = blk * bs + bs / 2 + rng() % (bs / 2), b = blk * bs + bs / 2 + rng() % (bs / 2);
          std::swap(x[a], x[b]);
        }
        break;
      }
      default:  // random bytes for a whole file
        for (auto& c : f) c = static_cast<unsigned char>(rng());
        break;
    }
  }

  // Everything a program may do with a database; results are not judged, only survival.
  void exercise() {
    isamcheck("bad");
    ISAMDB* db = isamopen("bad");
    if (db == nullptr) return;
    const int cap = 5000;
    const char* const* names = isamindexnames(db);
    std::vector<std::string> list;
    for (const char* const* n = names; n != nullptr && *n != nullptr; ++n) list.push_back(*n);
    std::vector<char> buf(40000);
    std::vector<char*> fields(static_cast<std::size_t>(isamfieldcount(db)) + 1);
    for (const std::string& n : list) {
      ISAMIDX* idx = isamgetindex(db, n.c_str());
      if (idx == nullptr) continue;
      int steps = 0;
      for (int r = isamfirst(db, idx); r == 1 && steps < cap; r = isamnext(db, idx), ++steps)
        isamread(db, idx, fields.data(), buf.data(), static_cast<int>(buf.size()));
      for (int r = isamlast(db, idx); r == 1 && steps < 2 * cap; r = isamprev(db, idx), ++steps) {
        int len = 0;
        isamreclen(db, idx, &len);
      }
      std::vector<std::string> key = {"N", "19930105"};
      if (isamfind(db, idx, image(key).data()) != -1) {
        isamread(db, idx, fields.data(), buf.data(), 100);
        isammark(db, idx);
        isamnext(db, idx);
        isamtomark(db, idx);
        std::vector<std::string> r = {"19930105", "t", "s", "N", "updated note"};
        isamupdate(db, idx, image(r).data());
        isamdelete(db, idx);
      }
    }
    std::vector<std::string> r = {"19940101", "hhmmss", "s", "N", "added"};
    isamadd(db, nullptr, image(r).data());
    ISAMIDX* phys = isamgetindex(db, "Physical Index");
    if (phys != nullptr && isamfirst(db, phys) == 1) isamdelete(db, phys);
    isamflush(db);
    isamclose(db);
    isamcopy("bad", "copy", nullptr, 0);
    isamcheck("copy");
  }

  std::vector<unsigned char> data_, index_;
};

TEST_F(FuzzTest, DamagedPairsNeverCrashTheEngineOrWriteElsewhere) {
  make_valid();
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride over(fs);
  fs.record(true);
  std::mt19937 rng(4242);
  // Each pair's files, its clean-close record among them.
  const std::set<std::string> allowed = {host("BAD.DB"),  host("BAD.IDX"),  host("BAD.CLN"),
                                         host("COPY.DB"), host("COPY.IDX"), host("COPY.CLN")};
  const int runs = isamtest::iterations(150, 20);
  int opened_clean = 0, opened_with_error = 0, refused = 0;
  for (int i = 0; i < runs; ++i) {
    std::vector<unsigned char> d = data_, x = index_;
    for (int m = 1 + static_cast<int>(rng() % 3); m > 0; --m) mutate(rng, d, x);
    write_file("BAD.DB", d);
    write_file("BAD.IDX", x);
    ISAMDB* probe = isamopen("bad");
    if (probe == nullptr) ++refused;
    else if (isamerrno != 0) ++opened_with_error;
    else ++opened_clean;
    if (probe != nullptr) isamclose(probe);
    exercise();
    for (const mv::RecordedWrite& w : fs.writes()) ASSERT_TRUE(allowed.count(w.path)) << w.path;
    fs.clear_writes();
    if (HasFailure()) return;
  }
  std::printf("fuzz: %d damaged pairs: %d open clean, %d open with the index-file error, %d refused\n", runs,
              opened_clean, opened_with_error, refused);
  RecordProperty("opened_clean", opened_clean);
  RecordProperty("opened_with_error", opened_with_error);
  RecordProperty("refused", refused);
  EXPECT_GT(opened_clean + opened_with_error, 0);
}

}  // namespace
