// Random and mutated scripts (from the package's own) run headless with random keys and random
// file faults: the interpreter must end every one of them (no crash, no endless loop past the
// statement limit, nothing written outside the mounted drives). MORVANDA_DEEP=1 runs longer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "install/install_testutil.h"
#include "platform/fault_file.h"
#include "platform/file.h"
#include "platform/keys.h"

namespace mv::install {
namespace {

// Whole statements, some with odd or out-of-range arguments, and fragments. The last few have no
// line feed, so they join whatever comes next: "%" before "end" makes the line "%end", which is no
// keyword.
const char* const kSnippets[] = {"banner \"T\"\n",
                                 "hello \"h %outdir x\"\n",
                                 "display \"d %indir\"\n",
                                 "display \"%chgpath\n",
                                 "menu 1 \"one\"\n",
                                 "menu 2 \"two\"\n",
                                 "posmenu 3 4\n",
                                 "posmenu -5 200\n",
                                 "getmenu \"2\"\n",
                                 "getmenu\n",
                                 "getstring 5\n",
                                 "getstring 81\n",
                                 "ask \"Q? \" 1\n",
                                 "ask \"Q\" 300\n",
                                 "copy F.TXT\n",
                                 "copy \n",
                                 "chdir %outdir\n",
                                 "chgauto\n",
                                 "if (%choice == '1')\n",
                                 "if %string != \"Y\"\n",
                                 "if (%x < \"\")\n",
                                 "else\n",
                                 "endif\n",
                                 "label a\n",
                                 "goto a\n",
                                 "call \"s\"\n",
                                 "subroutine \"s\"\n",
                                 "return\n",
                                 "pause\n",
                                 "end\n",
                                 "%outdir = \"C:\\OUT\"\n",
                                 "%indir = \"A:\"\n",
                                 "%outdir = \"A:\"\n",
                                 "%bootdisk = \"D\"\n",
                                 "%chgpath = \"Y\"\n",
                                 "%autostart = \"Y\"\n",
                                 "%string = %outdir\n",
                                 "%hellostart = \"30\"\n",
                                 "%bannerstart = \"-4\"\n",
                                 "%outdir = \"\n",
                                 "\n",
                                 ";c\n",
                                 "\"",
                                 "%",
                                 "\t",
                                 "%string = \""};

// Enter fills three of the sixteen places, so it is drawn three times as often as any other key
// and scripts get past their waits more often.
const int kKeys[] = {key::Enter, key::Enter,
                     key::Enter, key::Esc,
                     key::Up,    key::Down,
                     key::End,   'y',
                     'n',        'a',
                     'r',        '1',
                     'c',        key::Backspace,
                     key::Tab,   kMouseLeftRelease};

// Without the variable the path is relative to the current directory, so this has to be called
// before a Drives object changes that directory.
std::string package_script() {
  const char* src = std::getenv("MORVANDA_SOURCE_DIR");
  std::string s =
      read_file(std::string(src != nullptr ? src : ".") + "/install/package/INSTALL.SCR");
  return s;
}

std::string mutate(std::string s, std::mt19937& rng) {
  // Gives a number from 0 to n - 1, and 0 for n = 0, where n - 1 would wrap round to the largest
  // size.
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const int edits = 1 + static_cast<int>(pick(8));
  for (int e = 0; e < edits; ++e) {
    // May equal the size: insert then appends, erase removes nothing, and the default case checks
    // for it.
    std::size_t at = pick(s.size() + 1);
    switch (pick(5)) {
      case 0:
        s.erase(at, pick(40));
        break;
      case 1:
        s.insert(at, kSnippets[pick(std::size(kSnippets))]);
        break;
      case 2:
        // Can be any byte, a NUL included, which ends the script at that place.
        s.insert(at, 1, static_cast<char>(pick(256)));
        break;
      case 3: {  // a line repeated elsewhere
        // Copies the line around at. In "ab\ncd\n" with at = 3, rfind gives 2, so b = 3; find
        // gives 5, so the length is 6 - 3 = 3 and the line is "cd\n". With at on a line feed, b is
        // at + 1, the length is 0 and nothing is inserted.
        std::size_t b = s.rfind('\n', at);
        b = b == std::string::npos ? 0 : b + 1;
        std::size_t e2 = s.find('\n', at);
        std::string line = s.substr(b, (e2 == std::string::npos ? s.size() : e2 + 1) - b);
        s.insert(pick(s.size() + 1), line);
        break;
      }
      default:
        if (at < s.size()) s[at] = static_cast<char>(pick(128));
    }
  }
  // Insertions can lengthen the script, so it is cut back to the language's limit.
  if (s.size() > kScriptMax) s.resize(kScriptMax);
  return s;
}

// At most 40 snippets of about 20 characters each stay far below kScriptMax, so no cut is needed
// here.
std::string random_script(std::mt19937& rng) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(1, 40)(rng);
  for (int i = 0; i < n; ++i)
    s += kSnippets[std::uniform_int_distribution<std::size_t>(0, std::size(kSnippets) - 1)(rng)];
  return s;
}

TEST(InterpreterFuzz, EveryScriptEnds) {
  const bool deep = std::getenv("MORVANDA_DEEP") != nullptr;
  const int iterations = deep ? 20000 : 300;
  const std::string seed_script = package_script();
  // read_file gives an empty string for a file it cannot open, so a wrong source directory shows
  // up here instead of as mutations of nothing.
  ASSERT_GT(seed_script.size(), 1000u);
  // The fixed seed makes a failure repeatable, and a deep run begins with the same 300 rounds as a
  // short one. The one generator serves every draw, so adding or removing a draw changes all later
  // rounds.
  std::mt19937 rng(20261224);
  // Indexed by the value of Ending, so its size has to follow the number of enumerators.
  int endings[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < iterations; ++i) {
    // New drives for each round, so files left by one script cannot influence the next.
    Drives d;
    for (const char* f :
         {"F.TXT", "INSTALL.EXE", "RINGOT.COM", "MORVANDA.EXE", "MORVANDA.HLP", "MORVANDA.DOC"})
      write_file(d.path('A', f), std::string(5000, 'f'));
    write_file(d.path('D', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
    // Every third round uses a random script, 100 of the 300 in a short run; the others mutate the
    // package's script.
    const std::string script = (i % 3 == 0) ? random_script(rng) : mutate(seed_script, rng);
    std::vector<int> keys;
    const int nkeys = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int k = 0; k < nkeys; ++k)
      keys.push_back(
          kKeys[std::uniform_int_distribution<std::size_t>(0, std::size(kKeys) - 1)(rng)]);
    FaultFileSystem faults(posix_file_system());
    // Declared after faults and so destroyed before it; the override does not outlive the object
    // it was given.
    FileSystemOverride use(faults);
    // Arms a fault in a quarter of the rounds; the second argument is true in every other one of
    // these (i = 1, 9, 17) and false in the rest (i = 5, 13).
    if (i % 4 == 1) faults.fail_at(std::uniform_int_distribution<int>(1, 12)(rng), i % 8 == 1);
    Options opt;
    // Ends loops such as "label a" followed by "goto a", which use up no keys and would otherwise
    // run forever.
    opt.max_statements = 3000;
    RunResult r;
    ASSERT_NO_THROW(r = run_script(script, keys, opt)) << script;
    // A run that used up its keys still carries the default script_end, and counting it would let
    // the first check below pass without any script having ended that way.
    if (!r.out_of_keys) ++endings[static_cast<int>(r.ending)];
    // Nothing beside the three drives.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.top())) {
      (void)e;
      ++entries;
    }
    // Counts the entries directly under the top directory, so both a stray file there and a lost
    // drive directory fail the round.
    ASSERT_EQ(entries, 3) << script;
  }
  // The runs reach the endings of the language, not only its errors.
  EXPECT_GT(endings[static_cast<int>(Ending::script_end)], 0);
  // Abort and limit are left out, so a run that reaches neither still passes.
  EXPECT_GT(endings[static_cast<int>(Ending::error)], 0);
  EXPECT_GT(endings[static_cast<int>(Ending::escape)], 0);
}

}  // namespace
}  // namespace mv::install
