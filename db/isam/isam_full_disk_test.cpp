// A disk that fills up during an add, a growing update or a copy, at each of its writes in turn
// (a failing write that grows a file puts down half of its bytes, as on a full disk). After every failure the
// data file holds the bytes it held before the operation, or the record whole; with room made
// the pair checks clean, and doing the operation again stores the record once.
#include <random>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Id", "Name", "Text", nullptr};

class FullDiskTest : public isamtest::DriveTest {
 protected:
  // 300 records indexed by Name, every fifth deleted again: free blocks of many sizes.
  void SetUp() override {
    DriveTest::SetUp();
    ISAMDB* db = isamcreate("base", 0, kFields);
    ASSERT_NE(db, nullptr);
    const char* const by[] = {"Name", nullptr};
    ASSERT_EQ(isamaddindex(db, "by name", by), 1);
    std::mt19937 rng(11);
    for (int id = 1; id <= 300; ++id) {
      std::vector<std::string> r = {std::to_string(id), "n" + std::to_string(1000 + id),
                                    std::string(rng() % 400, static_cast<char>('A' + id % 26))};
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ISAMIDX* idx = isamgetindex(db, "by name");
    ASSERT_NO_FATAL_FAILURE(isamtest::delete_every(db, idx, 5, 0));
    ASSERT_EQ(isamclose(db), 1);
    base_db_ = read_file("BASE.DB");
    base_idx_ = read_file("BASE.IDX");
  }

  // Records of the database whose Name is name, with their Text, read in file order.
  std::vector<std::string> texts_of(const char* dbname, const std::string& name) {
    std::vector<std::string> out;
    ISAMDB* db = isamopen(dbname);
    EXPECT_NE(db, nullptr);
    if (db == nullptr) return out;
    ISAMIDX* p = isamgetindex(db, "Physical Index");
    for (int r = isamfirst(db, p); r == 1; r = isamnext(db, p)) {
      std::vector<std::string> rec = isamtest::read_record(db, p);
      if (rec.size() == 3 && rec[1] == name) out.push_back(rec[2]);
    }
    isamclose(db);
    return out;
  }

  static ISAMIDX* on_name(ISAMDB* db, const std::string& name) {
    ISAMIDX* idx = isamgetindex(db, "by name");
    std::vector<std::string> k = {name};
    if (idx == nullptr || isamfind(db, idx, image(k).data()) != ISAM_EXACT) return nullptr;
    return idx;
  }

  struct Tally {
    int runs = 0, failed = 0, unchanged = 0, whole = 0;
  };

  // Runs op and a flush on a fresh copy of the base with the n-th write failing for lack of
  // room (and, for good, every later write that needs more), for n = 1, 2, ... until no write
  // fails. name / text: the record op stores.
  template <class Op>
  Tally sweep(const char* what, bool for_good, const std::string& name, const std::string& text, Op op) {
    Tally t;
    mv::FaultFileSystem fs(mv::posix_file_system());
    for (std::uint64_t n = 1; n < 1000; ++n) {
      SCOPED_TRACE(std::string(what) + (for_good ? " for good" : " once") + ", write " + std::to_string(n));
      write_file("WORK.DB", base_db_);
      write_file("WORK.IDX", base_idx_);
      int result;
      {
        mv::FileSystemOverride over(fs);
        ISAMDB* db = isamopen("work");
        EXPECT_NE(db, nullptr);
        if (db == nullptr) return t;
        fs.full_at(n, for_good);
        result = op(db);
        // The index file's blocks are written by the flush: the disk may be full for them too.
        if (result == 1 && isamflush(db) != 1) result = -1;
        if (result == -1) {
          EXPECT_NE(isamerrno, 0);
        }
        fs.clear_faults();
        isamclose(db);
      }
      ++t.runs;
      if (result != -1) {
        // No write failed, or only one that came after the record was stored.
        EXPECT_EQ(texts_of("work", name), std::vector<std::string>{text});
        EXPECT_TRUE(isamcheck("work").ok());
        if (!fs.failed()) break;
        continue;
      }
      ++t.failed;
      std::vector<std::string> got = texts_of("work", name);
      if (read_file("WORK.DB") == base_db_) {
        ++t.unchanged;
      } else {
        // The record is whole, once.
        EXPECT_EQ(got, std::vector<std::string>{text});
        ++t.whole;
      }
      isamcheckresult c = isamcheck("work");
      for (const std::string& f : c.faults) ADD_FAILURE() << f;
      // With room again, the operation once more: the record is stored once.
      {
        ISAMDB* db = isamopen("work");
        EXPECT_NE(db, nullptr);
        if (db == nullptr) return t;
        EXPECT_EQ(op(db), 1) << isamerrmsg(isamerrno);
        EXPECT_EQ(isamclose(db), 1);
      }
      EXPECT_EQ(texts_of("work", name), std::vector<std::string>{text});
      c = isamcheck("work");
      for (const std::string& f : c.faults) ADD_FAILURE() << "after the retry: " << f;
      if (HasFailure()) break;
    }
    std::printf("full disk, %s (%s): %d runs, %d reported -1, data file unchanged in %d, record whole in %d\n",
                what, for_good ? "for good" : "once", t.runs, t.failed, t.unchanged, t.whole);
    return t;
  }

  std::vector<unsigned char> base_db_, base_idx_;
};

TEST_F(FullDiskTest, AddsAndGrowingUpdatesLeaveTheDataFileAsItWas) {
  const std::string small(150, 'q'), big(3000, 'b'), grown(900, 'g');
  for (bool for_good : {true, false}) {
    // Into a free block (split) and, too big for any, appended.
    Tally a = sweep("add into free space", for_good, "new1", small, [&](ISAMDB* db) {
      std::vector<std::string> r = {"9001", "new1", small};
      // Stores once: a record already there (from a run that reported success) is rewritten.
      if (ISAMIDX* idx = on_name(db, "new1")) return isamupdate(db, idx, image(r).data());
      return isamadd(db, nullptr, image(r).data());
    });
    Tally b = sweep("add at the end", for_good, "new2", big, [&](ISAMDB* db) {
      std::vector<std::string> r = {"9002", "new2", big};
      if (ISAMIDX* idx = on_name(db, "new2")) return isamupdate(db, idx, image(r).data());
      return isamadd(db, nullptr, image(r).data());
    });
    Tally c = sweep("update growing", for_good, "n1007", grown, [&](ISAMDB* db) {
      ISAMIDX* idx = on_name(db, "n1007");
      if (idx == nullptr) return -1;
      std::vector<std::string> r = {"7", "n1007", grown};
      return isamupdate(db, idx, image(r).data());
    });
    for (const Tally* t : {&a, &b, &c}) EXPECT_GT(t->failed, 0);
  }
}

TEST_F(FullDiskTest, ACopyLeavesItsSourceAndFailsWithAnError) {
  mv::FaultFileSystem fs(mv::posix_file_system());
  write_file("WORK.DB", base_db_);
  write_file("WORK.IDX", base_idx_);
  int runs = 0, failed = 0;
  const std::uint64_t stride = isamtest::deep() ? 1 : 7;
  for (std::uint64_t n = 1; n < 100000; n += stride) {
    int result;
    {
      mv::FileSystemOverride over(fs);
      fs.full_at(n, true);
      result = isamcopy("work", "dest", nullptr, 0);
      if (result == -1) {
        EXPECT_NE(isamerrno, 0);
      }
    }
    bool faulted = fs.failed();
    fs.clear_faults();
    ++runs;
    ASSERT_EQ(read_file("WORK.DB"), base_db_) << n;
    ASSERT_EQ(read_file("WORK.IDX"), base_idx_) << n;
    if (result == -1) ++failed;
    if (!faulted) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(isamcheck("dest").ok());
      break;
    }
    EXPECT_EQ(result, -1) << n;
  }
  std::printf("full disk, copy: %d runs, %d reported -1, source unchanged in every run\n", runs, failed);
  EXPECT_GT(failed, 0);
}

}  // namespace
