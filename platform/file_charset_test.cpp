/*
 * Runs a table of locale and environment pairs through the charset functions. Both settings are
 * process-wide, so each case holds them in a scope object that resets them before the next case
 * starts.
 */
#include "platform/file_charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace mv {
namespace {

// The character type of the locale for one scope, and MORVANDA_CHARSET.
class CharsetScope {
 public:
  CharsetScope(const char* ctype, const char* env) {
    ok_ = std::setlocale(LC_CTYPE, ctype) != nullptr;
    // A null env means the variable must be absent, so one inherited from the shell is removed
    // too.
    if (env)
      setenv("MORVANDA_CHARSET", env, 1);
    else
      unsetenv("MORVANDA_CHARSET");
  }
  // Puts back fixed defaults, not the values found, so an inner scope would undo an outer one.
  ~CharsetScope() {
    std::setlocale(LC_CTYPE, "C");
    unsetenv("MORVANDA_CHARSET");
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

TEST(FileCharset, TheLocaleDecidesUnlessTheVariableChooses) {
  constexpr FileCharset cp = FileCharset::cp437, u8 = FileCharset::utf8;
  struct Case {
    const char* ctype;
    const char* env;
    FileCharset exports;
    bool imports_utf8;
    const char* name;  // "Zo\x89.txt" as the host spells it
  };
  const Case cases[] = {
      {"C", nullptr, cp, true, "Zo\x89.txt"},
      {"C.UTF-8", nullptr, u8, true, "Zo\xC3\xAB.txt"},
      {"C.UTF-8", "cp437", cp, false, "Zo\xC3\xAB.txt"},
      {"C.UTF-8", "437", cp, false, "Zo\xC3\xAB.txt"},
      {"C", "UTF-8", u8, true, "Zo\x89.txt"},
      {"C", "utf8", u8, true, "Zo\x89.txt"},
      {"C.UTF-8", "latin1", u8, true, "Zo\xC3\xAB.txt"},  // not a choice: the locale's
      {"C", "", cp, true, "Zo\x89.txt"},
  };
  for (const Case& c : cases) {
    CharsetScope scope(c.ctype, c.env);
    // When the host lacks the locale, setlocale() leaves the old one in force and the expectations
    // below would test the wrong one.
    ASSERT_TRUE(scope.ok()) << "no locale " << c.ctype;
    const std::string what = std::string(c.ctype) + " / " + (c.env ? c.env : "unset");
    EXPECT_EQ(locale_is_utf8(), std::string(c.ctype) != "C") << what;
    EXPECT_EQ(export_charset(), c.exports) << what;
    EXPECT_EQ(import_reads_utf8(), c.imports_utf8) << what;
    EXPECT_EQ(host_file_name("Zo\x89.txt"), c.name) << what;
  }
}

}  // namespace
}  // namespace mv
