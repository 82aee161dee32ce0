// Database names and whole-file operations: canonical paths, create, open with a missing or
// damaged index file, copy.
#include <sys/stat.h>
#include <unistd.h>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"
#include "platform/dos_path.h"

namespace {

using isamtest::image;
using isamtest::read_record;

// Checks the names, the bytes on disk and the error numbers of create, open and copy on small
// databases in a test drive directory. make writes and closes a calendar-like database, a test
// then changes its files directly or through the record manager, and physical reads the outcome
// back in file order. isamerrno is looked at right after the call it belongs to, because later
// calls may set it again. Several tests count from byte 37: two header words of 2 bytes, then the
// five names below with their terminators, 33 bytes.
const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

class FilesTest : public isamtest::DriveTest {
 protected:
  // A calendar-like database with n notes and its two indexes.
  void make(const char* name, int n, bool phone = true) {
    ISAMDB* db = isamcreate(name, 0, kFields);
    ASSERT_NE(db, nullptr) << isamerrmsg(isamerrno);
    const char* const dt[] = {"Switch", "Date", nullptr};
    const char* const ph[] = {"Switch", "Short note", nullptr};
    ASSERT_EQ(isamaddindex(db, "date & time", dt), 1);
    if (phone) {
      ASSERT_EQ(isamaddindex(db, "phone index", ph), 1);
    }
    for (int i = 0; i < n; ++i) {
      char date[9];
      // Days stay within 1 to 28, so they exist in every month: i = 0 gives 19920101, i = 28 gives
      // 19920201 and i = 39 gives 19920212. Up to i = 335 the dates rise, so date order is also
      // the order of adding.
      std::snprintf(date, sizeof date, "1992%02d%02d", 1 + i / 28 % 12, 1 + i % 28);
      std::vector<std::string> r = {date, "hhmmss", std::string(77, ' '), "N", "note " + std::to_string(i)};
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
  }
  // An error ends the scan just as the end of the file does, so callers must compare the number of
  // records.
  std::vector<std::vector<std::string>> physical(ISAMDB* db) {
    std::vector<std::vector<std::string>> out;
    ISAMIDX* p = isamgetindex(db, "Physical Index");
    for (int r = isamfirst(db, p); r == 1; r = isamnext(db, p)) out.push_back(read_record(db, p));
    return out;
  }
};

TEST_F(FilesTest, CanonicalPaths) {
  // Relative names below resolve against this directory. It is made in mixed case, while the
  // expected paths are in capitals throughout.
  ASSERT_EQ(mkdir(host("Work").c_str(), 0755), 0);
  ASSERT_EQ(chdir(host("Work").c_str()), 0);
  std::string deep(100, 'd');  // deeper than DOS's 64 characters
  struct Case {
    std::string name;
    const char* ext;
    std::string want;  // empty: refused
  } cases[] = {
      {"morvanda", ".DB", "C:\\WORK\\MORVANDA.DB"},
      {"morvanda", ".IDX", "C:\\WORK\\MORVANDA.IDX"},
      {"notes.txt", ".DB", "C:\\WORK\\NOTES.DB"},
      {"c:/tmp/x", ".DB", "C:\\TMP\\X.DB"},
      {"d:x.y", ".DB", "D:\\X.DB"},  // drive D has no current directory but its root
      {"..\\newdb", ".IDX", "C:\\NEWDB.IDX"},
      {".\\sub\\..\\a", ".DB", "C:\\WORK\\SUB\\..\\A.DB"},
      {"..", ".DB", "C:\\.DB"},
      {"..\\..\\x", ".DB", ""},  // above the root
      {"ninechars", ".DB", ""},
      {"name.long", ".DB", ""},
      {"cc:name", ".DB", ""},
      {"c:a:b", ".DB", ""},
      {"x.", ".DB", "C:\\WORK\\X.DB"},
      {deep + "\\" + deep + "\\f", ".DB", "C:\\WORK\\" + std::string(100, 'D') + "\\" + std::string(100, 'D') + "\\F.DB"},
  };
  ASSERT_EQ(mkdir(host("dd").c_str(), 0755), 0);
  // Drive D must point at a real directory before the cases that name it run. It is unset after
  // the loop, which uses EXPECT and so gets there even when a case fails.
  setenv("MORVANDA_DRIVE_D", host("dd").c_str(), 1);
  for (const Case& c : cases) {
    std::string path;
    bool ok = isam::build_path(c.name, c.ext, &path);
    if (c.want.empty()) {
      EXPECT_FALSE(ok) << c.name << " gave " << path;
    } else {
      EXPECT_TRUE(ok) << c.name;
      EXPECT_EQ(path, c.want) << c.name;
    }
  }
  unsetenv("MORVANDA_DRIVE_D");
  // The first part alone is as long as the limit, so the separator, the name and the extension
  // take the path over it.
  std::string tooLong(mv::dos_path_max(), 'p');
  std::string path;
  EXPECT_FALSE(isam::build_path(tooLong + "\\x", ".DB", &path));
}

TEST_F(FilesTest, OpenErrors) {
  EXPECT_EQ(isamopen("missing"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_ENOFILE);
  EXPECT_EQ(isamopen("ninechars"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_ENAME);
  EXPECT_EQ(isamopen("nul"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_ENAME);
  write_file("SHORT.DB", {5, 0});
  EXPECT_EQ(isamopen("short"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EIO);
  // The first word gives 4 bytes of names and the second 3 fields, low byte first. The 4 bytes
  // hold only "a" and "b", so the header contradicts itself.
  write_file("BADHDR.DB", {4, 0, 3, 0, 'a', 0, 'b', 0});  // two names, three fields
  EXPECT_EQ(isamopen("badhdr"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EIO);
  const char* const none[] = {nullptr};
  EXPECT_EQ(isamcreate("nofields", 0, none), nullptr);
  EXPECT_EQ(isamerrno, ISAM_ERECORD);
  EXPECT_FALSE(isamtest::DriveTest::file_size("NOFIELDS.DB") >= 0);
}

TEST_F(FilesTest, CreateWithABlockSizeAboveThePoolFailsWith20AndLeavesNoFiles) {
  EXPECT_EQ(isamcreate("big", 1024, kFields), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EBLOCKSIZE);
  EXPECT_LT(file_size("BIG.DB"), 0);
  EXPECT_LT(file_size("BIG.IDX"), 0);
}

TEST_F(FilesTest, OpenWithTheIndexFileMissingOrDamaged) {
  make("cal", 30);
  std::vector<unsigned char> good = read_file("CAL.IDX");
  struct Case {
    const char* what;
    std::vector<unsigned char> idx;  // empty: no index file
  } cases[] = {{"missing", {}},
               {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + 10)},
               {"bad check word", [&] {
                  std::vector<unsigned char> b = good;
                  // One changed bit at an unchanged length: the damage can be noticed only from
                  // the contents, not from the size as in the case before.
                  b[3] ^= 0x10;
                  return b;
                }()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.idx.empty()) {
      ASSERT_EQ(unlink(host("CAL.IDX").c_str()), 0);
    } else {
      write_file("CAL.IDX", c.idx);
    }
    ISAMDB* db = isamopen("cal");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, ISAM_ECORRUPT);
    EXPECT_EQ(isamgetindex(db, "date & time"), nullptr);
    EXPECT_EQ(isamerrno, ISAM_ECORRUPT);
    const char* const* names = isamindexnames(db);
    EXPECT_STREQ(names[0], "Physical Index");
    EXPECT_EQ(names[1], nullptr);
    EXPECT_EQ(physical(db).size(), 30u);
    ISAMIDX* p = isamgetindex(db, "Physical Index");
    // The cursor must stand on a record first, so that the delete below fails for want of the
    // index side and not for want of a record.
    ASSERT_EQ(isamfirst(db, p), 1);
    EXPECT_EQ(isamdelete(db, p), -1);  // no free-space handle
    EXPECT_EQ(isamerrno, ISAM_ECBT);
    std::vector<std::string> r = {"19990101", "hhmmss", "s", "N", "appended"};
    std::int64_t before = file_size("CAL.DB");
    EXPECT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    EXPECT_EQ(isamflush(db), 1);  // the data file, without an index side, flushed
    EXPECT_GT(file_size("CAL.DB"), before);
    ASSERT_EQ(isamclose(db), 1);
    // The repair: a copy rebuilds both files; the indexes are made again by the caller.
    ASSERT_EQ(isamcopy("cal", "newdb", nullptr, 0), 1) << isamerrmsg(isamerrno);
    db = isamopen("newdb");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(physical(db).size(), 31u);
    ASSERT_EQ(isamclose(db), 1);
    EXPECT_TRUE(isamcheck("newdb").ok());
    // Put the 30-record pair back for the next case.
    ASSERT_EQ(unlink(host("CAL.DB").c_str()), 0);
    make("cal", 30);
    good = read_file("CAL.IDX");
  }
}

TEST_F(FilesTest, ADirectoryEntryNamingAnUnknownFieldIsError12) {
  const char* const f[] = {"A", "B", nullptr};
  ISAMDB* db = isamcreate("dir", 0, f);
  ASSERT_NE(db, nullptr);
  // A directory entry written behind the record manager's back.
  static const unsigned char key[] = "\0bad\0C";
  // The key is 7 bytes, since sizeof also counts the terminator after C. The database has only the
  // fields A and B, so the open must give up the whole index side and keep just the Physical
  // Index.
  ASSERT_EQ(cbtinsert(db->dir, key, sizeof key, 1, 0), 1);
  ASSERT_EQ(isamclose(db), 1);
  db = isamopen("dir");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamerrno, ISAM_ECORRUPT);
  EXPECT_EQ(db->dir, nullptr);
  EXPECT_EQ(db->indexcount, 1);
}

TEST_F(FilesTest, CopyPacksTheRecordsAndKeepsTheIndexes) {
  make("src", 40);
  ISAMDB* db = isamopen("src");
  ASSERT_NE(db, nullptr);
  ISAMIDX* idx = isamgetindex(db, "date & time");
  std::int64_t live = 0;
  int k = 0;
  for (int r = isamfirst(db, idx); r == 1; ++k) {
    if (k % 3 == 0) {
      ASSERT_EQ(isamdelete(db, idx), 1);
      r = idx->state;  // on the record that followed, or -3
    } else {
      std::vector<std::string> rec = read_record(db, idx);
      // A field takes its length and a terminator, and the record a length word of 2 bytes. The
      // record with "note 1" has 9 + 7 + 78 + 2 + 7 = 103 bytes, so its block is 105.
      for (const std::string& s : rec) live += static_cast<std::int64_t>(s.size()) + 1;
      live += 2;
      r = isamnext(db, idx);
    }
  }
  ASSERT_EQ(isamclose(db), 1);
  ASSERT_EQ(isamcopy("src", "dst", nullptr, 0), 1) << isamerrmsg(isamerrno);
  EXPECT_EQ(file_size("DST.DB"), 37 + live);
  std::vector<unsigned char> f = read_file("DST.DB");
  // Walks the blocks by their length words. The check for a positive word also keeps the walk
  // moving, since a word of -2 would leave p where it is.
  for (std::int64_t p = 37; p < static_cast<std::int64_t>(f.size());) {
    int lw = isamtest::length_word(f, static_cast<std::int32_t>(p));
    ASSERT_GT(lw, 0) << p;
    p += lw + 2;
  }
  isamcheckresult c = isamcheck("dst");
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.freeblocks, 0);
  // The two indexes added by make; the Physical Index is not in this count, though it is in
  // indexcount.
  EXPECT_EQ(c.indexes, 2);
  EXPECT_EQ(cbtblocksize(host("DST.IDX")), 512);
}

TEST_F(FilesTest, CopyRefusals) {
  make("src", 3);
  EXPECT_EQ(isamcopy("src", "SRC", nullptr, 0), -1);
  EXPECT_EQ(isamerrno, ISAM_ESELF);
  // The extension is replaced before the names are compared, so src.txt on drive C means SRC.DB as
  // well.
  EXPECT_EQ(isamcopy("src", "c:\\src.txt", nullptr, 0), -1);
  EXPECT_EQ(isamerrno, ISAM_ESELF);
  EXPECT_EQ(isamcopy("src", "dst", "no such index", 0), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOINDEX);
  EXPECT_EQ(isamcopy("missing", "dst", nullptr, 0), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOFILE);
  ISAMDB* db = isamopen("src");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamcopy("src", "dst", nullptr, 0), -1);
  EXPECT_EQ(isamerrno, ISAM_EINUSE);
  ASSERT_EQ(isamclose(db), 1);
}

TEST_F(FilesTest, CopyKeepsAnEmptyLastFieldAndTheOrderOfTheIndexGiven) {
  ISAMDB* db = isamcreate("src", 256, kFields);
  ASSERT_NE(db, nullptr);
  const char* const note[] = {"note", nullptr};
  ASSERT_EQ(isamaddindex(db, "Note Order", note), 1);
  // The second record ends in an empty field, which the copy must keep as a field of its own and
  // not drop.
  std::vector<std::vector<std::string>> recs = {{"b", "t", "s", "N", "zz"}, {"a", "t", "s", "N", ""},
                                                {"c", "", "", "", "aa"}};
  for (const auto& r : recs) ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
  ASSERT_EQ(isamclose(db), 1);
  ASSERT_EQ(isamcopy("src", "dst", "note order", 0), 1) << isamerrmsg(isamerrno);
  // A block size of 0 in the copy takes over that of the source, here 256 and not the 512 of a
  // default create.
  EXPECT_EQ(cbtblocksize(host("DST.IDX")), 256);
  db = isamopen("dst");
  ASSERT_NE(db, nullptr);
  auto got = physical(db);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], recs[1]);  // by Note: "", "aa", "zz"
  EXPECT_EQ(got[1], recs[2]);
  EXPECT_EQ(got[2], recs[0]);
  const char* const* f = isamindexfields(db, isamgetindex(db, "note order"));
  EXPECT_STREQ(f[0], "Note");
  ASSERT_EQ(isamclose(db), 1);
}

}  // namespace

// A data file cut short at lengths from its full size down to its header: the open says
// so (error 7) and still gives the handle, nothing is appended behind the cut, the file-order
// scan and a copy hold exactly the records the file still holds whole.
TEST_F(FilesTest, ADataFileCutShortOpensWithError7AndCopiesItsWholeRecords) {
  make("full", 12);
  const std::vector<unsigned char> full = read_file("FULL.DB");
  const std::vector<unsigned char> idx = read_file("FULL.IDX");
  // The end of each record block, in file order.
  std::vector<std::size_t> ends;
  for (std::size_t p = 37; p + 2 <= full.size();) {
    // The length word does not count its own 2 bytes, so they are added to reach the next block.
    p += static_cast<std::size_t>(isamtest::length_word(full, static_cast<std::int32_t>(p))) + 2;
    ends.push_back(p);
  }
  ASSERT_EQ(ends.size(), 12u);
  // Every length with MORVANDA_DEEP=1; else every fifth, and every length next to a block end.
  for (std::size_t len = full.size(); len >= 37; --len) {
    bool near_end = false;
    // Picks the lengths from e - 3 to e + 1. For a block end at 142 these are 139 to 143: the last
    // bytes of a record missing, a cut exactly at the end, and half of the next length word.
    for (std::size_t e : ends) near_end = near_end || (len + 3 >= e && len <= e + 1);
    if (!isamtest::deep() && !near_end && len % 5 != 0) continue;
    SCOPED_TRACE(len);
    std::vector<unsigned char> cut(full.begin(), full.begin() + static_cast<long>(len));
    write_file("CUT.DB", cut);
    write_file("CUT.IDX", idx);
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= len) ++whole;
    // A cut exactly at a block end, or right after the header, leaves only whole blocks, so the
    // open is expected to report no error, although CUT.IDX still belongs to the file with 12
    // records.
    const bool intact = whole == 0 ? len == 37 : ends[whole - 1] == len;
    ISAMDB* db = isamopen("cut");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, intact ? 0 : ISAM_EIO);
    EXPECT_EQ(physical(db).size(), whole);
    if (!intact) {
      std::vector<std::string> r = {"19990101", "hhmmss", std::string(77, ' '), "N", "new"};
      EXPECT_EQ(isamadd(db, nullptr, image(r).data()), -1);
      EXPECT_EQ(isamerrno, ISAM_EIO);
    }
    ASSERT_EQ(isamclose(db), 1);
    if (!intact) {
      // Opening, the refused add and the close must leave the short file byte for byte as it was.
      EXPECT_EQ(read_file("CUT.DB"), cut);
      EXPECT_FALSE(isamcheck("cut").ok());
      ASSERT_EQ(isamcopy("cut", "fixed", nullptr, 0), 1) << isamerrmsg(isamerrno);
      EXPECT_TRUE(isamcheck("fixed").ok());
      ISAMDB* f = isamopen("fixed");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(isamerrno, 0);
      EXPECT_EQ(physical(f).size(), whole);
      // The index file was whole here, so the copy carries the indexes over; with a damaged index
      // file the caller has to add them again.
      EXPECT_NE(isamgetindex(f, "date & time"), nullptr);
      ASSERT_EQ(isamclose(f), 1);
    }
    if (HasFailure()) break;
  }
}

// Creating a database never writes through a symbolic link: a link named like either file
// (to a file, or dangling) makes the create fail, and nothing it points at is touched or made.
TEST_F(FilesTest, CreateRefusesSymbolicLinksForEitherFile) {
  for (const char* file : {"LINKED.DB", "LINKED.IDX"}) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(file) + (dangling ? " dangling" : " to a file"));
      const std::string target = dir_ + ".target";
      // The target lies beside the drive directory, not in it. write_file takes names relative to
      // that directory, hence the "../" and the last part of the path.
      if (!dangling) write_file("../" + target.substr(target.rfind('/') + 1), {'k', 'e', 'e', 'p'});
      ASSERT_EQ(symlink(target.c_str(), host(file).c_str()), 0);
      EXPECT_EQ(isamcreate("linked", 0, kFields), nullptr);
      struct stat st;
      if (dangling) {
        EXPECT_NE(lstat(target.c_str(), &st), 0) << "the link's target was made";
      } else {
        EXPECT_EQ(read_file("../" + target.substr(target.rfind('/') + 1)), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
        unlink(target.c_str());
      }
      // lstat sees the link itself, even a dangling one. LINKED.DB must exist only when it is the
      // link under test: the failed create removes no link, and leaves no data file when the index
      // file is the link.
      EXPECT_EQ(lstat(host("LINKED.DB").c_str(), &st) == 0, std::string(file) == "LINKED.DB");
      unlink(host(file).c_str());
    }
  }
  // A plain index file left without its data file is replaced, as before.
  write_file("PLAIN.IDX", {'o', 'l', 'd'});
  ISAMDB* db = isamcreate("plain", 0, kFields);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamclose(db), 1);
  EXPECT_TRUE(isamcheck("plain").ok());
}
