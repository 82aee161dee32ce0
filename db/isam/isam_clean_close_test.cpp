// The clean-close record: which sessions leave one, which changes of a closed pair make it stop
// matching, and what an open of a pair it names spares.
#include <functional>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/fault_file.h"
#include "platform/file.h"

namespace {

using isamtest::image;

const char* const kFields[] = {"Date", "Note", nullptr};

class CleanCloseTest : public isamtest::DriveTest {
 protected:
  // A pair "work" of n records, some deleted again (free blocks), made by a copy (a sound pair
  // that its close leaves clean).
  void make(int n = 1500) {
    ISAMDB* db = isamcreate("made", 0, kFields);
    ASSERT_NE(db, nullptr);
    const char* const by[] = {"Date", nullptr};
    ASSERT_EQ(isamaddindex(db, "by date", by), 1);
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> r = {
          std::to_string(100000 + i),
          std::string(static_cast<std::size_t>(40 + i % 300), 'a' + i % 26)};
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
    ASSERT_EQ(isamcopy("made", "work", nullptr, 0), 1);
    db = isamopen("work");
    ASSERT_NE(db, nullptr);
    ISAMIDX* idx = isamgetindex(db, "by date");
    ASSERT_NO_FATAL_FAILURE(isamtest::delete_every(db, idx, 7, 3));
    ASSERT_EQ(isamclose(db), 1);
  }

  // Bytes read from the disk by fn.
  std::uint64_t bytes_read(const std::function<void()>& fn) {
    mv::file_counters().reset();
    fn();
    return mv::file_counters().bytes_read;
  }

  void change_byte(const std::string& file, std::size_t at) {
    std::unique_ptr<mv::File> f = mv::file_system().open(host(file), mv::OpenMode::read_write);
    ASSERT_NE(f, nullptr);
    unsigned char b = 0;
    ASSERT_EQ(f->read_at(at, &b, 1), 1);
    b ^= 0x20;
    ASSERT_EQ(f->write_at(at, &b, 1), 1);
  }
};

TEST_F(CleanCloseTest, OnlyThePairItsCloseLeftMatchesTheRecord) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool clean;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [] {}, true},
      {"the files renamed with their record",
       [this] {
         for (const char* ext : {".DB", ".IDX", ".CLN"})
           ASSERT_EQ(mv::file_system().rename(host(std::string("WORK") + ext),
                                              host(std::string("MOVED") + ext)),
                     0);
         for (const char* ext : {".DB", ".IDX", ".CLN"})
           ASSERT_EQ(mv::file_system().rename(host(std::string("MOVED") + ext),
                                              host(std::string("WORK") + ext)),
                     0);
       },
       true},
      {"the data file cut by a byte",
       [this] {
         auto f = mv::file_system().open(host("WORK.DB"), mv::OpenMode::read_write);
         ASSERT_EQ(f->truncate(static_cast<std::uint64_t>(f->size() - 1)), 0);
       },
       false},
      // In the middle, far from both ends, and at once after the close (the same tick of a
      // coarse file clock): only the modification time tells.
      {"a byte of a record in the middle changed",
       [this] { change_byte("WORK.DB", static_cast<std::size_t>(file_size("WORK.DB") / 2)); },
       false},
      {"a byte of a node in the middle changed",
       [this] {
         change_byte("WORK.IDX", static_cast<std::size_t>(file_size("WORK.IDX") / 2 + 20));
       },
       false},
      {"a block appended to the index file",
       [this] {
         auto f = mv::file_system().open(host("WORK.IDX"), mv::OpenMode::read_write);
         std::vector<unsigned char> zero(512, 0);
         ASSERT_EQ(f->write_at(static_cast<std::uint64_t>(f->size()), zero.data(), zero.size()),
                   512);
       },
       false},
      {"the index file written back as it was, byte for byte",
       [this] { write_file("WORK.IDX", read_file("WORK.IDX")); }, false},
      {"the record of another pair copied beside it",
       [this] {
         ASSERT_EQ(isamcopy("work", "other", nullptr, 0), 1);
         ASSERT_EQ(isamclean("other"), 1);
         write_file("WORK.CLN", read_file("OTHER.CLN"));
       },
       false},
      {"a byte of the record changed", [this] { change_byte("WORK.CLN", 30); }, false},
      {"the record cut short",
       [this] {
         std::vector<unsigned char> r = read_file("WORK.CLN");
         r.pop_back();
         write_file("WORK.CLN", r);
       },
       false},
      {"the record removed", [this] { mv::file_system().remove(host("WORK.CLN")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make();
    ASSERT_EQ(isamclean("work"), 1);
    c.change();
    if (HasFatalFailure()) return;
    EXPECT_EQ(isamclean("work"), c.clean ? 1 : 0);
    // An open takes the pair as it finds it: a pair the record does not name is read whole
    // (its tree verified, its chain walked), one it names is not.
    const std::uint64_t size =
        static_cast<std::uint64_t>(file_size("WORK.DB") + file_size("WORK.IDX"));
    ISAMDB* db = nullptr;
    const std::uint64_t read = bytes_read([&] { db = isamopen("work"); });
    ASSERT_NE(db, nullptr);
    ASSERT_GT(size, 300000u);
    if (c.clean) {
      EXPECT_LT(read, 40000u);  // the ends of both files and the record
    } else {
      EXPECT_GE(read, size * 9 / 10);
    }
    isamclose(db);
  }
}

TEST_F(CleanCloseTest, ASessionLeavesARecordOnlyWhenItBeganFromASoundPair) {
  make();
  // Made by isamcreate and filled from outside (as mvdb load does): checked at its next start.
  EXPECT_EQ(isamclean("made"), 0);
  // A copy is made whole by the engine.
  EXPECT_EQ(isamclean("work"), 1);
  // Opened without the record, the pair cannot be vouched for: no record at its close.
  ASSERT_EQ(mv::file_system().remove(host("WORK.CLN")), 0);
  ISAMDB* db = isamopen("work");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_EQ(isamclean("work"), 0);
  // After a check that finds nothing, the session counts as begun sound.
  isamcheckresult check = isamcheck("work");
  ASSERT_TRUE(check.ok());
  db = isamopenchecked("work", check);
  ASSERT_NE(db, nullptr);
  std::vector<std::string> r = {"200000", "added after the check"};
  ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_EQ(isamclean("work"), 1);
  EXPECT_TRUE(isamcheck("work").ok());
  // A check of a pair that changed since does not stand for it.
  check = isamcheck("work");
  ASSERT_TRUE(check.ok());
  change_byte("WORK.DB", static_cast<std::size_t>(file_size("WORK.DB") / 2));
  db = isamopenchecked("work", check);
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->sound);
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_EQ(isamclean("work"), 0);
  // A check that found faults stands for nothing either.
  ASSERT_EQ(isamcopy("made", "work", nullptr, 0), 1);
  ASSERT_EQ(mv::file_system().remove(host("WORK.CLN")), 0);
  check = isamcheck("work");
  check.faults.push_back("a fault");
  db = isamopenchecked("work", check);
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db->sound);
  ASSERT_EQ(isamclose(db), 1);
  EXPECT_EQ(isamclean("work"), 0);
}

TEST_F(CleanCloseTest, ARecordGoesBeforeTheFirstWriteAndStaysThroughReads) {
  make();
  // Reads alone leave the record, and the files, as they were.
  const std::vector<unsigned char> record = read_file("WORK.CLN");
  mv::FaultFileSystem fs(mv::posix_file_system());
  {
    mv::FileSystemOverride over(fs);
    fs.record(true);
    ISAMDB* db = isamopen("work");
    ASSERT_NE(db, nullptr);
    ISAMIDX* idx = isamgetindex(db, "by date");
    int n = 0;
    for (int r = isamfirst(db, idx); r == 1; r = isamnext(db, idx))
      n += !isamtest::read_record(db, idx).empty();
    EXPECT_GT(n, 300);
    ASSERT_EQ(isamflush(db), 1);
    ASSERT_EQ(isamclose(db), 1);
    fs.record(false);
  }
  EXPECT_TRUE(fs.writes().empty());
  EXPECT_EQ(read_file("WORK.CLN"), record);
  EXPECT_EQ(isamclean("work"), 1);
  // A change held back in memory leaves it; the first write to the disk takes it away first.
  {
    mv::FileSystemOverride over(fs);
    fs.record(true);
    ISAMDB* db = isamopen("work");
    ASSERT_NE(db, nullptr);
    std::vector<std::string> r = {"300000", "a new record"};
    ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    EXPECT_EQ(mv::file_system().exists(host("WORK.CLN")), fs.writes().empty());
    ASSERT_EQ(isamflush(db), 1);
    EXPECT_FALSE(mv::file_system().exists(host("WORK.CLN")));
    ASSERT_GT(fs.writes().size(), 1u);
    EXPECT_TRUE(fs.writes().front().removed);
    EXPECT_EQ(fs.writes().front().path, host("WORK.CLN"));
    for (std::size_t i = 1; i < fs.writes().size(); ++i)
      EXPECT_NE(fs.writes()[i].path, host("WORK.CLN"));
    ASSERT_EQ(isamclose(db), 1);
    fs.record(false);
  }
  EXPECT_EQ(isamclean("work"), 1);
  EXPECT_TRUE(isamcheck("work").ok());
}

TEST_F(CleanCloseTest, ASessionWithAFailedWriteLeavesNoRecord) {
  make();
  mv::FaultFileSystem fs(mv::posix_file_system());
  mv::FileSystemOverride over(fs);
  ISAMDB* db = isamopen("work");
  ASSERT_NE(db, nullptr);
  // The disk is full from the first write on: the save fails, and once room is made the close
  // puts every write down; the session still leaves no record.
  std::vector<std::string> r = {"300000", std::string(5000, 'w')};
  fs.full_at(1, true);
  int added = isamadd(db, nullptr, image(r).data());
  int flushed = isamflush(db);
  EXPECT_TRUE(added == -1 || flushed == -1);
  fs.clear_faults();
  isamclose(db);
  EXPECT_EQ(isamclean("work"), 0);
}

}  // namespace
