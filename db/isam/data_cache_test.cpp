// The data file's cache: every read gives what was written through it, pending or not, whatever
// was cut, written back or failed before; a short read misses at most one read of the file;
// writes are held back and go down in the order they were made, a record's contents and
// length word in one call and appends in one, and a failed write-back keeps what it did not put
// down. The index file's blocks never reach the disk before the data they name.
#include "db/isam/data_cache.h"

#include <map>
#include <random>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

class CacheTest : public isamtest::DriveTest {
 protected:
  // A file of n bytes of value v at c.bin, and the cache over it.
  std::unique_ptr<isam::DataCache> make(mv::FaultFileSystem& fs, std::size_t n, int pagesize, int pages) {
    write_file("c.bin", std::vector<unsigned char>(n, 7));
    return isam::cached_file(fs.open(host("c.bin"), mv::OpenMode::read_write), pagesize, pages);
  }

  // The bytes a read of n at off must give from model (the file as written through the cache).
  static std::vector<unsigned char> expected(const std::vector<unsigned char>& model, std::uint64_t off,
                                             std::size_t n, std::size_t* m) {
    std::vector<unsigned char> want(n + 1, 0xEE);
    const std::size_t from = std::min<std::size_t>(off, model.size());
    *m = std::min<std::size_t>(n, model.size() - from);
    std::copy(model.begin() + static_cast<long>(from), model.begin() + static_cast<long>(from + *m), want.begin());
    return want;
  }

  // Writes n random bytes at off through the cache and into model.
  static void write_random(isam::DataCache& cached, std::vector<unsigned char>& model, std::uint64_t off,
                           std::size_t n, std::mt19937& rng) {
    std::vector<unsigned char> w(n);
    for (auto& c : w) c = static_cast<unsigned char>(rng());
    ASSERT_EQ(cached.write_at(off, w.data(), n), static_cast<long>(n));
    if (n > 0) {
      if (model.size() < off + n) model.resize(off + n, 0);
      std::copy(w.begin(), w.end(), model.begin() + static_cast<long>(off));
    }
  }
};

TEST_F(CacheTest, ReadsGiveWhatWasWrittenThroughWritesCutsAndFailedWriteBacks) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> cached = make(fs, 0, 64, 4);
  ASSERT_TRUE(cached);
  std::vector<unsigned char> model;
  std::mt19937 rng(4242);
  int failed_write_backs = 0, pending_seen = 0;
  for (int i = 0; i < isamtest::iterations(20000, 10); ++i) {
    const std::uint64_t off = rng() % 700;
    const std::size_t n = rng() % 150;
    const int k = static_cast<int>(rng() % 24);
    if (k < 9) {
      std::vector<unsigned char> got(n + 1, 0xEE);
      const long r = cached->read_at(off, got.data(), n);
      std::size_t m = 0;
      const std::vector<unsigned char> want = expected(model, off, n, &m);
      ASSERT_EQ(r, static_cast<long>(m)) << "read " << n << " at " << off << " (step " << i << ")";
      ASSERT_EQ(got, want) << "read " << n << " at " << off << " (step " << i << ")";
    } else if (k < 19) {
      write_random(*cached, model, off, n, rng);
      if (HasFatalFailure()) return;
      pending_seen += cached->pending() > 0;
    } else if (k < 21) {
      const std::size_t to = rng() % 600;
      ASSERT_EQ(cached->truncate(to), 0);
      model.resize(to, 0);
    } else if (k < 23) {
      // A full disk at the first or second write: a growing write puts half its bytes down.
      // Nothing read through the cache changes, and what is left stays pending.
      fs.full_at(1 + rng() % 2, rng() % 2 == 0);
      const std::size_t before = cached->pending();
      const int r = cached->write_back();
      const bool faulted = fs.failed();
      fs.clear_faults();
      if (r != 0) {
        ++failed_write_backs;
        ASSERT_TRUE(faulted);
        ASSERT_GT(cached->pending(), 0u);
        ASSERT_LE(cached->pending(), before);
      } else {
        ASSERT_EQ(cached->pending(), 0u);
      }
    } else {
      ASSERT_EQ(cached->write_back(), 0);
      ASSERT_EQ(cached->pending(), 0u);
      ASSERT_EQ(read_file("c.bin"), model) << "step " << i;
    }
    ASSERT_EQ(cached->size(), static_cast<std::int64_t>(model.size()));
  }
  ASSERT_EQ(cached->write_back(), 0);
  EXPECT_EQ(read_file("c.bin"), model);
  EXPECT_GT(failed_write_backs, 0);
  EXPECT_GT(pending_seen, 0);
}

TEST_F(CacheTest, AShortReadIsAtMostOneReadOfTheFile) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> f = make(fs, 4096, 512, 5);
  unsigned char buf[600];
  fs.reset_count();
  ASSERT_EQ(f->read_at(600, buf, 2), 2);  // a length word
  ASSERT_EQ(f->read_at(602, buf, 100), 100);  // the record behind it, in the same page
  EXPECT_EQ(fs.transfers(), 1u);
  ASSERT_EQ(f->read_at(1500, buf, 100), 100);  // over the end of two pages, neither held
  EXPECT_EQ(fs.transfers(), 2u);
  ASSERT_EQ(f->read_at(100, buf, 600), 600);  // longer than a page: to the file as it is
  EXPECT_EQ(fs.transfers(), 3u);
  const unsigned char w[3] = {1, 2, 3};
  ASSERT_EQ(f->write_at(601, w, 3), 3);  // held back
  EXPECT_EQ(fs.transfers(), 3u);
  ASSERT_EQ(f->read_at(600, buf, 5), 5);
  EXPECT_EQ(fs.transfers(), 3u) << "the page took the write";
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[3], 3);
  EXPECT_EQ(buf[4], 7);
  ASSERT_EQ(f->read_at(590, buf, 520), 520);  // a long read sees the pending bytes too
  EXPECT_EQ(buf[11], 1);
  EXPECT_EQ(read_file("c.bin")[602], 7);
  ASSERT_EQ(f->write_back(), 0);
  EXPECT_EQ(read_file("c.bin")[602], 2);
}

// A run of reads through the file (as a scan in file order makes them) is served by 64 KB
// reads, and still gives what was written through the cache while it ran, pending or not.
TEST_F(CacheTest, ARunThroughTheFileReadsAheadAndSeesTheWritesMadeMeanwhile) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  constexpr std::size_t kSize = 1 << 20;
  std::unique_ptr<isam::DataCache> cached = make(fs, kSize, 512, 5);
  std::vector<unsigned char> model(kSize, 7);
  std::mt19937 rng(31);
  for (int round = 0; round < 2; ++round) {
    fs.reset_count();
    int writes = 0;
    for (std::uint64_t off = 0; off < kSize;) {
      // A length word, then the bytes behind it, as a record is read.
      const std::size_t n = 60 + rng() % 700;
      for (const auto& [at, len] : {std::pair<std::uint64_t, std::size_t>{off, 2}, {off + 2, n}}) {
        std::vector<unsigned char> got(len + 1, 0xEE);
        const long r = len <= 512 ? cached->read_passing(at, got.data(), len) : cached->read_at(at, got.data(), len);
        std::size_t m = 0;
        ASSERT_EQ(got, expected(model, at, len, &m)) << "at " << at;
        ASSERT_EQ(r, static_cast<long>(m));
      }
      off += 2 + n;
      // In the second round, writes ahead of the run and behind it, held back or put down.
      if (round == 1 && rng() % 50 == 0) {
        const std::uint64_t at = rng() % 2 ? off + rng() % 100000 : rng() % (off + 1);
        write_random(*cached, model, std::min<std::uint64_t>(at, kSize - 40), 1 + rng() % 30, rng);
        if (HasFatalFailure()) return;
        ++writes;
        if (rng() % 3 == 0) {
          ASSERT_EQ(cached->write_back(), 0);
        }
      }
    }
    if (round == 0) {
      // 1 MB in reads of 64 KB (and the first page's).
      EXPECT_LE(fs.transfers(), kSize / 65536 + 4);
    } else {
      EXPECT_GT(writes, 20);
    }
  }
  ASSERT_EQ(cached->write_back(), 0);
  EXPECT_EQ(read_file("c.bin"), model);
}

// Passing reads over a full cache of few pages, among writes, cuts and write-backs: they give
// what was written through the cache, pending or not.
TEST_F(CacheTest, PassingReadsGiveWhatWasWrittenThrough) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> cached = make(fs, 0, 64, 3);
  ASSERT_TRUE(cached);
  std::vector<unsigned char> model;
  std::mt19937 rng(977);
  for (int i = 0; i < isamtest::iterations(20000, 10); ++i) {
    const std::uint64_t off = rng() % 900;
    const std::size_t n = rng() % 70;
    const int k = static_cast<int>(rng() % 20);
    if (k < 10) {
      std::vector<unsigned char> got(n + 1, 0xEE);
      const long r = k < 8 ? cached->read_passing(off, got.data(), n) : cached->read_at(off, got.data(), n);
      std::size_t m = 0;
      const std::vector<unsigned char> want = expected(model, off, n, &m);
      ASSERT_EQ(r, static_cast<long>(m)) << "read " << n << " at " << off << " (step " << i << ")";
      ASSERT_EQ(got, want) << "read " << n << " at " << off << " (step " << i << ")";
    } else if (k < 17) {
      write_random(*cached, model, off, n, rng);
      if (HasFatalFailure()) return;
    } else if (k < 18) {
      const std::size_t to = rng() % 800;
      ASSERT_EQ(cached->truncate(to), 0);
      model.resize(to, 0);
    } else {
      ASSERT_EQ(cached->write_back(), 0);
    }
  }
  ASSERT_EQ(cached->write_back(), 0);
  EXPECT_EQ(read_file("c.bin"), model);
}

// With every page taken, a passing read that misses away from the page last read, after a
// miss that did so too, is one read of the bytes asked and keeps no page; the first miss off a
// run, a read beside the page last read, or into a page held, loads or uses pages.
TEST_F(CacheTest, ARandomPassingReadReadsOnlyWhatIsAsked) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> f = make(fs, 8192, 512, 2);
  unsigned char b[100];
  ASSERT_EQ(f->read_passing(0, b, 10), 10);     // the cache not full yet: page 0 is loaded
  ASSERT_EQ(f->read_passing(3000, b, 10), 10);  // and page 5
  ASSERT_EQ(f->read_passing(4000, b, 10), 10);  // the first miss away: page 7 loaded, 0 out
  ASSERT_EQ(f->read_at(20, b, 10), 10);         // page 0 back, 5 out
  ASSERT_EQ(f->read_at(3000, b, 10), 10);       // page 5 back, 7 out
  fs.record(true);
  fs.reset_count();
  ASSERT_EQ(f->read_passing(6000, b, 100), 100);  // page 11
  EXPECT_EQ(fs.transfers(), 1u);
  ASSERT_EQ(f->read_passing(7000, b, 100), 100);  // page 13
  ASSERT_EQ(f->read_passing(6000, b, 100), 100);
  EXPECT_EQ(fs.transfers(), 3u) << "no page was kept";
  ASSERT_EQ(f->read_passing(2600, b, 100), 100);
  ASSERT_EQ(f->read_at(20, b, 100), 100);
  EXPECT_EQ(fs.transfers(), 3u) << "pages 0 and 5 are still held";
  // Page 12 follows page 11, the one last read: a run through the file, so its page is loaded.
  ASSERT_EQ(f->read_passing(6200, b, 100), 100);
  EXPECT_EQ(fs.transfers(), 4u);
  ASSERT_EQ(f->read_passing(6300, b, 100), 100);
  EXPECT_EQ(fs.transfers(), 4u);
  for (unsigned char c : b) ASSERT_EQ(c, 7);
}

TEST_F(CacheTest, ARecordIsOneWriteAndAppendsGoDownTogetherInOrder) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> f = make(fs, 4096, 512, 8);
  unsigned char b[2];
  ASSERT_EQ(f->read_at(600, b, 2), 2);
  fs.record(true);
  fs.reset_count();
  // A record placed: contents (with a free rest's length word behind them), its own length
  // word last; then ten records appended at the end, over a page boundary; then a length word
  // far off, and contents before it far off again.
  const std::vector<unsigned char> contents(100, 'c'), word = {9, 0};
  ASSERT_EQ(f->write_at(602, contents.data(), contents.size()), 100);
  ASSERT_EQ(f->write_at(600, word.data(), 2), 2);
  std::vector<unsigned char> appended;
  for (int i = 0; i < 10; ++i) {
    const std::vector<unsigned char> block(60, static_cast<unsigned char>('a' + i));
    ASSERT_EQ(f->write_at(4096 + appended.size(), block.data(), block.size()), 60);
    appended.insert(appended.end(), block.begin(), block.end());
  }
  ASSERT_EQ(f->write_at(3000, word.data(), 2), 2);
  ASSERT_EQ(f->write_at(100, contents.data(), 10), 10);
  EXPECT_EQ(fs.transfers(), 2u) << "only the pages at 3000 and 100 were read";
  EXPECT_TRUE(fs.writes().empty());
  ASSERT_EQ(f->write_back(), 0);
  const std::vector<mv::RecordedWrite>& w = fs.writes();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].offset, 600u);
  EXPECT_EQ(w[0].bytes.size(), 102u);
  EXPECT_EQ(w[1].offset, 4096u);
  EXPECT_EQ(w[1].bytes, appended);
  EXPECT_EQ(w[2].offset, 3000u);
  EXPECT_EQ(w[3].offset, 100u);
  EXPECT_EQ(f->size(), 4696);
  EXPECT_EQ(read_file("c.bin").size(), 4696u);
}

TEST_F(CacheTest, AFailedWriteBackKeepsWhatItDidNotPutDown) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  std::unique_ptr<isam::DataCache> f = make(fs, 1000, 512, 4);
  unsigned char b[2];
  ASSERT_EQ(f->read_at(10, b, 2), 2);
  const std::vector<unsigned char> inside(20, 'i'), grown(300, 'g');
  ASSERT_EQ(f->write_at(10, inside.data(), inside.size()), 20);
  ASSERT_EQ(f->write_at(1000, grown.data(), grown.size()), 300);
  std::vector<unsigned char> want = read_file("c.bin");
  std::copy(inside.begin(), inside.end(), want.begin() + 10);
  const std::vector<unsigned char> after_first = want;
  want.insert(want.end(), grown.begin(), grown.end());
  // The disk is full at the second write, which grows the file: half of it goes down and is
  // cut off again; the first write is down.
  fs.full_at(2, true);
  EXPECT_EQ(f->write_back(), -1);
  EXPECT_TRUE(fs.failed());
  fs.clear_faults();
  EXPECT_EQ(read_file("c.bin"), after_first);
  EXPECT_EQ(f->pending(), 1u);
  std::vector<unsigned char> got(1300);
  ASSERT_EQ(f->read_at(0, got.data(), got.size()), 1300);
  EXPECT_EQ(got, want);
  // Every write failing: nothing more goes down, nothing is lost.
  fs.fail_at(fs.transfers() + 1, true);
  EXPECT_EQ(f->write_back(), -1);
  fs.clear_faults();
  EXPECT_EQ(read_file("c.bin"), after_first);
  ASSERT_EQ(f->write_back(), 0);
  EXPECT_EQ(f->pending(), 0u);
  EXPECT_EQ(read_file("c.bin"), want);
}

// The record manager: with five buffers of 512 bytes the index file's blocks are written back
// while records are added, long before a flush. Every leaf an index write puts down names only
// records that the data file on the disk holds whole; the data file's pending writes go down
// only for a block that names one of them, so that it is written in fewer, longer writes.
TEST_F(CacheTest, AnIndexBlockWrittenBeforeAFlushFindsItsDataOnTheDisk) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride over(fs);
  const char* const fields[] = {"Name", "Text", nullptr};
  ISAMDB* db = isamcreate("hook", 0, fields);
  ASSERT_NE(db, nullptr);
  const char* const by[] = {"Name", nullptr};
  ASSERT_EQ(isamaddindex(db, "by name", by), 1);
  ASSERT_EQ(isamflush(db), 1);
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  std::int64_t ondisk = file_size("HOOK.DB");  // the data file's length as the writes leave it
  fs.record(true);
  std::mt19937 rng(7);
  std::map<std::int32_t, std::int64_t> end_of;  // each record's position and the end of its block
  for (int i = 0; i < 400; ++i) {
    std::vector<std::string> r = {std::to_string(rng() % 100000), std::string(rng() % 60, 'x')};
    ASSERT_EQ(isamadd(db, phys, isamtest::image(r).data()), 1);
    const std::int32_t pos = isamtest::current_position(phys);
    end_of[pos] = pos + 2 + static_cast<std::int64_t>(r[0].size() + r[1].size() + 2);
  }
  const std::string dbpath = host("HOOK.DB"), idxpath = host("HOOK.IDX");
  int index_writes = 0, data_writes = 0, leaves = 0;
  for (const mv::RecordedWrite& w : fs.writes()) {
    if (w.path == dbpath) {
      ++data_writes;
      ondisk = std::max<std::int64_t>(ondisk, static_cast<std::int64_t>(w.offset + w.bytes.size()));
      continue;
    }
    if (w.path != idxpath) continue;
    ++index_writes;
    const std::vector<unsigned char>& b = w.bytes;
    if (b.size() < 16 || w.offset == 0 || (b[0] & b[1] & b[2] & b[3]) != 0xFF) continue;  // a leaf
    ++leaves;
    const int n = b[12] | (b[13] << 8);
    for (int s = 0; s < n; ++s) {
      const std::size_t at = 16 + static_cast<std::size_t>(s) * 8;
      const int off = b[at] | (b[at + 1] << 8);
      const std::int32_t data = static_cast<std::int32_t>(
          b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | (std::uint32_t(b[at + 7]) << 24));
      if (off >= static_cast<int>(b.size()) || b[static_cast<std::size_t>(off)] != 1)
        continue;  // not a key of "by name"
      auto it = end_of.find(data);
      ASSERT_NE(it, end_of.end()) << "a key names " << data;
      ASSERT_GE(ondisk, it->second)
          << "a leaf put down names the record at " << data << " before it is on the disk";
    }
  }
  EXPECT_GT(leaves, 20) << "the pool wrote leaves back before the flush";
  EXPECT_LT(data_writes, index_writes / 2) << "the data file went down in small pieces";
  std::printf("400 adds before a flush: %d index writes (%d leaves), %d data writes\n",
              index_writes, leaves, data_writes);
  ASSERT_EQ(isamclose(db), 1);
}

}  // namespace

namespace {

// A write-back that fails at the close loses what was pending, and nothing else: the index file
// is left as its last writes made it, naming none of the lost records, so the pair is one a
// crash could leave, and a copy gives back every record of the last flush.
TEST_F(CacheTest, AWriteBackThatFailsAtTheCloseLeavesThePairAsACrashWould) {
  ASSERT_EQ(isaminit(64, 4096), 1);  // no block leaves the pool before the close
  const char* const fields[] = {"Name", "Text", nullptr};
  ISAMDB* db = isamcreate("lost", 0, fields);
  ASSERT_NE(db, nullptr);
  const char* const by[] = {"Name", nullptr};
  ASSERT_EQ(isamaddindex(db, "by name", by), 1);
  for (int i = 0; i < 50; ++i) {
    std::vector<std::string> r = {"kept" + std::to_string(i), std::string(40, 'k')};
    ASSERT_EQ(isamadd(db, nullptr, isamtest::image(r).data()), 1);
  }
  ASSERT_EQ(isamclose(db), 1);
  const std::vector<unsigned char> idx = read_file("LOST.IDX");
  mv::FaultFileSystem fs(mv::posix_file_system());
  {
    mv::FileSystemOverride over(fs);
    db = isamopen("lost");
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 5; ++i) {
      std::vector<std::string> r = {"gone" + std::to_string(i), std::string(40, 'g')};
      ASSERT_EQ(isamadd(db, nullptr, isamtest::image(r).data()), 1);
    }
    ASSERT_GT(db->data->pending(), 0u);
    // The disk is full: the appended records cannot go down; index blocks written over old
    // ones could.
    fs.full_at(1, true);
    EXPECT_EQ(isamclose(db), -1);
    EXPECT_EQ(isamerrno, ISAM_EIO);
    fs.clear_faults();
  }
  EXPECT_EQ(read_file("LOST.IDX"), idx) << "the close wrote index blocks that name lost records";
  ASSERT_EQ(isamcopy("lost", "fixed", nullptr, 0), 1) << isamerrmsg(isamerrno);
  EXPECT_TRUE(isamcheck("fixed").ok());
  db = isamopen("fixed");
  ASSERT_NE(db, nullptr);
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  int kept = 0;
  for (int r = isamfirst(db, phys); r == 1; r = isamnext(db, phys))
    kept += isamtest::read_record(db, phys)[0].rfind("kept", 0) == 0;
  EXPECT_EQ(kept, 50);
  ASSERT_EQ(isamclose(db), 1);
}

}  // namespace
