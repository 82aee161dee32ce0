// The database tool: check finds each kind of damage and says what it is; dump and load are a
// backup and a restore.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "db/isam/check.h"
#include "db/isam/internal.h"
#include "tools/dump_format.h"

namespace {

const char* const kFields[] = {"Date", "Time", "Short note", "Switch", "Note", nullptr};

// The whole content of the file at path ("" when it cannot be read).
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a null-ended pointer array from the values. The pointers lead into the strings of v, so v
// must outlive the result and stay unchanged while it is used.
std::vector<const char*> image(const std::vector<std::string>& v) {
  std::vector<const char*> p;
  for (const std::string& s : v) p.push_back(s.c_str());
  p.push_back(nullptr);
  return p;
}

// Gives each test a new directory that is both the current directory and the value of
// MORVANDA_DRIVE_C, so that the database "cal" lies there as CAL.DB and CAL.IDX. Programs started
// by a test inherit both settings.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mvdbtest_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    setenv("MORVANDA_DRIVE_C", dir_.c_str(), 1);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // The record manager shuts down before its files vanish, and the process leaves the directory
    // before rm deletes it. If chdir fails, the ASSERT returns and the directory stays on disk.
    isamexit();
    ASSERT_EQ(chdir(old_.c_str()), 0);
    unsetenv("MORVANDA_DRIVE_C");
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }
  // A calendar-like database: notes with awkward bytes, phone entries, some deleted.
  void make(const char* name, int blocksize = 0) {
    // A failed ASSERT here returns from make only; the test that called it goes on.
    ISAMDB* db = isamcreate(name, blocksize, kFields);
    ASSERT_NE(db, nullptr);
    const char* const dt[] = {"Switch", "Date", nullptr};
    const char* const ph[] = {"Switch", "Short note", nullptr};
    ASSERT_EQ(isamaddindex(db, "date & time", dt), 1);
    ASSERT_EQ(isamaddindex(db, "phone index", ph), 1);
    ISAMIDX* idx = isamgetindex(db, "date & time");
    // Seven values of i (3, 10, 17, 24, 31, 38, 45) give i % 7 == 3, and their records are deleted
    // again. With the one added after the loop, 50 - 7 + 1 = 44 records remain, the number the
    // tests below expect.
    for (int i = 0; i < 50; ++i) {
      char date[9];
      // Month and day stay within 1-12 and 1-28, so each date exists: i = 49 gives "19940222".
      // Eight digits and the NUL fill the nine bytes.
      std::snprintf(date, sizeof date, "1994%02d%02d", 1 + i % 12, 1 + i % 28);
      std::string note = "line \"" + std::to_string(i) + "\" \\ tab\there \x0D\xB3\xFF";
      std::vector<std::string> r = {date, "hhmmss", i % 2 ? "Taylor" : "TAYLOR", i % 3 ? "N" : "P", note};
      // The records to be deleted are some 300 bytes longer than the others, so one later record
      // of ordinary length cannot use up the space such a record leaves.
      if (i % 7 == 3) r[4] += std::string(300, '-');
      ASSERT_EQ(isamadd(db, idx, image(r).data()), 1);
      if (i % 7 == 3) {
        ASSERT_EQ(isamdelete(db, idx), 1);
      }
    }
    std::vector<std::string> empty_last = {"19941231", "hhmmss", "x", "N", ""};
    ASSERT_EQ(isamadd(db, nullptr, image(empty_last).data()), 1);
    ASSERT_EQ(isamclose(db), 1);
  }
  std::string host(const std::string& f) const { return dir_ + "/" + f; }
  std::vector<unsigned char> read(const std::string& f) const {
    std::ifstream in(host(f), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void write(const std::string& f, const std::vector<unsigned char>& b) const {
    std::ofstream out(host(f), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  std::string dump(const char* name, int* rc = nullptr) {
    std::FILE* f = std::tmpfile();
    std::string err;
    int r = mvdb::dump_database(name, f, &err);
    if (rc != nullptr) *rc = r;
    std::rewind(f);
    std::string out;
    // An int, since in a char the byte FFh could not be told from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
    std::fclose(f);
    return out;
  }
  int load(const char* name, const std::string& text, std::string* err) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    int r = mvdb::load_database(name, f, err);
    std::fclose(f);
    return r;
  }
  bool has_fault(const isamcheckresult& r, const std::string& part) {
    for (const std::string& f : r.faults)
      if (f.find(part) != std::string::npos) return true;
    return false;
  }
  std::string dir_, old_;
};

TEST(DumpFormat, QuoteAndParseRoundTrip) {
  // The length 11 takes the literal up to and including FFh; a NUL and "z" follow, 13 bytes in
  // all. parse_line has to give the NUL back, although load_database refuses one in a value.
  std::string bytes = std::string("a \"b\" \\ \x01\x7F\xFF", 11) + std::string(1, '\0') + "z";
  std::string line = "record ";
  mvdb::quote(bytes, &line);
  line += " ";
  mvdb::quote("", &line);
  std::string word, err;
  std::vector<std::string> texts;
  long n;
  ASSERT_TRUE(mvdb::parse_line(line, &word, &texts, &n, &err)) << err;
  EXPECT_EQ(word, "record");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], bytes);
  EXPECT_EQ(texts[1], "");
  // In turn: no closing quote, an unknown escape, text after the closing quote, and a hex escape
  // with one digit instead of two.
  for (const char* bad : {"record \"open", "record \"bad \\q\"", "record \"x\" junk", "record \"\\x4\""})
    EXPECT_FALSE(mvdb::parse_line(bad, &word, &texts, &n, &err)) << bad;
}

TEST_F(ToolTest, CheckPassesASoundDatabase) {
  make("cal");
  isamcheckresult r = isamcheck("cal");
  for (const std::string& f : r.faults) ADD_FAILURE() << f;
  EXPECT_EQ(r.records, 44);
  EXPECT_EQ(r.indexes, 2);
  EXPECT_EQ(r.keys, 88);
  EXPECT_GT(r.freeblocks, 0);
}

TEST_F(ToolTest, CheckNamesEachKindOfDamage) {
  make("cal");
  // The undamaged bytes of both files. Each case changes copies of them and writes both files
  // anew, so damage does not add up from case to case.
  const std::vector<unsigned char> db = read("CAL.DB"), idx = read("CAL.IDX");
  struct Case {
    const char* what;
    const char* fault;  // part of the expected message
    std::function<void(std::vector<unsigned char>&, std::vector<unsigned char>&)> damage;
  } cases[] = {
      {"data file cut short", "past the end", [](auto& d, auto&) { d.resize(d.size() - 5); }},
      {"length word past the end", "runs past the end",
       [](auto& d, auto&) {
         // Bytes 37 and 38 are a record's length word, low byte first. This makes it 7FFFh =
         // 32767, far more than this small file holds.
         d[37] = 0xFF;
         d[38] = 0x7F;
       }},
      {"zero length word", "zero length word",
       [](auto& d, auto&) {
         d[37] = 0;
         d[38] = 0;
       }},
      {"a record lost its fields", "fields",
       [](auto& d, auto&) {
         // Overwrites just the record's content, which starts at byte 39. The length word stays
         // right, so the next record is still found and only the division into fields is lost.
         int l = d[37] | (d[38] << 8);
         for (int i = 0; i < l; ++i) d[39 + i] = 'x';
       }},
      {"index file of random bytes", "index file",
       [](auto&, auto& x) {
         for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<unsigned char>(i * 7 + 3);
       }},
      {"a byte in the header block behind its fields", "past its fields", [](auto&, auto& x) { x[300] = 1; }},
      {"bit 7 of the Physical Index's name", "entry of the Physical Index is damaged",
       [](auto&, auto& x) {
         // The name is searched for, so the case does not depend on its offset. Its last letter
         // 'x' goes from 78h to F8h.
         const std::string name = "Physical Index";
         auto at = std::search(x.begin(), x.end(), name.begin(), name.end());
         ASSERT_NE(at, x.end());
         at[name.size() - 1] ^= 0x80;
       }},
      {"bit 7 of the NUL after the Physical Index's name", "entry of the Physical Index is damaged",
       [](auto&, auto& x) {
         const std::string name = "Physical Index";
         auto at = std::search(x.begin(), x.end(), name.begin(), name.end());
         ASSERT_NE(at, x.end());
         // The ending 0 becomes 80h: the letters are intact, but the name no longer stops after
         // them.
         at[name.size()] ^= 0x80;
       }},
      {"a cycle in the free list", "index file",
       [](auto&, auto& x) {
         // Block 1 pushed on the free list, naming itself as the next free block.
         std::size_t bs = 512;
         for (int i = 0; i < 4; ++i) x[bs + i] = 0;
         x[bs + 4] = 1, x[bs + 5] = 0, x[bs + 6] = 0, x[bs + 7] = 0;
         // Bytes 18-21 of the header, low byte first, name the first free block. It is now block
         // 1, whose own link names block 1 again, so following the list would not end.
         x[18] = 1, x[19] = 0, x[20] = 0, x[21] = 0;
         // The header's checksum is the XOR of its first twelve 16-bit words (bytes 0-23), kept in
         // bytes 24-25. The list head lies in that range, so without a new sum the header would be
         // wrong for a second reason besides the cycle.
         std::uint16_t c = 0;
         for (int w = 0; w < 12; ++w) c ^= static_cast<std::uint16_t>(x[2 * w] | (x[2 * w + 1] << 8));
         x[24] = static_cast<unsigned char>(c), x[25] = static_cast<unsigned char>(c >> 8);
       }},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> d = db, x = idx;
    c.damage(d, x);
    write("CAL.DB", d);
    write("CAL.IDX", x);
    isamcheckresult r = isamcheck("cal");
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_TRUE(has_fault(r, c.fault)) << c.what << ": " << (r.faults.empty() ? "" : r.faults[0]);
  }
}

// Makes the changes through the key functions instead of patching bytes, so that the index file
// keeps its form and only its content disagrees with the data file.
TEST_F(ToolTest, CheckFindsKeysAndFreeSpaceThatDisagreeWithTheDataFile) {
  make("cal");
  ISAMDB* db = isamopen("cal");
  ASSERT_NE(db, nullptr);
  ISAMIDX* idx = isamgetindex(db, "date & time");
  ASSERT_EQ(isamfirst(db, idx), 1);
  std::int32_t pos = 0;
  ASSERT_EQ(cbtcurrent(idx->bt, &pos), 1);
  std::vector<unsigned char> key(300);
  int len = 0;
  ASSERT_EQ(cbtkeylen(idx->bt, &len), 1);
  ASSERT_EQ(cbtkey(idx->bt, key.data(), len), 1);
  ASSERT_EQ(cbtdelete(idx->bt, key.data(), len, pos), 1);                  // a record without its key
  // The same key goes back in with a position far past the end of the data file. The swap gives
  // two faults: the record lacks its key, and a key leads to no record.
  ASSERT_EQ(cbtinsert(idx->bt, key.data(), len, 999999, 1), 1);           // a key naming no record
  const unsigned char stray[] = {0xFE, 0, 0, 0, 40};
  ASSERT_EQ(cbtinsert(db->freesp, stray, 5, 12, 0), 1);                  // free space inside a record
  // Closed first, so that the changes are in the files when isamcheck opens them by name.
  ASSERT_EQ(isamclose(db), 1);
  isamcheckresult r = isamcheck("cal");
  EXPECT_TRUE(has_fault(r, "has no key built from its fields"));
  EXPECT_TRUE(has_fault(r, "where no record starts"));
  EXPECT_TRUE(has_fault(r, "where no free block starts"));
}

TEST_F(ToolTest, DumpAndLoadAreABackupAndARestore) {
  make("cal");
  int rc = -1;
  std::string text = dump("cal", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text.rfind("mvdb dump 1\nblocksize 512\nfield \"Date\"\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.find("index \"date & time\" \"Switch\" \"Date\"\n"), std::string::npos);
  // The note of the first record as dumped: quote and backslash get a backslash before them, while
  // tab, carriage return and the high bytes become \x with two hex digits.
  EXPECT_NE(text.find("\\\"0\\\" \\\\ tab\\x09here \\x0D\\xB3\\xFF"), std::string::npos);
  EXPECT_NE(text.find("end 44\n"), std::string::npos);
  std::string err;
  ASSERT_EQ(load("copy", text, &err), 0) << err;
  EXPECT_TRUE(isamcheck("copy").ok());
  EXPECT_EQ(dump("copy"), text);  // same records, same order, same index numbers
  EXPECT_EQ(load("copy", text, &err), 2);  // never over an existing database
  EXPECT_NE(err.find("exists"), std::string::npos);
}

TEST_F(ToolTest, LoadRefusesBrokenDumpsAndLeavesNothing) {
  make("cal");
  std::string text = dump("cal");
  // The half text has lost its end line, "end 3" contradicts the 44 records before it, and the
  // record with two values stands under a single declared field.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not a dump", "hello\n"},
      {"cut off", text.substr(0, text.size() / 2)},
      {"wrong count", text.substr(0, text.rfind("end ")) + "end 3\n"},
      {"field count", "mvdb dump 1\nfield \"A\"\nrecord \"1\" \"2\"\nend 1\n"},
      {"unknown line", "mvdb dump 1\nfield \"A\"\nfrobnicate\nend 0\n"},
      {"bad index field", "mvdb dump 1\nfield \"A\"\nindex \"i\" \"B\"\nend 0\n"},
      {"raw NUL in a value", std::string("mvdb dump 1\nfield \"A\"\nrecord \"x\0y\"\nend 1\n", 36)},
      {"raw control byte in a value", "mvdb dump 1\nfield \"A\"\nrecord \"x\ty\"\nend 1\n"},
      {"escaped NUL in a value", "mvdb dump 1\nfield \"A\"\nrecord \"x\\x00y\"\nend 1\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(load("bad", c.text, &err), 2) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
    // The cases share one name, so a file left by one of them would make the next load fail
    // because it exists, and hide the reason under test.
    EXPECT_FALSE(std::ifstream(host("BAD.DB")).good()) << c.what;
  }
}

// Load never writes over or removes a file of the new name, the index file alone included,
// even when it refuses the dump.
TEST_F(ToolTest, LoadLeavesEitherExistingFileOfTheNameAlone) {
  make("cal");
  const std::string good = dump("cal");
  for (const char* file : {"NEW.DB", "NEW.IDX"}) {
    SCOPED_TRACE(file);
    {
      std::ofstream(host(file)) << "someone else's";
    }
    // The broken text must give the "exists" error as well, so the name has to be judged before
    // the dump's content.
    for (const std::string& text : {good, std::string("not a dump\n")}) {
      std::string err;
      EXPECT_EQ(load("new", text, &err), 2);
      EXPECT_NE(err.find("exists"), std::string::npos) << err;
      EXPECT_EQ(file_text(host(file)), "someone else's");
    }
    EXPECT_FALSE(std::ifstream(host(std::string(file) == "NEW.DB" ? "NEW.IDX" : "NEW.DB")).good());
    ASSERT_EQ(unlink(host(file).c_str()), 0);
  }
}

TEST_F(ToolTest, DumpOfADatabaseWithoutItsIndexFileStillWritesTheRecords) {
  make("cal");
  ASSERT_EQ(unlink(host("CAL.IDX").c_str()), 0);
  int rc = 0;
  std::string text = dump("cal", &rc);
  // Status 1 tells that the dump is incomplete, here without its index lines. The count of 44
  // shows that the records can be read from the data file alone.
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text.find("index \""), std::string::npos);
  EXPECT_NE(text.find("end 44\n"), std::string::npos);
}

// The program lies in <build>/bin; the tests in <build>/tools. Empty when it is not built.
std::string program() {
  std::string bin;
  // The environment variable goes first. Otherwise the path comes from the running test:
  // /b/tools/mvdb_test gives /b/bin/mvdb. The last "/tools/" is the one cut at, so an earlier
  // directory of that name does no harm.
  if (const char* b = getenv("MORVANDA_BINARY_DIR")) {
    bin = std::string(b) + "/bin/mvdb";
  } else {
    char self[4096];
    // readlink writes no ending NUL, so the string is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "";
    std::size_t cut = exe.rfind("/tools/");
    if (cut != std::string::npos) bin = exe.substr(0, cut) + "/bin/mvdb";
  }
  return access(bin.c_str(), X_OK) == 0 ? bin : "";
}

// Runs the program through the shell, which also handles redirections in args. Output is discarded
// unless args sends it to a file, and error output is dropped either way. Returns the exit status,
// or -1 when the program did not exit normally.
int run_program(const std::string& bin, const std::string& args) {
  bool redirected = args.find('>') != std::string::npos;
  int st = system((bin + " " + args + (redirected ? " 2>/dev/null" : " >/dev/null 2>&1")).c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(ToolTest, TheProgramExitsNonZeroOnFaults) {
  const std::string bin = program();
  if (bin.empty()) GTEST_SKIP() << "mvdb is not built";
  make("cal");
  auto run = [&](const std::string& args) { return run_program(bin, args); };
  EXPECT_EQ(run("check cal"), 0);
  EXPECT_EQ(run("dump cal > " + host("d.txt")), 0);
  EXPECT_EQ(run("load restored < " + host("d.txt")), 0);
  EXPECT_EQ(run("check restored"), 0);
  std::vector<unsigned char> d = read("CAL.DB");
  d.resize(d.size() - 3);
  write("CAL.DB", d);
  EXPECT_EQ(run("check cal"), 1);
  EXPECT_EQ(run("bogus cal"), 2);
  EXPECT_EQ(run("check"), 2);
}

// Runs the program with args; its status, and what it wrote to its output and error output.
int run_captured(const std::string& bin, const std::string& args, const std::string& dir, std::string* out,
                 std::string* err) {
  const std::string o = dir + "/stdout.txt", e = dir + "/stderr.txt";
  // With /dev/null as its input, a command that reads it meets the end at once and cannot hang the
  // test.
  int st = system((bin + " " + args + " </dev/null >" + o + " 2>" + e).c_str());
  *out = file_text(o);
  *err = file_text(e);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(ToolTest, TheCommandLineNamesWhatIsWrong) {
  const std::string bin = program();
  if (bin.empty()) GTEST_SKIP() << "mvdb is not built";
  make("cal");
  const std::string usage = "usage: mvdb check NAME";
  const std::string version = std::string("mvdb ") + MORVANDA_VERSION + "\n";
  struct Case {
    std::string args;
    int status;
    std::string out;  // the start of the output ("" nothing)
    std::string err;  // the start of the error output ("" nothing)
  } cases[] = {
      {"-h", 0, usage, ""},
      {"--help", 0, usage, ""},
      {"check cal --help", 0, usage, ""},
      {"--version", 0, version, ""},
      {"", 2, "", usage},
      {"-x", 2, "", "mvdb: unknown option -x\n" + usage},
      {"check --bogus cal", 2, "", "mvdb: unknown option --bogus\n" + usage},
      {"bogus cal", 2, "", "mvdb: unknown command bogus\n" + usage},
      {"check", 2, "", "mvdb: mvdb check needs a database NAME\n" + usage},
      {"check cal more", 2, "", "mvdb: too many arguments\n" + usage},
      {"check cal", 0, "ok: 44 records", ""},
      // A database that cannot be opened: status 2, and the host's path of the file.
      {"check nosuch", 2, "", "mvdb check: " + host("NOSUCH.DB") + ": cannot open the data file: No such file"},
      {"check -- cal", 0, "ok: 44 records", ""},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(run_captured(bin, c.args, dir_, &out, &err), c.status) << c.args;
    // Compares only as many characters as are expected, so the rest of the output is free. An
    // empty expectation would match anything here, which is why the two checks below demand that
    // nothing was written.
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << c.args << ": " << out;
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << c.args << ": " << err;
    if (c.out.empty()) {
      EXPECT_EQ(out, "") << c.args;
    }
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << c.args;
    }
  }
  if (const char* src = getenv("MORVANDA_SOURCE_DIR")) {
    // The version is the project's, as the build states it.
    const std::string text = file_text(std::string(src) + "/CMakeLists.txt");
    // The blank after the version keeps a shorter one, a mere prefix of the project's, from
    // passing.
    EXPECT_NE(text.find(std::string("project(morvanda VERSION ") + MORVANDA_VERSION + " "), std::string::npos);
  }
}

TEST_F(ToolTest, TheProgramHandlesDatabasesOfEveryBlockSize) {
  const std::string bin = program();
  if (bin.empty()) GTEST_SKIP() << "mvdb is not built";
  for (int bs : {1024, 4096}) {
    // make works in this process, so the pool here needs buffers that can hold blocks of bs bytes.
    ASSERT_EQ(isaminit(5, bs), 1);
    make("cal", bs);
    isamexit();
    const std::string out = host("out.txt"), dumped = host("d.txt");
    EXPECT_EQ(run_program(bin, "check cal > " + out), 0) << bs;
    const std::vector<unsigned char> o = read("out.txt");
    EXPECT_EQ(std::string(o.begin(), o.end()).rfind("ok: 44 records", 0), 0u) << bs;
    EXPECT_EQ(run_program(bin, "dump cal > " + dumped), 0) << bs;
    const std::vector<unsigned char> d = read("d.txt");
    const std::string text(d.begin(), d.end());
    EXPECT_EQ(text.rfind("mvdb dump 1\nblocksize " + std::to_string(bs) + "\n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(run_program(bin, "load restored < " + dumped), 0) << bs;
    EXPECT_EQ(run_program(bin, "check restored"), 0) << bs;
    EXPECT_EQ(cbtblocksize(host("RESTORED.IDX")), bs);
    // The record manager of the tests (512-byte buffers) loads such a dump as well.
    std::string err;
    EXPECT_EQ(load("again", text, &err), 0) << err;
    EXPECT_EQ(cbtblocksize(host("AGAIN.IDX")), bs);
    // Ends the record manager so that isaminit can start it with the next block size. The files go
    // too, because load refuses a name that exists and the second pass uses the same names.
    isamexit();
    for (const char* f : {"CAL.DB", "CAL.IDX", "RESTORED.DB", "RESTORED.IDX", "AGAIN.DB", "AGAIN.IDX"})
      ASSERT_EQ(unlink(host(f).c_str()), 0) << f;
  }
  std::string err;
  EXPECT_EQ(load("big", "mvdb dump 1\nblocksize 40000\nfield \"A\"\nend 0\n", &err), 2);
  EXPECT_NE(err.find("block size"), std::string::npos) << err;
}

}  // namespace
