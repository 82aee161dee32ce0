// Keys that agree with their records: a null field counts as empty wherever a key is built (add,
// update, delete, copy, the checker), so the pair checks clean after each; and a copy of a
// damaged data file (records without their NUL bytes, missing fields, a record whose key cannot
// be stored) either refuses (isamcopy) or leaves the record out and counts it (isamsalvage).
#include <cstdio>

#include "db/isam/check.h"
#include "db/isam/isam_testutil.h"

namespace {

using isamtest::image;
using isamtest::read_record;

const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};
const char* const kDateKeys[] = {"switch", "Date", nullptr};
const char* const kPhoneKeys[] = {"Switch", "Short note", nullptr};

class KeyAgreementTest : public isamtest::DriveTest {
 protected:
  // The calendar's pair with n notes.
  void make(const char* name, int n) {
    ISAMDB* db = isamcreate(name, 0, kFields);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(isamaddindex(db, "date & time", kDateKeys), 1);
    ASSERT_EQ(isamaddindex(db, "phone index", kPhoneKeys), 1);
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> r = {"199201" + std::to_string(10 + i), "hhmmss",
                                    std::string(77, ' '), "N", "note " + std::to_string(i)};
      ASSERT_EQ(isamadd(db, nullptr, image(r).data()), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
  }
  void expect_clean(const char* name) {
    isamcheckresult c = isamcheck(name);
    for (const std::string& f : c.faults) ADD_FAILURE() << name << ": " << f;
  }
  // Appends raw bytes to the data file of name.
  void append_data(const char* name, const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> f = read_file(std::string(name) + ".DB");
    f.insert(f.end(), bytes.begin(), bytes.end());
    write_file(std::string(name) + ".DB", f);
  }
  static std::vector<unsigned char> block(const std::string& contents) {
    std::vector<unsigned char> b = {static_cast<unsigned char>(contents.size() & 0xFF),
                                    static_cast<unsigned char>(contents.size() >> 8)};
    b.insert(b.end(), contents.begin(), contents.end());
    return b;
  }
};

// Records with null values, written by add and update and removed by delete: every index finds
// them by empty key values, and the checker finds one key per record built from its fields.
TEST_F(KeyAgreementTest, NullFieldsCountAsEmptyInEveryKey) {
  make("NULLS", 3);
  const char* const cases[][5] = {
      {"19920301", nullptr, nullptr, nullptr, "switch null"},
      {nullptr, "t", nullptr, "N", "date null"},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
      {"19920302", "t", "short", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c[0] ? c[0] : "-") + "/" + (c[3] ? c[3] : "-"));
    ISAMDB* db = isamopen("NULLS");
    ASSERT_NE(db, nullptr);
    ISAMIDX* dt = isamgetindex(db, "date & time");
    const char* rec[6] = {c[0], c[1], c[2], c[3], c[4], nullptr};
    ASSERT_EQ(isamadd(db, dt, rec), 1);
    const char* key[3] = {c[3] ? c[3] : "", c[0] ? c[0] : "", nullptr};
    EXPECT_EQ(isamfind(db, dt, key), ISAM_EXACT);
    // Updated to the same shape with the note changed, then a second copy added and deleted.
    const char* changed[6] = {c[0], c[1], c[2], c[3], "changed", nullptr};
    EXPECT_EQ(isamupdate(db, dt, changed), 1);
    EXPECT_EQ(isamfind(db, dt, key), ISAM_EXACT);
    EXPECT_EQ(read_record(db, dt)[4], "changed");
    ASSERT_EQ(isamadd(db, dt, rec), 1);
    EXPECT_EQ(isamdelete(db, dt), 1);
    ASSERT_EQ(isamclose(db), 1);
    expect_clean("NULLS");
    ASSERT_EQ(isamcopy("NULLS", "NULLCOPY", nullptr, 0), 1);
    expect_clean("NULLCOPY");
  }
}

// The shapes a damaged data file gives the copy: a record without any NUL, records holding
// fewer fields than the header names, spare bytes, and a block running past the end. The copy
// stores each with all its fields (the missing ones empty) and keys built from them.
TEST_F(KeyAgreementTest, ACopyOfRecordsReadWithoutTheirNulsChecksClean) {
  const std::vector<std::vector<unsigned char>> shapes = {
      {0x03, 0x00, 0x32, 0x01, 0x01, 0xF4, 0x01, 0x7A, 0x7A},  // no NUL, then a block past the end
      block(std::string("19920501\0hhmmss", 15)),              // two fields, the second cut
      block(std::string("x\0y\0z\0", 6)),                      // three fields
      block(std::string("\0\0\0\0\0\0\0", 7)),                 // five empty fields, two spare
      block(std::string("19920601\0a\0b\0N", 15)),             // the Switch without its NUL
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(i);
    make("SHAPE", 2);
    append_data("SHAPE", shapes[i]);
    EXPECT_FALSE(isamcheck("SHAPE").ok()) << "the damage shows";
    ASSERT_EQ(isamcopy("SHAPE", "FIXED", nullptr, 0), 1) << isamerrmsg(isamerrno);
    expect_clean("FIXED");
    ISAMDB* db = isamopen("FIXED");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    int records = 0;
    ISAMIDX* dt = isamgetindex(db, "date & time");
    for (int r = isamfirst(db, dt); r == 1; r = isamnext(db, dt)) ++records;
    EXPECT_EQ(records, 3);
    ASSERT_EQ(isamclose(db), 1);
  }
}

// A record whose key the destination cannot store ends isamcopy (the copy is all or nothing)
// and is left out and counted by isamsalvage, which copies every other record.
TEST_F(KeyAgreementTest, ARecordThatCannotBeKeyedEndsACopyAndIsLeftOutOfASalvage) {
  struct Case {
    std::size_t switch_length;
    int copy_error;
  } cases[] = {
      {600, ISAM_EKEYLEN},  // longer than the key buffer
      {480, ISAM_ECBT},     // fits the buffer, over the B-tree layer's limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_length);
    make("LONGKEY", 5);
    std::string rec = std::string("19920701\0hhmmss\0\0", 17) + std::string(c.switch_length, 'S') +
                      '\0' + "note" + '\0';
    append_data("LONGKEY", block(rec));
    append_data("LONGKEY", block(std::string("19920702\0hhmmss\0\0N\0after\0", 26)));
    EXPECT_EQ(isamcopy("LONGKEY", "COPY", nullptr, 0), -1);
    EXPECT_EQ(isamerrno, c.copy_error);
    isamcopycount count;
    ASSERT_EQ(isamsalvage("LONGKEY", "COPY", 0, nullptr, &count), 1) << isamerrmsg(isamerrno);
    EXPECT_EQ(count.copied, 6);
    EXPECT_EQ(count.leftout, 1);
    expect_clean("COPY");
    ISAMDB* db = isamopen("COPY");
    ASSERT_NE(db, nullptr);
    ISAMIDX* dt = isamgetindex(db, "date & time");
    const char* key[3] = {"N", "19920702", nullptr};
    EXPECT_EQ(isamfind(db, dt, key), ISAM_EXACT) << "the record behind it is copied";
    ASSERT_EQ(isamclose(db), 1);
  }
}

// A source whose index file is lost copies without keys; the indexes wanted are made first, so
// a record they cannot key is left out, and a later index build cannot fail on it.
TEST_F(KeyAgreementTest, ASalvageMakesTheWantedIndexesBeforeTheRecords) {
  make("LOST", 5);
  append_data("LOST", block(std::string("19920701\0hhmmss\0\0", 17) + std::string(600, 'S') + '\0' +
                            "x" + '\0'));
  std::remove(host("LOST.IDX").c_str());
  const isamindexdef wanted[] = {
      {"date & time", kDateKeys}, {"phone index", kPhoneKeys}, {nullptr, nullptr}};
  isamcopycount count;
  ASSERT_EQ(isamsalvage("LOST", "COPY", 0, wanted, &count), 1) << isamerrmsg(isamerrno);
  EXPECT_EQ(count.copied, 5);
  EXPECT_EQ(count.leftout, 1);
  expect_clean("COPY");
  ISAMDB* db = isamopen("COPY");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(isamerrno, 0);
  EXPECT_NE(isamgetindex(db, "date & time"), nullptr);
  EXPECT_NE(isamgetindex(db, "phone index"), nullptr);
  ASSERT_EQ(isamclose(db), 1);
}

}  // namespace
