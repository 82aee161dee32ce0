// The operations as callers see them: results, states, error numbers.
#include <sstream>

#include "db/isam/internal.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;
using isamtest::read_record;

// Field order fixes the layout of every record image below: Date is value 0 and Note is value 4,
// which is why the tests read r[0] and r[4].
const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

// Gives each test an open, empty "testdb" with one index keyed on Switch, then Date, and handles
// for it and for the Physical Index. The helpers add, find and date_here work through these
// members, so a test that closes the database has to renew the handles before using them again.
class OperationsTest : public isamtest::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    db_ = isamcreate("testdb", 0, kFields);
    ASSERT_NE(db_, nullptr) << isamerrmsg(isamerrno);
    // "date" is spelled unlike the field "Date" on purpose: field names match whatever their
    // letter case. The order here is the key order, so entries sort by Switch first.
    const char* const dt[] = {"Switch", "date", nullptr};
    ASSERT_EQ(isamaddindex(db_, "date & time", dt), 1) << isamerrmsg(isamerrno);
    // Index names are looked up in another letter case than they were given, here and for the
    // Physical Index.
    idx_ = isamgetindex(db_, "DATE & TIME");
    ASSERT_NE(idx_, nullptr);
    phys_ = isamgetindex(db_, "physical index");
    ASSERT_NE(phys_, nullptr);
  }
  // Adds a record where only date and note vary. Switch is fixed at "N", which find relies on.
  // Without an index argument no handle is placed on the new record; with one, that handle stands
  // on it.
  void add(const std::string& date, const std::string& note, ISAMIDX* on = nullptr) {
    std::vector<std::string> r = {date, "hhmmss", std::string(77, ' '), "N", note};
    ASSERT_EQ(isamadd(db_, on, image(r).data()), 1) << isamerrmsg(isamerrno);
  }
  // Key values go in the index's field order (Switch, Date), not in record order. The result is
  // ISAM_EXACT, or ISAM_INEXACT with the handle on the next higher key or after the last.
  int find(const std::string& date) {
    std::vector<std::string> k = {"N", date};
    return isamfind(db_, idx_, image(k).data());
  }
  // Gives "" when the index stands on no record, so a wrong position shows up as a failed
  // comparison instead of an access outside the vector.
  std::string date_here() {
    std::vector<std::string> r = read_record(db_, idx_);
    return r.size() == 5 ? r[0] : "";
  }
  ISAMDB* db_ = nullptr;
  ISAMIDX* idx_ = nullptr;
  ISAMIDX* phys_ = nullptr;
};

// Valid numbers run from 0 to 23. -1 and 24 lie just outside on either side and must give the
// fallback text; the second loop makes sure that no number within the range falls back to it.
TEST(IsamMessages, TableAndUnknownNumbers) {
  struct Case {
    int n;
    const char* text;
  } cases[] = {{0, "No Isam error"},
               {1, "Invalid database handle"},
               {3, "Database in use; cannot perform operation"},
               {9, "Error from cbt level"},
               {12, "Isam index file possibly corrupted"},
               {19, "Cannot copy database to itself"},
               {22, "isaminit already called"},
               {23, "Record size out of range (1 to 32767 bytes)"},
               {-1, "Unknown isam error number"},
               {24, "Unknown isam error number"},
               {1000, "Unknown isam error number"}};
  for (const Case& c : cases) EXPECT_STREQ(isamerrmsg(c.n), c.text) << c.n;
  for (int n = 0; n <= 23; ++n) EXPECT_STRNE(isamerrmsg(n), "Unknown isam error number") << n;
}

// isamperror takes no argument: it prints the text for whatever isamerrno holds, so the test sets
// that variable by hand.
TEST_F(OperationsTest, PerrorWritesTheMessageAndANewline) {
  isamerrno = 8;
  testing::internal::CaptureStdout();
  isamperror();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown index name\n");
}

// The database opened by SetUp must survive the refused call, and the field count of 5 shows that
// it still answers.
TEST_F(OperationsTest, SecondInitFailsWith22AndChangesNothing) {
  EXPECT_EQ(isaminit(5, 512), -1);
  EXPECT_EQ(isamerrno, ISAM_EINIT);
  EXPECT_EQ(isamfieldcount(db_), 5);
}

// On an empty index the two ends are reported crosswise: first finds nothing and ends after the
// last, last ends before the first. The three records are added out of date order, so the later
// moves prove key order, not order of arrival.
TEST_F(OperationsTest, FindFirstLastNextPrev) {
  EXPECT_EQ(isamfirst(db_, idx_), ISAM_AFTER_LAST);
  EXPECT_EQ(isamlast(db_, idx_), ISAM_BEFORE_FIRST);
  add("19920103", "c");
  add("19920101", "a");
  add("19920102", "b");
  EXPECT_EQ(find("19920102"), ISAM_EXACT);
  EXPECT_EQ(date_here(), "19920102");
  // "19920101x" sorts after 19920101 and before 19920102, so the search stops on 19920102 and
  // reports an inexact match.
  EXPECT_EQ(find("19920101x"), ISAM_INEXACT);
  EXPECT_EQ(date_here(), "19920102");
  // This key is above every entry: the result is still ISAM_INEXACT, and only the read tells that
  // no record is there.
  EXPECT_EQ(find("19991231"), ISAM_INEXACT);
  EXPECT_EQ(read_record(db_, idx_).size(), 0u);
  int rc = 0;
  read_record(db_, idx_, &rc);
  EXPECT_EQ(rc, ISAM_AFTER_LAST);
  EXPECT_EQ(isamprev(db_, idx_), 1);  // after -3: the last record
  EXPECT_EQ(date_here(), "19920103");
  EXPECT_EQ(isamfirst(db_, idx_), 1);
  EXPECT_EQ(date_here(), "19920101");
  // Stepping past an end is repeatable: a second prev stays before the first, and one next from
  // there gives the first record, not the second.
  EXPECT_EQ(isamprev(db_, idx_), ISAM_BEFORE_FIRST);
  EXPECT_EQ(isamprev(db_, idx_), ISAM_BEFORE_FIRST);
  EXPECT_EQ(isamnext(db_, idx_), 1);
  EXPECT_EQ(date_here(), "19920101");
  EXPECT_EQ(isamlast(db_, idx_), 1);
  EXPECT_EQ(isamnext(db_, idx_), ISAM_AFTER_LAST);
  EXPECT_EQ(isamnext(db_, idx_), ISAM_AFTER_LAST);
  // Reaching an end is a state, not an error, so isamerrno is still 0.
  EXPECT_EQ(isamerrno, 0);
}

// The entries of both indexes lie in one tree, those of "all" behind those of "date & time". A
// step that crosses from one to the other must report the end, in both directions. "all" has no
// fields, so its keys do not depend on the record's values.
TEST_F(OperationsTest, NextOfTheLastKeyOfAnIndexEndsThereEvenWithAnotherIndexBehind) {
  const char* const none[] = {nullptr};
  ASSERT_EQ(isamaddindex(db_, "all", none), 1);
  add("19920101", "a");
  ASSERT_EQ(isamlast(db_, idx_), 1);
  EXPECT_EQ(isamnext(db_, idx_), ISAM_AFTER_LAST);
  ISAMIDX* all = isamgetindex(db_, "all");
  ASSERT_EQ(isamfirst(db_, all), 1);
  EXPECT_EQ(isamprev(db_, all), ISAM_BEFORE_FIRST);
}

// A handle that has not been positioned since the open counts as standing before the first key, so
// next gives 19920104, the lowest date, though it was added second.
TEST_F(OperationsTest, FreshIndexHandleNextGivesTheFirstRecord) {
  add("19920105", "x");
  add("19920104", "y");
  ASSERT_EQ(isamclose(db_), 1);
  db_ = isamopen("testdb");
  ASSERT_NE(db_, nullptr);
  idx_ = isamgetindex(db_, "date & time");
  EXPECT_EQ(isamnext(db_, idx_), 1);
  EXPECT_EQ(date_here(), "19920104");
}

// Records with the same key are ordered by their position in the data file. Find lands on the
// lowest one, and next reaches the others.
TEST_F(OperationsTest, EqualKeysFoundByStepping) {
  add("19920101", "first");
  add("19920101", "second");
  ASSERT_EQ(find("19920101"), ISAM_EXACT);
  std::vector<std::string> r = read_record(db_, idx_);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[4], "first");  // the lower position
  ASSERT_EQ(isamnext(db_, idx_), 1);
  EXPECT_EQ(read_record(db_, idx_)[4], "second");
}

TEST_F(OperationsTest, AddWithIndexStandsOnTheNewRecord) {
  add("19920102", "b");
  add("19920101", "a", idx_);
  EXPECT_EQ(date_here(), "19920101");
  add("19920103", "c", phys_);
  EXPECT_EQ(read_record(db_, phys_)[0], "19920103");
}

// The 12 bytes hold "19920101" with its NUL (9), which leaves 3 for "hh" and a NUL. The pointer
// array needs six slots: five fields and the closing null.
TEST_F(OperationsTest, ReadWithASmallBufferGivesNullsForFieldsThatDidNotFit) {
  add("19920101", "note text");
  ASSERT_EQ(isamfirst(db_, idx_), 1);
  char buf[12];
  char* f[6];
  ASSERT_EQ(isamread(db_, idx_, f, buf, sizeof buf), 1);
  EXPECT_STREQ(f[0], "19920101");
  EXPECT_STREQ(f[1], "hh");  // the partial last field, NUL-terminated
  EXPECT_EQ(f[2], nullptr);
  EXPECT_EQ(f[5], nullptr);
  int len = 0;
  ASSERT_EQ(isamreclen(db_, idx_, &len), 1);
  // The length is that of the whole stored record, one NUL per field included, not of the part
  // that fitted: 106 bytes.
  EXPECT_EQ(len, 9 + 7 + 78 + 2 + 10);
}

// The add names no index, so idx_ still stands on nothing and there is no record to delete.
TEST_F(OperationsTest, DeleteWithoutCurrentRecordFailsWith4) {
  add("19920101", "a");
  EXPECT_EQ(isamdelete(db_, idx_), -1);
  EXPECT_EQ(isamerrno, ISAM_ENOCUR);
}

// After a delete the handle stands on the record that followed, so repeated deletes work upward
// without a find between them. Deleting the highest key leaves the handle after the last, where
// next stays.
TEST_F(OperationsTest, DeleteMovesToTheFollowingRecord) {
  add("19920101", "a");
  add("19920102", "b");
  add("19920103", "c");
  ASSERT_EQ(find("19920102"), ISAM_EXACT);
  ASSERT_EQ(isamdelete(db_, idx_), 1);
  EXPECT_EQ(date_here(), "19920103");
  ASSERT_EQ(isamdelete(db_, idx_), 1);
  EXPECT_EQ(isamnext(db_, idx_), ISAM_AFTER_LAST);
  EXPECT_EQ(find("19920101"), ISAM_EXACT);
  ASSERT_EQ(isamdelete(db_, idx_), 1);
  EXPECT_EQ(isamfirst(db_, idx_), ISAM_AFTER_LAST);
}

// An update that changes the key takes the old entry out and puts a new one in. The handle keeps
// its place in the order and does not follow the record: from 19920101 it goes to 19920102,
// although the record is now at 19920105.
TEST_F(OperationsTest, UpdateReplacesKeysAndMovesOnlyTheOldEntry) {
  add("19920101", "a");
  add("19920102", "b");
  ASSERT_EQ(find("19920101"), ISAM_EXACT);
  std::vector<std::string> r = {"19920105", "hhmmss", std::string(77, ' '), "N", std::string(300, 'z')};
  ASSERT_EQ(isamupdate(db_, idx_, image(r).data()), 1) << isamerrmsg(isamerrno);
  EXPECT_EQ(date_here(), "19920102");  // the entry that followed the old one
  EXPECT_EQ(find("19920101"), ISAM_INEXACT);
  EXPECT_EQ(find("19920105"), ISAM_EXACT);
  EXPECT_EQ(read_record(db_, idx_)[4], std::string(300, 'z'));
  EXPECT_EQ(read_record(db_, phys_)[0], "19920105");  // the Physical Index stands on it
}

// Through the Physical Index the handle does follow the record. The 500-byte note makes the record
// outgrow its old place, so it moves behind 19920102 in file order; this is why nothing follows it
// once it is deleted.
TEST_F(OperationsTest, UpdateAndDeleteThroughThePhysicalIndex) {
  add("19920101", "a");
  add("19920102", "b");
  ASSERT_EQ(isamfirst(db_, phys_), 1);
  std::vector<std::string> r = {"19920109", "hhmmss", std::string(77, ' '), "N", std::string(500, 'g')};
  ASSERT_EQ(isamupdate(db_, phys_, image(r).data()), 1) << isamerrmsg(isamerrno);
  EXPECT_EQ(read_record(db_, phys_)[0], "19920109");  // on the record, at its new place
  EXPECT_EQ(find("19920101"), ISAM_INEXACT);
  EXPECT_EQ(date_here(), "19920102");
  EXPECT_EQ(find("19920109"), ISAM_EXACT);
  ASSERT_EQ(isamdelete(db_, phys_), 1);
  EXPECT_EQ(isamnext(db_, phys_), ISAM_AFTER_LAST);  // it was the last record in file order
  EXPECT_EQ(find("19920109"), ISAM_INEXACT);
  EXPECT_EQ(isamfirst(db_, phys_), 1);
  EXPECT_EQ(read_record(db_, phys_)[0], "19920102");
  EXPECT_EQ(isamnext(db_, phys_), ISAM_AFTER_LAST);
}

// The handle under test is not the one used for the update: idx_ is moved as a side effect of a
// change made through another index. The note stays "a" while the date changes, so only the key of
// "date & time" is replaced.
TEST_F(OperationsTest, AnIndexCarriedOntoAnotherIndexsKeysReadsAsAfterItsLast) {
  const char* const note[] = {"Note", nullptr};
  ASSERT_EQ(isamaddindex(db_, "by note", note), 1);
  add("19920101", "a");
  ASSERT_EQ(find("19920101"), ISAM_EXACT);
  ISAMIDX* other = isamgetindex(db_, "by note");
  ASSERT_EQ(isamfirst(db_, other), 1);
  // The only key of "date & time" is replaced: its handle moves on to the entry that followed,
  // the first key of "by note", which is no record of this index.
  std::vector<std::string> r = {"19920102", "hhmmss", std::string(77, ' '), "N", "a"};
  ASSERT_EQ(isamupdate(db_, other, image(r).data()), 1);
  int rc = 0;
  read_record(db_, idx_, &rc);
  EXPECT_EQ(rc, ISAM_AFTER_LAST);
  EXPECT_EQ(isamdelete(db_, idx_), -1);  // the state is -3 now
  EXPECT_EQ(isamerrno, ISAM_ENOCUR);
  EXPECT_EQ(find("19920102"), ISAM_EXACT);
}

// Returning without an earlier mark fails with ISAM_ECBT. The mark holds its place while the
// handle moves elsewhere, here to the first record.
TEST_F(OperationsTest, MarkAndReturn) {
  add("19920101", "a");
  add("19920102", "b");
  EXPECT_EQ(isamtomark(db_, idx_), -1);
  EXPECT_EQ(isamerrno, ISAM_ECBT);
  ASSERT_EQ(find("19920102"), ISAM_EXACT);
  ASSERT_EQ(isammark(db_, idx_), 1);
  ASSERT_EQ(isamfirst(db_, idx_), 1);
  EXPECT_EQ(isamtomark(db_, idx_), 1);
  EXPECT_EQ(date_here(), "19920102");
}

// The calls run while the table is being filled, in the order written, and the loop only looks at
// their results. -1 differs from the end states -2 and -3, so a refusal cannot be taken for an
// empty index. Functions that return pointers report it with null and are checked apart.
TEST_F(OperationsTest, ClosedHandleIsRefusedWithError1) {
  ASSERT_EQ(isamclose(db_), 1);
  ISAMDB* gone = db_;
  db_ = nullptr;
  std::vector<std::string> r = {"a", "b", "c", "d", "e"};
  char buf[10];
  char* f[6];
  int len;
  struct Op {
    const char* name;
    int result;
  } ops[] = {
      {"close", isamclose(gone)},
      {"flush", isamflush(gone)},
      {"fieldcount", isamfieldcount(gone)},
      {"add", isamadd(gone, nullptr, image(r).data())},
      {"addindex", isamaddindex(gone, "x", nullptr)},
      {"first", isamfirst(gone, idx_)},
      {"next", isamnext(gone, idx_)},
      {"read", isamread(gone, idx_, f, buf, 10)},
      {"reclen", isamreclen(gone, idx_, &len)},
      {"update", isamupdate(gone, idx_, image(r).data())},
      {"delete", isamdelete(gone, idx_)},
  };
  for (const Op& op : ops) EXPECT_EQ(op.result, -1) << op.name;
  EXPECT_EQ(isamgetindex(gone, "Physical Index"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EBADDB);
  EXPECT_EQ(isamfieldnames(gone), nullptr);
  EXPECT_EQ(isamindexnames(gone), nullptr);
  EXPECT_EQ(isamfind(gone, idx_, image(r).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_EBADDB);
}

// Both handles are valid and both databases have the same fields; the call is refused because idx_
// belongs to the other database.
TEST_F(OperationsTest, ForeignIndexHandleIsRefusedWithError2) {
  ISAMDB* other = isamcreate("other", 0, kFields);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(isamfirst(other, idx_), -1);
  EXPECT_EQ(isamerrno, ISAM_EBADIDX);
  EXPECT_EQ(isamindexfields(other, idx_), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EBADIDX);
}

// isamerrno is read after the whole table, so it shows the error of the last call, tomark. The
// isamfirst that follows is allowed here and sets the number back to 0.
TEST_F(OperationsTest, PhysicalIndexRefusesSearchingBackwardAndMarksWithError6) {
  std::vector<std::string> k = {"a", "b", "c", "d", "e"};
  struct Op {
    const char* name;
    int result;
  } ops[] = {{"find", isamfind(db_, phys_, image(k).data())},
             {"last", isamlast(db_, phys_)},
             {"prev", isamprev(db_, phys_)},
             {"mark", isammark(db_, phys_)},
             {"tomark", isamtomark(db_, phys_)}};
  for (const Op& op : ops) EXPECT_EQ(op.result, -1) << op.name;
  EXPECT_EQ(isamerrno, ISAM_ENOTALLOWED);
  EXPECT_EQ(isamfirst(db_, phys_), ISAM_AFTER_LAST);
  EXPECT_EQ(isamerrno, 0);
}

// Each case must fail with its own number. Index names clash whatever their letter case, and the
// Physical Index's name counts as taken. "Dat" shows that a field name has to match in full, not
// just at its beginning.
TEST_F(OperationsTest, IndexDefinitionErrors) {
  const char* const date[] = {"date", nullptr};
  const char* const bad[] = {"Dat", nullptr};
  EXPECT_EQ(isamaddindex(db_, "physical index", date), -1);
  EXPECT_EQ(isamerrno, ISAM_EDUPNAME);
  EXPECT_EQ(isamaddindex(db_, "Date & Time", date), -1);
  EXPECT_EQ(isamerrno, ISAM_EDUPNAME);
  EXPECT_EQ(isamaddindex(db_, "x", bad), -1);
  EXPECT_EQ(isamerrno, ISAM_EFIELD);
  EXPECT_EQ(isamgetindex(db_, "nope"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_ENOINDEX);
  std::string longname(600, 'n');
  EXPECT_EQ(isamaddindex(db_, longname.c_str(), date), -1);
  EXPECT_EQ(isamerrno, ISAM_EKEYLEN);
  // Numbers 1..95: one is used, 94 more can be made.
  for (int i = 0; i < 94; ++i)
    ASSERT_EQ(isamaddindex(db_, ("i" + std::to_string(i)).c_str(), date), 1) << i << isamerrmsg(isamerrno);
  EXPECT_EQ(isamaddindex(db_, "one too many", date), -1);
  EXPECT_EQ(isamerrno, ISAM_ETOOMANY);
}

// Adding an index to a filled database enters the existing records and leaves its handle on the
// lowest key: note "a", though that record was added second.
TEST_F(OperationsTest, IndexBuiltOverExistingRecordsStandsOnTheFirst) {
  add("19920102", "b");
  add("19920101", "a");
  const char* const note[] = {"NOTE", nullptr};
  ASSERT_EQ(isamaddindex(db_, "by note", note), 1);
  ISAMIDX* n = isamgetindex(db_, "by note");
  EXPECT_EQ(read_record(db_, n)[4], "a");
  ASSERT_EQ(isamnext(db_, n), 1);
  EXPECT_EQ(read_record(db_, n)[4], "b");
  const char* const* names = isamindexnames(db_);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], "by note");
  const char* const* fields = isamindexfields(db_, n);
  EXPECT_STREQ(fields[0], "Note");  // the database's spelling
  EXPECT_EQ(fields[1], nullptr);
  fields = isamindexfields(db_, phys_);
  EXPECT_STREQ(fields[4], "Note");
  EXPECT_EQ(fields[5], nullptr);
}

// The 600-byte date makes a key too long for "date & time". The empty Physical Index proves that
// the record is refused as a whole and not stored without its index entry.
TEST_F(OperationsTest, KeyLongerThanTheKeyBufferIsRefusedWith11AndNothingIsStored) {
  std::vector<std::string> r = {std::string(600, 'd'), "t", "s", "N", "n"};
  EXPECT_EQ(isamadd(db_, nullptr, image(r).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_EKEYLEN);
  EXPECT_EQ(isamfirst(db_, phys_), ISAM_AFTER_LAST);
}

// The limit here comes from the block size: 256 - 28 = 228 bytes. A value of 226 fills it exactly,
// and one more byte gives 229 and error 9, not the 11 of the key buffer.
TEST_F(OperationsTest, KeyOverTheTreesLimitIsRefusedWith9AndNothingIsStored) {
  const char* const f[] = {"K", nullptr};
  ISAMDB* small = isamcreate("small", 256, f);  // keys up to 256 - 28 bytes
  ASSERT_NE(small, nullptr);
  ASSERT_EQ(isamaddindex(small, "k", f), 1);
  std::vector<std::string> r = {std::string(226, 'k')};  // key: index byte, value, NUL = 228
  EXPECT_EQ(isamadd(small, nullptr, image(r).data()), 1) << isamerrmsg(isamerrno);
  r[0] += "k";
  EXPECT_EQ(isamadd(small, nullptr, image(r).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_ECBT);
  ISAMIDX* p = isamgetindex(small, "Physical Index");
  ASSERT_EQ(isamfirst(small, p), 1);
  EXPECT_EQ(isamnext(small, p), ISAM_AFTER_LAST);  // only the first record was stored
}

// The four short fields take 2 bytes each, 8 in all, and the note takes 32758 and its NUL, which
// makes exactly 32767. One more byte is refused by add and by update alike, and the index still
// holds the one record.
TEST_F(OperationsTest, RecordSizeLimit) {
  std::vector<std::string> r = {"1", "2", "3", "N", std::string(32767 - 8 - 1, 'x')};
  EXPECT_EQ(isamadd(db_, nullptr, image(r).data()), 1) << isamerrmsg(isamerrno);
  r[4] += "x";
  EXPECT_EQ(isamadd(db_, nullptr, image(r).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_ERECORD);
  ASSERT_EQ(isamfirst(db_, idx_), 1);
  EXPECT_EQ(isamupdate(db_, idx_, image(r).data()), -1);
  EXPECT_EQ(isamerrno, ISAM_ERECORD);
  EXPECT_EQ(isamnext(db_, idx_), ISAM_AFTER_LAST);
}

// Letter case, and a path and extension written out, do not make it another database: both names
// lead to the one SetUp opened, so neither open nor create may touch it.
TEST_F(OperationsTest, OpeningTwiceFailsWith3) {
  EXPECT_EQ(isamopen("TESTDB"), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EINUSE);
  EXPECT_EQ(isamcreate("c:\\testdb.txt", 0, kFields), nullptr);
  EXPECT_EQ(isamerrno, ISAM_EINUSE);
}

// isamexit closes the open database, so the old handle is refused, yet the record is kept:
// reopening works without a new isaminit, and the find succeeds. Index handles have to be fetched
// again.
TEST_F(OperationsTest, ExitClosesEverything) {
  add("19920101", "a");
  EXPECT_EQ(isamexit(), 1);
  EXPECT_EQ(isamfieldcount(db_), -1);
  EXPECT_EQ(isamerrno, ISAM_EBADDB);
  db_ = isamopen("testdb");
  ASSERT_NE(db_, nullptr);
  EXPECT_EQ(isamerrno, 0);
  idx_ = isamgetindex(db_, "date & time");
  EXPECT_EQ(find("19920101"), ISAM_EXACT);
}

}  // namespace
