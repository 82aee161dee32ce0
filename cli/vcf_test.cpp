// vCard out and in, as whole processes: the export read by the real python3-vobject, a vCard
// 4.0 file that vobject writes imported and shown by phone, a second import adding nothing,
// bad input refused with status 2 and the database unchanged, an import refused beside a
// calendar.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/cli_testutil.h"
#include "platform/dir_lock.h"

namespace mv::cli {
namespace {

using testing::read_file;
using testing::write_file;

// Debian's Python modules are for the system's own python3, whatever else is on the PATH.
constexpr const char* kPython = "/usr/bin/python3";

// True only when the shell ran the interpreter and the import ended with exit status 0, so a
// missing python3 and a missing module both read as "not installed". The path is spelled out here
// and again in kPython; the two must name the same interpreter, or the probe says nothing about
// the one python() runs.
bool have_vobject() {
  return std::system("/usr/bin/python3 -c 'import vobject' >/dev/null 2>&1") == 0;
}

// Two directories are kept apart: dir_ holds the database under test, work_ is where the commands
// and scripts run, so a bare name such as "out.vcf" means the same file to morvanda, to Python and
// to the test.
class VcfTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new object for each test, so each starts from the same three entries (Doe,
  // Müller, Smith) whatever another test imported.
  void SetUp() override { testing::make_fixture(dir_.path()); }
  // Both files' bytes in one string, so a single comparison before and after a command shows a
  // change in either.
  std::string database() const {
    return read_file(dir_.file("MORVANDA.DB")) + read_file(dir_.file("MORVANDA.IDX"));
  }
  testing::Result morvanda(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--dir", dir_.path()});
    return testing::run_morvanda(args, work_.path(), {}, input);
  }
  // Runs a Python script with vobject in the work directory; its output.
  std::string python(const std::string& script) {
    write_file(work_.file("script.py"), script);
    // The && keeps the script from running elsewhere when the cd fails; stderr goes to its own
    // file so that a traceback can be shown without mixing into the output the tests compare.
    const std::string cmd =
        "cd " + work_.path() + " && " + kPython + " script.py > py.out 2> py.err";
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value; after a failure the caller goes on with whatever was printed.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(work_.file("py.err"));
    return read_file(work_.file("py.out"));
  }
  testing::TempDir dir_, work_;
};

TEST_F(VcfTest, VobjectReadsTheExport) {
  if (!have_vobject()) GTEST_SKIP() << "python3-vobject is not installed";
  testing::Result r = morvanda({"export-vcf", "out.vcf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string vcf = read_file(work_.file("out.vcf"));
  // The first LF must directly follow a CR: after "BEGIN:VCARD" the CR is at 11 and the LF at 12.
  // Text without line ends fails too, as npos + 1 wraps to 0.
  EXPECT_EQ(vcf.find("\n"), vcf.find("\r\n") + 1);
  EXPECT_EQ(vcf, morvanda({"export-vcf", "-"}).out);  // the same, UIDs included
  // A '-' marks a property that is absent, an empty field one that is there without a value: Doe
  // has no ADR, Müller's has no region. The UID is cut to 15 characters, the length of
  // "morvanda-phone-", to leave out the part that differs between entries.
  const std::string out = python(
      "import vobject\n"
      "for c in vobject.readComponents(open('out.vcf', encoding='utf-8').read()):\n"
      "  a = c.adr.value if hasattr(c, 'adr') else None\n"
      "  print('|'.join([c.version.value, c.fn.value, c.n.value.family, c.n.value.given,\n"
      "    a.street if a else '-', a.city if a else '-', a.region if a else '-',\n"
      "    c.tel.value if hasattr(c, 'tel') else '-', c.uid.value[:15]]))\n");
  // Name order, code page 437 letters as UTF-8, the address lines as street, locality, region.
  EXPECT_EQ(out,
            "3.0|Doe, Jane|Doe|Jane|-|-|-|555-9876|morvanda-phone-\n"
            "3.0|M\xc3\xbcller, Zo\xc3\xab|M\xc3\xbcller|Zo\xc3\xab|Hauptstra\xc3\x9f"
            "e 5|Berlin||030 1234|morvanda-phone-\n"
            "3.0|Smith, John|Smith|John|1 Main Street|Springfield|IL|555-1234|morvanda-phone-\n");
}

TEST_F(VcfTest, AVcard4FileOfVobjectIsImportedOnce) {
  if (!have_vobject()) GTEST_SKIP() << "python3-vobject is not installed";
  // Escaped commas and semicolons, lines folded (the ADR passes 75 octets), a tel: URI.
  python(
      "import vobject\n"
      "def card(fn, family, given, tel, **adr):\n"
      "  c = vobject.vCard()\n"
      "  c.add('version').value = '4.0'\n"
      "  c.add('fn').value = fn\n"
      "  c.add('n').value = vobject.vcard.Name(family=family, given=given)\n"
      "  if adr: c.add('adr').value = vobject.vcard.Address(**adr)\n"
      "  t = c.add('tel'); t.value = tel; t.params['TYPE'] = ['cell']\n"
      "  c.add('note').value = 'long, long; ' * 12\n"
      "  return c.serialize()\n"
      "open('in.vcf', 'w', encoding='utf-8', newline='').write(\n"
      "  card('Garc\\u00eda, Mar\\u00eda Jos\\u00e9', 'Garc\\u00eda', 'Mar\\u00eda Jos\\u00e9',\n"
      "       'tel:+34-91-555-0123;ext=45', street='Calle Mayor 1, 2\\u00ba', city='Madrid',\n"
      "       region='Comunidad de Madrid', code='28013', country='Spain',\n"
      "       extended='Edificio Sol') +\n"
      "  card('Bond, James', 'Bond', 'James', '007'))\n");
  const std::string file = read_file(work_.file("in.vcf"));
  // These three make sure that vobject really wrote version 4.0, an escaped comma and a folded
  // line; without them the import could pass without meeting any of these.
  ASSERT_NE(file.find("VERSION:4.0\r\n"), std::string::npos) << file;
  ASSERT_NE(file.find("\\,"), std::string::npos) << file;
  ASSERT_NE(file.find("\r\n "), std::string::npos) << file;
  testing::Result r = morvanda({"import-vcf", "in.vcf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 entries added to the phone list, 0 already there\n");
  // The street and the number passed their widths: each cut is told.
  EXPECT_NE(r.err.find("in.vcf: card of line 1 \"Garc\xc3\xad"
                       "a, Mar\xc3\xad"
                       "a Jos\xc3\xa9\": "
                       "address line 1 \"Calle Mayor 1, 2\xc2\xba, Edificio Sol\" cut to 30"),
            std::string::npos)
      << r.err;
  // The number has 15 characters and " ext. 45" adds 8, 23 in all; cutting to 20 leaves "ext."
  // without its digits.
  EXPECT_NE(r.err.find("the number \"+34-91-555-0123 ext. 45\" cut to 20 characters: "
                       "\"+34-91-555-0123 ext.\""),
            std::string::npos)
      << r.err;
  r = morvanda({"phone", "B"});
  EXPECT_EQ(r.status, 0);
  // The list goes on past the entry asked for, so the text is compared only up to the next name in
  // order.
  EXPECT_EQ(r.out.substr(0, r.out.find("Doe")), "Bond, James\n  tel: 007\n");
  r = morvanda({"phone", "Garc"});
  EXPECT_EQ(r.out.substr(0, r.out.find("M\xc3\xbcller")),
            "Garc\xc3\xad"
            "a, Mar\xc3\xad"
            "a Jos\xc3\xa9\n  Calle Mayor 1, 2\xc2\xba, Edificio So\n"
            "  28013 Madrid\n  Comunidad de Madrid, Spain\n  tel: +34-91-555-0123 ext.\n");
  // Again: nothing new, nothing written.
  const std::string before = database();
  // The same bytes, now through standard input. The first entry's number was stored cut, so it is
  // found again only if the card is cut the same way before the two are compared.
  r = morvanda({"import-vcf", "-"}, file);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "0 entries added to the phone list, 2 already there\n");
  EXPECT_EQ(database(), before);
}

TEST_F(VcfTest, TheExportImportedAgainAddsNothing) {
  ASSERT_EQ(morvanda({"export-vcf", "out.vcf"}).status, 0);
  const std::string before = database();
  testing::Result r = morvanda({"import-vcf", "out.vcf"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "0 entries added to the phone list, 3 already there\n");
  EXPECT_EQ(database(), before);
  // Into an empty list it gives the same list back.
  testing::TempDir other;
  // The three entries go into a list without any, so status 0 here stands against the 1 above,
  // where nothing was added.
  testing::make_database(other.path(), {});
  r = testing::run_morvanda({"--dir", other.path(), "import-vcf", work_.file("out.vcf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::run_morvanda({"--dir", other.path(), "phone", "--json"}).out,
            morvanda({"phone", "--json"}).out);
  // An empty list exports no card, status 1.
  testing::TempDir empty;
  testing::make_database(empty.path(), {});
  r = testing::run_morvanda({"--dir", empty.path(), "export-vcf", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(VcfTest, BadInputIsRefusedAndChangesNothing) {
  const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Good\r\nEND:VCARD\r\n";
  std::string random(4096, '\0');
  for (std::size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<char>((i * 7919 + 13) % 251 + 1);  // no NUL
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"empty", "", "in.vcf: no BEGIN:VCARD"},
      {"random", random, "in.vcf: line 1: not UTF-8"},
      {"truncated", good + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut", "line 5: the card is not ended"},
      {"nul",
       good + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a" + std::string(1, '\0') + "b\r\nEND:VCARD\r\n",
       "NUL byte"},
      {"no name", good + "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL:1\r\nEND:VCARD\r\n",
       "card of line 5: no name (FN or N); nothing imported"},
      {"version 2.1", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:A\r\nEND:VCARD\r\n", "vCard version 2.1"},
      {"an iCalendar file", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n",
       "line 1: outside BEGIN:VCARD"},
      {"huge",
       good + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nNOTE:" + std::string(20u << 20, 'x') +
           "\r\nEND:VCARD\r\n",
       "longer than 16 MB"},
  };
  const std::string before = database();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(work_.file("in.vcf"), c.bytes);
    testing::Result r = morvanda({"import-vcf", "in.vcf"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // The message is one line: its first line end is its last character. Empty text would pass
    // here, both sides being npos, and is caught by the check before.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  testing::Result r = morvanda({"import-vcf", "missing.vcf"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.vcf: cannot be read"), std::string::npos) << r.err;
  r = morvanda({"export-vcf", "/nonexistent/dir/out.vcf"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("/nonexistent/dir/out.vcf: cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(database(), before);
  // Beside a calendar (it holds the directory): refused with status 3, nothing stored.
  write_file(work_.file("in.vcf"), good);
  {
    // The test process holds the lock itself while morvanda runs as another process; leaving the
    // block releases it.
    std::unique_ptr<DirectoryLock> calendar;
    ASSERT_EQ(DirectoryLock::take(dir_.path(), &calendar), DirectoryLock::Result::taken);
    r = morvanda({"import-vcf", "in.vcf"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "morvanda: the calendar is open in " + dir_.path() + "; leave it first\n");
    EXPECT_EQ(database(), before);
  }
  // The same file goes in once the lock is gone, so the refusal came from the lock and not from
  // the card.
  EXPECT_EQ(morvanda({"import-vcf", "in.vcf"}).status, 0);
}

}  // namespace
}  // namespace mv::cli
