// A copy whose keys pass the sort memory: sorted in runs through a run file beside the
// destination, it writes exactly the files a copy in memory writes; a run file that cannot be
// written or read fails the copy with an error, leaves the source as it was and is removed.
#include <cerrno>
#include <random>

#include "db/cbt/layer_state.h"
#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "db/isam/key_runs.h"
#include "platform/fault_file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Name", "Group", "Note", nullptr};

// Sets the sort memory for one test and puts the default back.
class SortMemory {
 public:
  explicit SortMemory(std::size_t bytes) : old_(isam::copy_sort_memory()) {
    isam::set_copy_sort_memory(bytes);
  }
  ~SortMemory() { isam::set_copy_sort_memory(old_); }

 private:
  std::size_t old_;
};

class CopyRunsTest : public isamtest::DriveTest {
 protected:
  // Records with many keys equal but for letter case, empty key fields, deletes and updates,
  // so that the copy has holes to skip and ties to order.
  void make(int n, int blocksize) {
    ISAMDB* db = isamcreate("src", blocksize, kFields);
    ASSERT_NE(db, nullptr) << isamerrmsg(isamerrno);
    const char* const by_group[] = {"Group", "Name", nullptr};
    const char* const by_name[] = {"Name", nullptr};
    ASSERT_EQ(isamaddindex(db, "by group", by_group), 1);
    ASSERT_EQ(isamaddindex(db, "by name", by_name), 1);
    std::mt19937 rng(17);
    const char* const groups[] = {"", "ab", "AB", "aB", "abc", "b"};
    for (int i = 0; i < n; ++i) {
      std::string name = i % 7 == 0 ? "" : "n" + std::to_string(rng() % 50);
      if (i % 2) name[0] = 'N';
      std::vector<std::string> r = {name, groups[rng() % 6], std::string(rng() % 40, 'x')};
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ISAMIDX* idx = isamgetindex(db, "by name");
    ASSERT_NO_FATAL_FAILURE(isamtest::delete_every(db, idx, 5, 0));
    ASSERT_EQ(isamclose(db), 1);
  }
  struct Files {
    std::vector<unsigned char> db, idx;
    bool operator==(const Files&) const = default;
  };
  Files copy(const char* order) {
    EXPECT_EQ(isamcopy("src", "dst", order, 0), 1) << isamerrmsg(isamerrno);
    EXPECT_FALSE(mv::file_system().exists(host("DST.SRT"))) << "the run file is removed";
    return Files{read_file("DST.DB"), read_file("DST.IDX")};
  }
  // Writes that went to the run file.
  static int run_writes(const mv::FaultFileSystem& fs) {
    int n = 0;
    for (const mv::RecordedWrite& w : fs.writes())
      if (w.path.size() > 4 && w.path.compare(w.path.size() - 4, 4, ".SRT") == 0) ++n;
    return n;
  }
};

TEST_F(CopyRunsTest, RunsGiveTheSameFilesAsASortInMemory) {
  for (int bs : {64, 512}) {
    make(600, bs);
    for (const char* order : {static_cast<const char*>(nullptr), "by group"}) {
      const Files in_memory = copy(order);
      // One key a run, a few keys a run, and a limit that the keys just pass.
      for (std::size_t limit : {std::size_t{1}, std::size_t{300}, std::size_t{20000}}) {
        SortMemory tiny(limit);
        mv::FaultFileSystem fs(mv::posix_file_system());
        fs.record(true);
        Files in_runs;
        {
          mv::FileSystemOverride over(fs);
          in_runs = copy(order);
        }
        EXPECT_GT(run_writes(fs), 0) << "limit " << limit;
        EXPECT_TRUE(in_runs == in_memory)
            << "block size " << bs << " limit " << limit << " order " << (order ? order : "file");
      }
      isamcheckresult c = isamcheck("dst");
      EXPECT_TRUE(c.ok());
      EXPECT_EQ(c.indexes, 2);
    }
  }
}

// A file that already has the run file's name (someone's own, or one a crash left behind) is
// neither written over nor removed: the runs go to the next free name, which is removed after.
TEST_F(CopyRunsTest, AFileOfTheRunFilesNameIsLeftAsItWas) {
  make(300, 512);
  const Files in_memory = copy(nullptr);
  const std::vector<unsigned char> mine = {'k', 'e', 'e', 'p'};
  write_file("DST.SRT", mine);
  write_file("DST.S01", mine);
  SortMemory tiny(300);
  ASSERT_EQ(isamcopy("src", "dst", nullptr, 0), 1) << isamerrmsg(isamerrno);
  EXPECT_TRUE((Files{read_file("DST.DB"), read_file("DST.IDX")} == in_memory));
  EXPECT_EQ(read_file("DST.SRT"), mine);
  EXPECT_EQ(read_file("DST.S01"), mine);
  EXPECT_FALSE(mv::file_system().exists(host("DST.S02"))) << "the run file is removed";
}

// Every transfer failing in turn, once and for good, and the disk filling up at every write in
// turn: a copy that fails says why, and neither the source nor a run file is left changed or
// behind.
TEST_F(CopyRunsTest, AFailingRunFileFailsTheCopyCleanly) {
  make(150, 512);
  const std::vector<unsigned char> src_db = read_file("SRC.DB"), src_idx = read_file("SRC.IDX");
  SortMemory tiny(400);
  for (int mode = 0; mode < 3; ++mode) {
    mv::FaultFileSystem fs(mv::posix_file_system());
    int failed = 0;
    for (std::uint64_t n = 1; n < 100000; ++n) {
      int result, err = 0;
      {
        mv::FileSystemOverride over(fs);
        fs.reset_count();
        fs.clear_writes();
        fs.record(true);
        if (mode == 2) {
          fs.full_at(n, true);
        } else {
          fs.fail_at(n, mode == 1);
        }
        result = isamcopy("src", "dst", nullptr, 0);
        err = isamerrno;
      }
      const bool faulted = fs.failed();
      fs.clear_faults();
      ASSERT_EQ(cbtstate::state().pool->pinned, 0) << n;
      ASSERT_EQ(read_file("SRC.DB"), src_db) << n;
      ASSERT_EQ(read_file("SRC.IDX"), src_idx) << n;
      ASSERT_FALSE(mv::file_system().exists(host("DST.SRT"))) << "mode " << mode << " n " << n;
      if (result == 1) {
        // A fault the copy may pass over (the source's block size read as 512).
        EXPECT_TRUE(isamcheck("dst").ok()) << "mode " << mode << " n " << n;
      } else {
        EXPECT_NE(err, 0);
        ++failed;
      }
      if (!faulted) {
        ASSERT_EQ(result, 1) << isamerrmsg(err);
        break;
      }
    }
    EXPECT_GT(failed, 0);
  }
}

// A file system whose run files (.SRT) fail: the open, or the n-th write or read of them.
class RunFileFaults : public mv::FileSystem {
 public:
  enum Kind { kOpen, kWrite, kRead };
  RunFileFaults(Kind kind, int n) : kind_(kind), n_(n) {}
  bool hit = false;

  std::unique_ptr<mv::File> open(const std::string& path, mv::OpenMode mode) override {
    const bool run = path.size() > 4 && path.compare(path.size() - 4, 4, ".SRT") == 0;
    if (run && kind_ == kOpen) {
      hit = true;
      errno = EACCES;
      return nullptr;
    }
    std::unique_ptr<mv::File> f = base_.open(path, mode);
    if (f == nullptr || !run) return f;
    return std::make_unique<Failing>(std::move(f), this);
  }
  int remove(const std::string& path) override { return base_.remove(path); }
  int rename(const std::string& from, const std::string& to) override {
    return base_.rename(from, to);
  }
  bool exists(const std::string& path) override { return base_.exists(path); }

 private:
  class Failing : public mv::File {
   public:
    Failing(std::unique_ptr<mv::File> f, RunFileFaults* fs) : f_(std::move(f)), fs_(fs) {}
    long read_at(std::uint64_t off, void* buf, std::size_t n) override {
      return fs_->fails(kRead) ? -1 : f_->read_at(off, buf, n);
    }
    long write_at(std::uint64_t off, const void* buf, std::size_t n) override {
      return fs_->fails(kWrite) ? -1 : f_->write_at(off, buf, n);
    }
    std::int64_t size() override { return f_->size(); }
    int truncate(std::uint64_t n) override { return f_->truncate(n); }
    int sync() override { return f_->sync(); }

   private:
    std::unique_ptr<mv::File> f_;
    RunFileFaults* fs_;
  };
  bool fails(Kind k) {
    if (k != kind_ || --n_ != 0) return false;
    hit = true;
    return true;
  }
  mv::FileSystem& base_ = mv::posix_file_system();
  Kind kind_;
  int n_;
};

TEST_F(CopyRunsTest, ARunFileThatCannotBeMadeWrittenOrReadIsError7) {
  make(300, 512);
  const std::vector<unsigned char> src_db = read_file("SRC.DB"), src_idx = read_file("SRC.IDX");
  SortMemory tiny(2000);
  for (RunFileFaults::Kind kind :
       {RunFileFaults::kOpen, RunFileFaults::kWrite, RunFileFaults::kRead}) {
    int failed = 0;
    for (int n = 1;; ++n) {
      RunFileFaults fs(kind, n);
      int result, err;
      {
        mv::FileSystemOverride over(fs);
        result = isamcopy("src", "dst", nullptr, 0);
        err = isamerrno;
      }
      ASSERT_EQ(cbtstate::state().pool->pinned, 0);
      ASSERT_EQ(read_file("SRC.DB"), src_db);
      ASSERT_EQ(read_file("SRC.IDX"), src_idx);
      ASSERT_FALSE(mv::file_system().exists(host("DST.SRT"))) << "kind " << kind << " n " << n;
      if (!fs.hit) {
        ASSERT_EQ(result, 1) << isamerrmsg(err);
        break;
      }
      ASSERT_EQ(result, -1) << "kind " << kind << " n " << n;
      EXPECT_EQ(err, ISAM_EIO) << "kind " << kind << " n " << n;
      ++failed;
      if (kind == RunFileFaults::kOpen) break;
    }
    EXPECT_GT(failed, 0) << "kind " << kind;
  }
}

}  // namespace
