// The keys that the help file promises for each command reach that command: every "Ctrl+L"
// and "Alt+L" of a letter L on a command's help pages, typed as a terminal sends it (the
// control byte, or ESC and the letter), is decoded and routed by the key table to the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/key_table.h"
#include "kit/help_file.h"
#include "platform/device.h"
#include "platform/key_decoder.h"
#include "setup/help_setup.h"

namespace mv::cal {
namespace {

std::unique_ptr<kit::HelpFile> built_help_file() {
  std::string bin;
  if (const char* b = std::getenv("MORVANDA_BINARY_DIR")) {
    bin = b;
  } else {
    const std::string exe_dir = setup::help_directories()[1];
    bin = exe_dir.substr(0, exe_dir.rfind('/'));
  }
  return kit::HelpFile::open(bin + "/bin/" + setup::kHelpFileName);
}

// The one key code a terminal's bytes decode to, or 0.
int decoded(const std::string& bytes) {
  std::deque<InputEvent> ev = decode_all(bytes);
  return ev.size() == 1 && ev[0].kind == InputEvent::key ? ev[0].code : 0;
}

TEST(HelpKeys, EveryCtrlAndAltKeyNamedForACommandRunsIt) {
  std::unique_ptr<kit::HelpFile> file = built_help_file();
  ASSERT_TRUE(file) << "no built help file";
  struct Case {
    const char* category;  // help category name
    const char* command;   // key table entry
  };
  const Case cases[] = {
      {"Alarm", "Alarm"},
      {"Find", "Find"},
      {"Print Note", "Print note"},
      {"Export", "Export"},
      {"Import", "Import"},
      {"Delete", "Delete"},
      {"Condense", "Condense"},
      {"Shell", "Shell"},
      {"Exit", "Exit"},
      {"Phone List", "Phone list"},
      {"Fixed Holidays", "Fixed holiday"},
      {"Variable Holidays", "Variable holiday"},
      {"Setup", "Setup"},
      {"Print Calendar", "Print calendar"},
      {"Copy", "Copy mode"},
      {"Range", "Range mode"},
      {"Go To", "Go to date"},
  };
  // (A mention such as "Alt+X is Exit" names another command and is passed over.)
  // Only the sentence that lists the command's keys in the month: "Keys: ..." (or "In the
  // month, ...") up to the quoted menu item or message.
  const std::regex keys_part(R"((?:Keys:|In the month,)([^"]*))");
  const std::regex modified(R"((Ctrl|Alt)\+([A-Z])\b(?! is ))");
  int checked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    std::optional<std::uint32_t> off = file->find(std::string_view(c.category));
    ASSERT_TRUE(off);
    std::string text;
    for (int p = 0;; ++p) {
      kit::HelpPage page = file->page(*off, p);
      for (const std::string& line : page.lines) text += line + " ";
      if (!page.more) break;
    }
    const KeyEntry* entry = key_entry_named(c.command);
    ASSERT_NE(entry, nullptr) << c.command;
    std::smatch keys;
    ASSERT_TRUE(std::regex_search(text, keys, keys_part)) << "no Keys: line";
    const std::string part = keys[1].str();
    for (auto it = std::sregex_iterator(part.begin(), part.end(), modified);
         it != std::sregex_iterator(); ++it) {
      const char letter = (*it)[2].str()[0];
      const bool ctrl = (*it)[1] == "Ctrl";
      const std::string bytes = ctrl ? std::string(1, static_cast<char>(letter & 0x1F))
                                     : std::string("\x1b") + static_cast<char>(letter - 'A' + 'a');
      const int code = decoded(bytes);
      EXPECT_TRUE(key_matches(*entry, code))
          << (*it)[0] << " decodes to " << std::hex << code << ", not a key of " << c.command;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace mv::cal
