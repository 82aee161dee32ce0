// Database names: the canonical DOS path of a database's files, and the host paths behind it.
//
// The rules are DOS's (one drive letter, a base name of at most 8 characters, an extension of
// at most 4 including the dot, "." and "..", upper case), except that the directory and the
// whole path may be as long as the host allows: DOS's 63/64/77-character limits would refuse
// ordinary host directories.
#include <string>

#include "db/isam/internal.h"
#include "platform/dos_path.h"

namespace isam {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = fold(c);
  return s;
}

bool is_dots(const std::string& s) { return s == "." || s == ".."; }

}  // namespace

bool build_path(const std::string& name_in, const char* ext, std::string* path) {
  const std::size_t limit = mv::dos_path_max() - 1;
  std::string name = name_in;
  for (char& c : name)
    if (c == '/') c = '\\';
  // Drive.
  char drive;
  std::string rest;
  std::size_t colon = name.find(':');
  if (colon != std::string::npos) {
    if (colon != 1) return false;
    drive = fold(name[0]);
    if (drive < 'A' || drive > 'Z') return false;
    rest = name.substr(2);
    if (rest.find(':') != std::string::npos) return false;
  } else {
    drive = mv::dos_current_drive();
    rest = name;
  }
  // Directory as written, base name, extension.
  std::size_t slash = rest.rfind('\\');
  std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (is_dots(last)) {
    dir += last + "\\";
    last.clear();
  }
  if (dir.size() > limit) return false;
  std::string base = last, extension;
  std::size_t dot = last.rfind('.');
  if (dot != std::string::npos) {
    base = last.substr(0, dot);
    extension = last.substr(dot);
    if (extension == ".") extension.clear();
  }
  if (base.size() > 8 || extension.size() > 4) return false;
  // Resolve the directory.
  std::string resolved;
  if (!dir.empty() && dir[0] == '\\') {
    resolved = dir;
  } else {
    std::string cur;
    if (!mv::dos_current_dir(drive, &cur)) return false;
    resolved = cur.empty() ? "\\" : "\\" + cur + "\\";
    std::size_t i = 0;
    for (;;) {
      if (dir.compare(i, 2, ".\\") == 0) {
        i += 2;
      } else if (dir.compare(i, 3, "..\\") == 0) {
        if (resolved == "\\") return false;  // above the root
        std::size_t p = resolved.rfind('\\', resolved.size() - 2);
        resolved.erase(p + 1);
        i += 3;
      } else {
        break;
      }
    }
    resolved += dir.substr(i);
  }
  if (resolved.size() > limit) return false;
  std::string full = std::string(1, drive) + ":" + upper(resolved) + upper(base) + upper(extension);
  if (full.size() > limit) return false;
  // Replace the extension.
  std::size_t back = full.find_last_of(".\\");
  if (back != std::string::npos && full[back] == '.') full.erase(back);
  full += ext;
  *path = full;
  return true;
}

bool database_paths(const char* name, std::string* data, std::string* datahost, std::string* index,
                    std::string* indexhost) {
  // A device (NUL, CON, PRN) is no place for a database.
  if (name == nullptr || !build_path(name, ".DB", data) || !build_path(name, ".IDX", index) ||
      mv::dos_device(*data) != mv::DosDevice::none || !mv::dos_to_host(*data, datahost) || !mv::dos_to_host(*index, indexhost)) {
    isamerrno = ISAM_ENAME;
    return false;
  }
  return true;
}

ISAMDB* find_open(const std::string& datapath) {
  for (ISAMDB* d = open_databases().get(); d != nullptr; d = d->next.get())
    if (d->datapath == datapath) return d;
  return nullptr;
}

}  // namespace isam
