/*
 * Settles which directory a command or the calendar works in. A command goes through
 * database_directory, which takes the named directory or the search's result, checks a named one,
 * and returns it made absolute without changing the current directory. The calendar's path is
 * enter_calendar_directory, which creates what is missing and moves there.
 */
#include "cli/database_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "calendar/calendar_db.h"
#include "cli/command_error.h"
#include "platform/dos_path.h"

namespace mv::cli {

namespace {

// Joins a relative name to the current directory: "cal" in /srv gives "/srv/cal", while an empty
// name or "." gives "/srv" itself. Components such as ".." stay as written, and when getcwd fails
// the name comes back unchanged.
std::string absolute(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') return dir;
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return dir;
  std::string here = buf;
  if (dir.empty() || dir == ".") return here;
  return (here == "/" ? here : here + "/") + dir;
}

}  // namespace

std::string named_directory(const Invocation& inv) {
  if (inv.dir_given) return inv.dir;
  const char* home = std::getenv("MORVANDA_HOME");
  if (home != nullptr && *home != '\0') return home;
  return {};
}

std::string database_directory(const Invocation& inv) {
  std::string dir = named_directory(inv);
  if (dir.empty()) {
    dir = cal::find_database_on_path();
    if (dir.empty())
      fail(kUsage,
           "no MORVANDA.DB in the current directory or along PATH (name one with --dir or "
           "MORVANDA_HOME; the calendar makes it)");
    return absolute(dir);
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    fail(kUsage,
         dir + ": " + (errno == EACCES ? "no permission to reach it" : "no such directory"));
  if (host_name_in(dir, cal::kDataFileName).empty())
    fail(kUsage,
         dir + ": no MORVANDA.DB here (the calendar started with --dir " + dir + " makes it)");
  return absolute(dir);
}

bool enter_calendar_directory(const std::string& dir, std::string* error) {
  // Each missing component is made in turn, private to the user.
  std::string path;
  std::size_t i = 0;
  // For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b"; i then passes the size and the loop
  // ends.
  while (i <= dir.size()) {
    std::size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    path = dir.substr(0, j);
    i = j + 1;
    if (path.empty()) continue;
    // EEXIST also comes back for a plain file of that name; the chdir below then reports it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = path + ": cannot make the directory: " + std::strerror(errno);
      return false;
    }
  }
  if (::chdir(dir.c_str()) != 0) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace mv::cli
