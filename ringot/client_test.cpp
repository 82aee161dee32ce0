/*
 * Runs whole command lines through run_command_line with XDG_RUNTIME_DIR pointing at a fresh
 * directory, where no resident program is expected. Each row gives the arguments, the exit status
 * and what must appear on the two streams. Rows with a good time therefore end in kExitFailed,
 * while bad times and options must fail as usage errors before that.
 */
#include "ringot/client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace mv::ringot {
namespace {

// The command line without a resident program (a private runtime directory of the test's own).
TEST(CommandLine, OptionsUsageVersionAndTimes) {
  // mkdtemp writes the directory's name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/ringot_client_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The text is copied before setenv can invalidate it; old itself is later only tested for null.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_begins;  // what standard output begins with
    std::string err_has;     // a text standard error holds ("" : it stays empty)
  } cases[] = {
      {{}, 7, "", ""},  // stays resident (the stand-in says 7)
      {{"-h"}, kExitOk, "usage: ringot ", ""},
      {{"--help"}, kExitOk, "usage: ringot ", ""},
      {{"--version"}, kExitOk, std::string("ringot ") + MORVANDA_VERSION + "\n", ""},
      {{"-x"}, kExitUsage, "", "ringot: unknown option -x\nusage: ringot "},
      {{"--bogus", "09:30p"}, kExitUsage, "", "ringot: unknown option --bogus\n"},
      {{"-l", "now"}, kExitUsage, "", "ringot: -l takes no arguments\n"},
      {{"--version", "x"}, kExitUsage, "", "ringot: --version takes no arguments\n"},
      {{"13:00p", "Tea"}, kExitUsage, "", "ringot: no hour of the twelve-hour clock \"13:00p\""},
      {{"00:15a"}, kExitUsage, "", "no hour of the twelve-hour clock \"00:15a\""},
      {{"09:60p"}, kExitUsage, "", "ringot: malformed time \"09:60p\""},
      {{"--", "-9:30p"}, kExitUsage, "", "ringot: malformed time \"-9:30p\""},
      {{"--"}, kExitUsage, "", "usage: ringot "},
      {{"09:30p", "Tea"}, kExitFailed, "", "not resident"},
      {{"--", "09:30p", "-x"}, kExitFailed, "", "not resident"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    // 7 is none of the kExit values, so seeing it shows that the status of go_resident is passed
    // through unchanged.
    const int status = run_command_line(c.args, out, err, [] { return 7; });
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(status, c.status) << what;
    EXPECT_EQ(out.str().substr(0, c.out_begins.size()), c.out_begins) << what;
    // An empty beginning matches any output in the comparison above, so such rows need this check
    // that nothing was printed.
    if (c.out_begins.empty()) {
      EXPECT_EQ(out.str(), "") << what;
    }
    // Likewise, find locates an empty text everywhere, so an empty err_has is compared for
    // equality instead.
    if (c.err_has.empty()) {
      EXPECT_EQ(err.str(), "") << what;
    } else {
      EXPECT_NE(err.str().find(c.err_has), std::string::npos) << what << ": " << err.str();
    }
    // An option is never taken for a time.
    if (!c.args.empty() && c.args[0][0] == '-' && c.args[0] != "--") {
      // "--" is exempt because the argument after it is a time: "-- -9:30p" does report a
      // malformed one.
      EXPECT_EQ(err.str().find("malformed"), std::string::npos) << what;
    }
  }
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace mv::ringot
