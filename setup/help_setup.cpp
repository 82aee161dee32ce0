/*
 * Supplies the help system with its window titles, search directories and starting category.
 * define_program_help hands these to the kit, passing help_title as a callback and the directory
 * list as it stands at that moment. That list comes from help_directories, which derives two
 * entries from the running executable's path and adds the compiled-in one only if it is not there
 * yet.
 */
#include "setup/help_setup.h"

#include <unistd.h>

#include <array>

#include "kit/help.h"
#include "kit/key_reader.h"
#include "platform/keys.h"

#ifndef MORVANDA_DATADIR
#define MORVANDA_DATADIR "/usr/local/share/morvanda"
#endif

namespace mv::setup {

namespace {

// clang-format off
constexpr std::array<const char*, 50> kTitles = {
  "[ Help ]", "[ Help ]", "[ Alarm ]", "[ Find ]", "[ Print]",
  "[ ?? ]", "[ Export ]", "[ Import ]", "[ Delete ]", "[ Condense ]",
  "[ Phone List ]", "[ Shell ]", "[ Exit ]", "[ Database Files ]", "[ DOS Pathname ]",
  "[ Keys ]", "[ Fixed Holidays ]", nullptr, "[ Alarm Time ]", "[ Alarm Message ]",
  "[ Export ]", "[ Find ]", "[ Notes ]", "[ Variable Holidays ]", "[ Print Calendar ]",
  "[ Nag String ]", "[ Use IBM ]", "[ LCD Display ]", "[ Calendar Color ]",
  "[ Calendar Header Color ]",
  "[ ??? ]", "[ Hotkey Color ]", "[ Editor Color ]", "[ ??? ]", "[ Editor Title Color ]",
  "[ Menu Color ]", "[ Editor Highlight Color ]", "[ Holiday Color ]", "[ Directory ]",
  "[ Setup ]",
  "[ Editor ]", "[ Grey + ]", "[ Grey - ]", "[ Alt ]", "[ Ctrl ]",
  "[ Mouse ]", "[ Go To ]", "[ Copy ]", "[ Range ]", "[ Go To ]",
};
// clang-format on

std::string program_dir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  // A program directly under / gives an empty string, the same as an unreadable path, and the
  // caller then adds no program directories.
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

std::string help_title(int category) {
  // The range test comes first, so -3 or 50 never indexes the table; entry 17 is in range but null
  // and also gets entry 0's title.
  if (category < 0 || category >= static_cast<int>(kTitles.size()) || !kTitles[category])
    return kTitles[0];
  return kTitles[category];
}

const std::vector<int>& program_help_categories() {
  // The calendar and menu (1), the menu items, the holiday dialogs, the phone list, the alarm
  // form, Setup's fields, Find, Export's name, copy and range mode, the note editor.
  static const std::vector<int> v = {1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12,
                                     16, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28,
                                     29, 31, 32, 34, 35, 36, 37, 39, 40, 47, 48};
  return v;
}

std::vector<std::string> help_directories() {
  std::vector<std::string> dirs{""};
  const std::string exe = program_dir();
  if (!exe.empty()) {
    dirs.push_back(exe);
    std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) dirs.push_back(exe.substr(0, slash) + "/share/morvanda");
  }
  std::string installed = MORVANDA_DATADIR;
  // A program in /usr/local/bin has already added /usr/local/share/morvanda, equal to the default
  // MORVANDA_DATADIR, so that is not listed twice. The comparison is by exact text.
  bool known = false;
  for (const std::string& d : dirs) known = known || d == installed;
  if (!known) dirs.push_back(installed);
  return dirs;
}

void define_program_help() {
  kit::define_help(kHelpFileName, key::F1, kit::HelpColors{0x04, 0x0E, 0x0E, 0x74});
  kit::define_help_window(3, 8, 23, 72, 1, true);
  kit::set_help_titles(&help_title);
  kit::set_help_directories(help_directories());
  kit::set_help_category(1);
}

}  // namespace mv::setup
