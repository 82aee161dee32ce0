// isamopenat: a database opened by its host directory, for reading alone or for changes, from a
// working directory elsewhere.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "db/isam/isam_testutil.h"

namespace {

using isamtest::DriveTest;
using isamtest::image;
using isamtest::read_record;

const char* const kFields[] = {"Name", "Text", nullptr};
const char* const kKeys[] = {"Name", nullptr};

class OpenAtTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    ISAMDB* db = isamcreate("TESTDB", 0, kFields);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(isamaddindex(db, "by name", kKeys), 1);
    for (const char* n : {"alpha", "beta", "gamma"}) {
      std::vector<std::string> v{n, std::string("text of ") + n};
      ASSERT_EQ(isamadd(db, nullptr, image(v).data()), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
    // The working directory is elsewhere: only the host directory names the files.
    std::filesystem::create_directory(dir_ + "/elsewhere");
    ASSERT_EQ(::chdir((dir_ + "/elsewhere").c_str()), 0);
  }
};

TEST_F(OpenAtTest, ReadsWithoutChangingAByte) {
  const auto data = read_file("TESTDB.DB"), index = read_file("TESTDB.IDX");
  // The files are read-only for everyone: an open for reading still works.
  ASSERT_EQ(::chmod(host("TESTDB.DB").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(host("TESTDB.IDX").c_str(), 0444), 0);
  ISAMDB* db = isamopenat(dir_.c_str(), "TESTDB", ISAM_READONLY);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamerrno, 0);
  ISAMIDX* idx = isamgetindex(db, "by name");
  ASSERT_NE(idx, nullptr);
  const char* key[] = {"BETA", nullptr};
  EXPECT_EQ(isamfind(db, idx, key), ISAM_EXACT);
  EXPECT_EQ(read_record(db, idx), (std::vector<std::string>{"beta", "text of beta"}));
  // Every change is refused and changes nothing.
  std::vector<std::string> v{"delta", "x"};
  EXPECT_EQ(isamadd(db, nullptr, image(v).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOTALLOWED);
  EXPECT_EQ(isamupdate(db, idx, image(v).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOTALLOWED);
  EXPECT_EQ(isamdelete(db, idx), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOTALLOWED);
  EXPECT_EQ(isamaddindex(db, "by text", kFields + 1), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOTALLOWED);
  EXPECT_EQ(isamflush(db), 1);
  EXPECT_EQ(isamclose(db), 1);
  EXPECT_EQ(read_file("TESTDB.DB"), data);
  EXPECT_EQ(read_file("TESTDB.IDX"), index);
}

TEST_F(OpenAtTest, WritesThroughTheHostDirectoryAndMatchesTheNameWithoutCase) {
  // A pair whose names another program wrote in lower case.
  std::filesystem::rename(host("TESTDB.DB"), host("testdb.db"));
  std::filesystem::rename(host("TESTDB.IDX"), host("testdb.idx"));
  ISAMDB* db = isamopenat((dir_ + "/").c_str(), "TESTDB", ISAM_READWRITE);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamerrno, 0);
  // A second open of the same files is refused.
  EXPECT_EQ(isamopenat(dir_.c_str(), "TESTDB", ISAM_READONLY), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EINUSE);
  std::vector<std::string> v{"delta", "text of delta"};
  EXPECT_EQ(isamadd(db, nullptr, image(v).data()), 1);
  EXPECT_EQ(isamclose(db), 1);
  EXPECT_FALSE(std::filesystem::exists(host("TESTDB.DB")));
  db = isamopenat(dir_.c_str(), "TESTDB", ISAM_READONLY);
  ASSERT_NE(db, nullptr);
  ISAMIDX* idx = isamgetindex(db, "by name");
  ASSERT_NE(idx, nullptr);
  const char* key[] = {"delta", nullptr};
  EXPECT_EQ(isamfind(db, idx, key), ISAM_EXACT);
  EXPECT_EQ(isamclose(db), 1);
}

TEST_F(OpenAtTest, ReportsMissingFilesBadNamesAndDamageFoundWhileReading) {
  struct Case {
    std::string dir;
    const char* name;
    int mode;
    int err;
  };
  const Case cases[] = {
      {dir_ + "/nowhere", "TESTDB", ISAM_READONLY, ISAM_ENOFILE},
      {dir_, "OTHER", ISAM_READONLY, ISAM_ENOFILE},
      {dir_, "a/b", ISAM_READONLY, ISAM_ENAME},
      {"", "TESTDB", ISAM_READONLY, ISAM_ENAME},
      {dir_, "TESTDB", 7, ISAM_ENAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.name);
    EXPECT_EQ(isamopenat(c.dir.c_str(), c.name, c.mode), nullptr);
    EXPECT_EQ(isamerrno, c.err);
  }
  // A node damaged on the disk: the open for reading does not look at it, the read that
  // reaches it fails.
  auto index = read_file("TESTDB.IDX");
  ASSERT_GE(index.size(), 1024u);
  for (std::size_t i = 512; i < 1024; ++i) index[i] = 0xA5;
  write_file("TESTDB.IDX", index);
  ISAMDB* db = isamopenat(dir_.c_str(), "TESTDB", ISAM_READONLY);
  ASSERT_NE(db, nullptr);
  bool failed = isamerrno != 0;
  if (!failed) {
    ISAMIDX* idx = isamgetindex(db, "by name");
    failed = idx == nullptr;
    for (int r = idx ? isamfirst(db, idx) : -1; !failed && r == 1; r = isamnext(db, idx)) {
      int len = 0;
      if (isamreclen(db, idx, &len) != 1) failed = true;
    }
    failed = failed || isamerrno != 0;
  }
  EXPECT_TRUE(failed);
  isamclose(db);
}

}  // namespace
