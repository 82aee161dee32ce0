// Free-space entries that wait in memory past a flush (isamdeferfree): the tree never names a
// block that is not free after a flush, an end without a close loses no free block (the next
// open that reads the chain finds those the tree does not name), and every allocation is the one
// the engine makes when every flush writes every entry: the same data file, byte for byte, and
// the same entries at every close.
#include <random>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Id", "Text", nullptr};

std::int32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int32_t>(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
                                   (std::uint32_t(b[at + 2]) << 16) |
                                   (std::uint32_t(b[at + 3]) << 24));
}
int le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

// Every entry of an index file image in the order of its leaf chain: key bytes and data value.
std::vector<std::pair<std::vector<unsigned char>, std::int32_t>> entries_of(
    const std::vector<unsigned char>& f) {
  std::vector<std::pair<std::vector<unsigned char>, std::int32_t>> out;
  const std::size_t bs = static_cast<std::size_t>(le16(f, 0));
  for (std::int32_t leaf = le32(f, 10); leaf != 0 && out.size() < 1000000;) {
    const std::size_t b = static_cast<std::size_t>(leaf) * bs;
    for (int i = 0, n = le16(f, b + 12); i < n; ++i) {
      const std::size_t s = b + 16 + static_cast<std::size_t>(i) * 8;
      const std::size_t off = static_cast<std::size_t>(le16(f, s)),
                        len = static_cast<std::size_t>(le16(f, s + 2));
      out.push_back({std::vector<unsigned char>(f.begin() + static_cast<long>(b + off),
                                                f.begin() + static_cast<long>(b + off + len)),
                     le32(f, s + 4)});
    }
    leaf = le32(f, b + 8);
  }
  return out;
}

class DeferredFreeTest : public isamtest::DriveTest {
 protected:
  // One step of a fixed mix of adds, growing and shrinking updates and deletes; the results
  // go to out.
  void step(ISAMDB* db, std::mt19937& rng, std::vector<int>& out) {
    ISAMIDX* idx = isamgetindex(db, "by id");
    const int id = static_cast<int>(rng() % 300);
    const std::string key = std::to_string(1000 + id);
    const char* const k[] = {key.c_str(), nullptr};
    const int len =
        rng() % 8 == 0 ? 1500 + static_cast<int>(rng() % 3000) : static_cast<int>(rng() % 400);
    const std::vector<std::string> rec = {
        key, std::string(static_cast<std::size_t>(len), static_cast<char>('a' + rng() % 26))};
    const int found = isamfind(db, idx, k);
    out.push_back(found);
    switch (rng() % 4) {
      case 0:
      case 1:
        out.push_back(found == ISAM_EXACT ? isamupdate(db, idx, image(rec).data())
                                          : isamadd(db, nullptr, image(rec).data()));
        break;
      case 2:
        if (found == ISAM_EXACT) out.push_back(isamdelete(db, idx));
        break;
      default:
        out.push_back(isamadd(db, nullptr, image(rec).data()));
    }
  }

  // The whole run: every 7th step a flush, every 40th a close (for the deferring run, every
  // other one an end without a close: the files as the flush before it left them are opened as
  // a new pair, checked whole first, as the calendar does after such an end).
  struct Run {
    std::vector<std::vector<unsigned char>> data;  // the data file after each flush and close
    std::vector<std::vector<std::pair<std::vector<unsigned char>, std::int32_t>>>
        closed;  // entries at each close
    std::vector<int> results;
    int kills = 0, unlisted = 0;
    int unlisted_at_ends = 0;  // free blocks only the chain knew at the starts after an end
  };
  Run run(bool defer) {
    Run r;
    int pair = 0;
    std::string name = "RUN0";
    ISAMDB* db = isamcreate(name.c_str(), 0, kFields);
    EXPECT_NE(db, nullptr);
    const char* const by[] = {"Id", nullptr};
    EXPECT_EQ(isamaddindex(db, "by id", by), 1);
    isamdeferfree(db, defer ? 1 : 0);
    std::vector<ISAMDB*> abandoned;
    std::mt19937 rng(321);
    const int steps = isamtest::iterations(800, 5);
    for (int i = 1; i <= steps && !::testing::Test::HasFailure(); ++i) {
      step(db, rng, r.results);
      if (i % 7 == 0) {
        r.results.push_back(isamflush(db));
        r.data.push_back(read_file(name + ".DB"));
        // After a flush the tree names no block that is not free (checked at every third).
        if (defer && i % 21 == 0) {
          write_file("PEEK.DB", read_file(name + ".DB"));
          write_file("PEEK.IDX", read_file(name + ".IDX"));
          const isamcheckresult c = isamcheck("peek");
          for (const std::string& f : c.faults) ADD_FAILURE() << "step " << i << ": " << f;
          r.unlisted += static_cast<int>(c.unlisted);
        }
      }
      if (i % 40 != 0) continue;
      if (defer && (i / 40) % 2 == 1) {
        // An end without a close, just after a flush: the disk holds what the flush left.
        r.results.push_back(isamflush(db));
        ++r.kills;
        const std::string next = "RUN" + std::to_string(++pair);
        write_file(next + ".DB", read_file(name + ".DB"));
        write_file(next + ".IDX", read_file(name + ".IDX"));
        abandoned.push_back(db);
        name = next;
        r.data.push_back(read_file(name + ".DB"));
        const isamcheckresult c = isamcheck(name.c_str());
        for (const std::string& f : c.faults)
          ADD_FAILURE() << "after the end at step " << i << ": " << f;
        db = isamopenchecked(name.c_str(), c);
        EXPECT_TRUE(db != nullptr && isamerrno == 0);
        isamdeferfree(db, 1);
        r.unlisted_at_ends += static_cast<int>(c.unlisted);
        step(db, rng, r.results);
      } else {
        r.results.push_back(isamclose(db));
        r.data.push_back(read_file(name + ".DB"));
        r.closed.push_back(entries_of(read_file(name + ".IDX")));
        EXPECT_TRUE(isamcheck(name.c_str()).ok()) << "close at step " << i;
        db = isamopen(name.c_str());
        EXPECT_NE(db, nullptr);
        isamdeferfree(db, defer ? 1 : 0);
        step(db, rng, r.results);
      }
    }
    isamclose(db);
    for (ISAMDB* a : abandoned) isamclose(a);
    return r;
  }
};

TEST_F(DeferredFreeTest, EndsWithoutACloseLoseNoFreeBlockAndChangeNoByteOfTheDataFile) {
  const Run every = run(false);
  ASSERT_FALSE(HasFailure());
  isamexit();
  const Run deferred = run(true);
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(deferred.kills, 5);
  EXPECT_GT(deferred.unlisted, 0);          // entries did wait past flushes
  EXPECT_GT(deferred.unlisted_at_ends, 0);  // and past ends without a close
  EXPECT_EQ(deferred.results, every.results);
  ASSERT_EQ(deferred.data.size(), every.data.size());
  for (std::size_t i = 0; i < every.data.size(); ++i)
    ASSERT_TRUE(deferred.data[i] == every.data[i]) << "the data files differ at checkpoint " << i;
  // Closed the same way, the index files hold the same entries.
  ASSERT_GT(deferred.closed.size(), 5u);
  std::size_t compared = 0;
  for (std::size_t i = 0, j = 0; i < every.closed.size() && j < deferred.closed.size(); ++i) {
    // The deferring run closed every other time only; its closes are the odd ones of the other.
    if ((i + 1) % 2 == 1) continue;
    EXPECT_EQ(deferred.closed[j], every.closed[i]) << "close " << i;
    ++j;
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace
