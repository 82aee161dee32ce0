// The queries as whole processes on a fixture database: each command, --json, every exit
// status, code page 437 letters, a holiday day, dates outside the calendar's years, the
// directory named by --dir, MORVANDA_HOME or found along PATH. The database never changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_testutil.h"

namespace mv::cli {
namespace {

using testing::read_file;
using testing::run_morvanda;

class QueriesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    testing::make_fixture(dir_->path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static testing::TempDir* dir_;
};
testing::TempDir* QueriesTest::dir_ = nullptr;

struct QueryCase {
  std::vector<std::string> args;
  int status;
  std::string out;  // exact; "~text" means: holds text
  std::string err;  // a part of the error line ("" none expected)
};

TEST_F(QueriesTest, EachCommandPrintsWhatTheDatabaseHolds) {
  const std::string d = dir_->path();
  const QueryCase cases[] = {
      // show: the note's lines, leading blanks kept, trailing blanks and lines gone.
      {{"show", "2024-12-25"},
       0,
       "2024-12-25 Wednesday\n  Christmas Day (holiday)\n  Buy presents\n    for the kids\n",
       ""},
      {{"show", "12/25/2024", "--json"},
       0,
       "[\n  {\"date\": \"2024-12-25\", \"kind\": \"holiday\", \"text\": \"Christmas Day\"},\n"
       "  {\"date\": \"2024-12-25\", \"kind\": \"note\", \"text\": \"Buy presents\\n  for the "
       "kids\"}\n]\n",
       ""},
      // Code page 437 letters come out as UTF-8.
      {{"show", "2024-03-01"},
       0,
       "2024-03-01 Friday\n  Caf\xc3\xa9 with Zo\xc3\xab\n  meeting at noon\n",
       ""},
      // A variable holiday's two lines joined across the hyphen; a day with no note.
      {{"show", "2024-11-28"}, 0, "2024-11-28 Thursday\n  Thanksgiving (holiday)\n", ""},
      {{"show", "2024-05-27", "--json"},
       0,
       "[\n  {\"date\": \"2024-05-27\", \"kind\": \"holiday\", \"text\": \"Memorial Day\"}\n]\n",
       ""},
      // Nothing on the day (a blank note counts as none): status 1.
      {{"show", "2024-03-11"}, 1, "", ""},
      {{"show", "2024-03-12", "--json"}, 1, "[]\n", ""},
      // find: Find's rule, letter case ignored, across a line end: the lines of each match.
      {{"find", "MEETING"},
       0,
       "2024-03-01 Friday\n  meeting at noon\n2024-03-04 Monday\n" + std::string("  ") +
           std::string(64, ' ') + "budget mee\n  ting in room 4\n",
       ""},
      {{"find", "caf\xc3\xa9"}, 0, "2024-03-01 Friday\n  Caf\xc3\xa9 with Zo\xc3\xab\n", ""},
      {{"find", "room 4", "--json"},
       0,
       "[\n  {\"date\": \"2024-03-04\", \"kind\": \"note\", \"text\": \"ting in room 4\"}\n]\n",
       ""},
      // Blanks match one for one.
      {{"find", "at  noon"}, 1, "", ""},
      // A character with no code page 437 form matches nothing and is counted.
      {{"find", "\xe2\x82\xac"}, 1, "", "1 character without a code page 437 form"},
      // phone: name order from the first name not below NAME.
      {{"phone"},
       0,
       "Doe, Jane\n  tel: 555-9876\nM\xc3\xbcller, Zo\xc3\xab\n  Hauptstra\xc3\x9f"
       "e 5\n  Berlin\n"
       "  tel: 030 1234\nSmith, John\n  1 Main Street\n  Springfield\n  IL\n  tel: 555-1234\n",
       ""},
      {{"phone", "sm", "--json"},
       0,
       "[\n  {\"name\": \"Smith, John\", \"address\": [\"1 Main Street\", \"Springfield\", "
       "\"IL\"], "
       "\"phone\": \"555-1234\"}\n]\n",
       ""},
      {{"phone", "zz"}, 1, "", ""},
      // Usage errors name the argument: status 2.
      {{"show", "2023-02-29"}, 2, "", "2023-02-29: no such day"},
      {{"show", "2024-13-01"}, 2, "", "2024-13-01: no such day"},
      {{"show", "0999-12-31"}, 2, "", "0999-12-31: outside the calendar's years 1000-9999"},
      {{"show", "soon"}, 2, "", "soon: not a date"},
      {{"show", "1", "2"}, 2, "", "2: one argument too many for show"},
      {{"agenda", "0"}, 2, "", "0: not a number of days"},
      {{"find"}, 2, "", "find: the phrase is missing"},
      {{"frobnicate"}, 2, "", "frobnicate: unknown command"},
      {{"show", "--bogus"}, 2, "", "--bogus: unknown option"},
      {{"--dir"}, 2, "", "--dir: a value must follow"},
  };
  const std::string before =
      read_file(dir_->file("MORVANDA.DB")) + read_file(dir_->file("MORVANDA.IDX"));
  for (const QueryCase& c : cases) {
    std::vector<std::string> args{"--dir", d};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    testing::Result r = run_morvanda(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      // One line, naming the program.
      EXPECT_EQ(r.err.rfind("morvanda: ", 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
  }
  EXPECT_EQ(read_file(dir_->file("MORVANDA.DB")) + read_file(dir_->file("MORVANDA.IDX")), before);
}

TEST_F(QueriesTest, TodayAndTheAgendaFollowTheClock) {
  const std::string d = dir_->path();
  const std::string when = "2024-12-23 10:00:00";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"show", "+2"},
       0,
       "2024-12-25 Wednesday\n  Christmas Day (holiday)\n  Buy presents\n    for the kids\n"},
      {{"show", "tomorrow"}, 1, ""},
      {{"show"}, 1, ""},
      {{"agenda", "3"},
       0,
       "2024-12-25 Wednesday\n  Christmas Day (holiday)\n  Buy presents\n    for the kids\n"},
      {{"agenda", "2"}, 1, ""},
      // Seven days by default: to 29 December; 1 January is the tenth day.
      {{"agenda", "--json"},
       0,
       "[\n  {\"date\": \"2024-12-25\", \"kind\": \"holiday\", \"text\": \"Christmas Day\"},\n"
       "  {\"date\": \"2024-12-25\", \"kind\": \"note\", \"text\": \"Buy presents\\n  for the "
       "kids\"}\n]\n"},
      {{"agenda", "10"},
       0,
       "2024-12-25 Wednesday\n  Christmas Day (holiday)\n  Buy presents\n    for the kids\n"
       "2025-01-01 Wednesday\n  New Years Day (holiday)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--dir", d};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    testing::Result r = run_morvanda(args, ".", {}, "", when);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(QueriesTest, TheDirectoryComesFromDirHomeOrTheSearch) {
  const std::string d = dir_->path();
  testing::TempDir empty;
  const std::string show = "2024-11-28";
  const std::string thanks = "2024-11-28 Thursday\n  Thanksgiving (holiday)\n";
  // MORVANDA_HOME, from anywhere.
  testing::Result r = run_morvanda({"show", show}, empty.path(), {"MORVANDA_HOME=" + d});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, thanks);
  // --dir wins over MORVANDA_HOME.
  r = run_morvanda({"--dir", d, "show", show}, empty.path(), {"MORVANDA_HOME=" + empty.path()});
  EXPECT_EQ(r.out, thanks);
  // Neither: the current directory, then PATH.
  r = run_morvanda({"show", show}, d, {"MORVANDA_HOME="});
  EXPECT_EQ(r.out, thanks);
  r = run_morvanda({"show", show}, empty.path(), {"MORVANDA_HOME=", "PATH=/nowhere:" + d});
  EXPECT_EQ(r.out, thanks);
  // No database: status 2, naming the directory; nothing is made there.
  r = run_morvanda({"--dir", empty.path(), "show"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(empty.path() + ": no MORVANDA.DB here"), std::string::npos) << r.err;
  r = run_morvanda({"--dir", empty.path() + "/missing", "show"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing: no such directory"), std::string::npos) << r.err;
  r = run_morvanda({"show"}, empty.path(), {"MORVANDA_HOME=", "PATH=/nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no MORVANDA.DB in the current directory or along PATH"), std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST_F(QueriesTest, ADamagedDatabaseIsStatusFourAndStaysAsItIs) {
  testing::TempDir copy;
  for (const char* f : {"MORVANDA.DB", "MORVANDA.IDX"})
    std::filesystem::copy_file(dir_->file(f), copy.file(f));
  // Every index block but the header made garbage.
  std::string idx = read_file(copy.file("MORVANDA.IDX"));
  for (std::size_t i = 512; i < idx.size(); ++i) idx[i] = static_cast<char>(0x5A);
  testing::write_file(copy.file("MORVANDA.IDX"), idx);
  const std::string db = read_file(copy.file("MORVANDA.DB"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "2024-12-25"}, {"agenda"}, {"find", "x"}, {"phone"}}) {
    std::vector<std::string> a{"--dir", copy.path()};
    a.insert(a.end(), args.begin(), args.end());
    testing::Result r = run_morvanda(a);
    EXPECT_EQ(r.status, 4) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("start the calendar there to repair it"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(copy.file("MORVANDA.IDX")), idx);
  EXPECT_EQ(read_file(copy.file("MORVANDA.DB")), db);
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero) {
  for (const char* a : {"-h", "--help"}) {
    testing::Result r = run_morvanda({a});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: morvanda [--dir DIR] [COMMAND ARGS] [--json]\n", 0), 0u);
    for (const char* cmd : {"show", "agenda", "find", "phone"})
      EXPECT_NE(r.out.find(cmd), std::string::npos);
  }
  testing::Result r = run_morvanda({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("morvanda ") + MORVANDA_VERSION + "\n");
}

}  // namespace
}  // namespace mv::cli
