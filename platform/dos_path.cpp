// The DOS view of host paths: drive mounts, current directory, case-insensitive matching of
// existing components, device names.
#include "platform/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace mv {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Splits on '\' and '/', dropping empty components.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Removes trailing slashes (but keeps "" for the root).
std::string trim_root(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// When the working directory can't be read, "/" stands in, so the drive and directory lookups
// still get an answer.
std::string host_cwd() {
  std::vector<char> buf(dos_path_max() + 1);
  if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
  return buf.data();
}

// True when host path p lies at or under directory root ("" is "/").
bool under(const std::string& p, const std::string& root) {
  if (root.empty()) return !p.empty() && p[0] == '/';
  if (p.compare(0, root.size(), root) != 0) return false;
  // The match must end at a component boundary: with root "/m/d", "/m/d/x" lies under it but
  // "/m/dx" does not.
  return p.size() == root.size() || p[root.size()] == '/';
}

// The name inside host directory dir that matches name: the name itself when it exists, else
// the first entry in byte order equal to it without regard to case; empty when none.
std::string match_component(const std::string& dir, const std::string& name) {
  std::string exact = (dir.empty() ? std::string("/") : dir + "/") + name;
  if (access(exact.c_str(), F_OK) == 0) return name;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return "";
  std::vector<std::string> hits;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && same_nocase(n, name)) hits.push_back(n);
  }
  closedir(d);
  if (hits.empty()) return "";
  // The order of readdir is unspecified, so sorting makes the choice repeatable: among "abc" and
  // "ABC", a search for "Abc" gives "ABC", as capitals sort first.
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

}  // namespace

std::size_t dos_path_max() {
#ifdef PATH_MAX
  return PATH_MAX;
#else
  return 4096;
#endif
}

namespace {

// The host directory a drive is mounted on: MORVANDA_DRIVE_<letter>, or "/" for C without it.
bool mounted_root(char d, std::string* root) {
  std::string var = std::string("MORVANDA_DRIVE_") + d;
  const char* v = std::getenv(var.c_str());
  if (v != nullptr && *v != '\0') {
    *root = trim_root(v);
    return true;
  }
  if (d == 'C') {
    *root = "";
    return true;
  }
  return false;
}

// The letter of the drive of its own that a working directory outside every mount is on: the
// last letter without a mount; 0 when cwd lies under a mounted drive.
char own_drive(const std::string& cwd) {
  char free_letter = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string root;
    if (!mounted_root(d, &root)) {
      free_letter = d;
    } else if (under(cwd, root)) {
      return 0;
    }
  }
  return free_letter;
}

}  // namespace

bool dos_drive_root(char drive, std::string* root) {
  char d = upper(drive);
  if (d < 'A' || d > 'Z') return false;
  if (mounted_root(d, root)) return true;
  if (d != own_drive(host_cwd())) return false;
  *root = "";
  return true;
}

char dos_current_drive() {
  std::string cwd = host_cwd();
  char best = 'C';
  std::size_t best_len = 0;
  bool found = false;
  for (char d = 'A'; d <= 'Z'; ++d) {
    std::string root;
    if (!mounted_root(d, &root) || !under(cwd, root)) continue;
    if (!found || root.size() > best_len || (root.size() == best_len && d == 'C')) {
      best = d;
      best_len = root.size();
      found = true;
    }
  }
  if (!found) {
    const char own = own_drive(cwd);
    if (own != 0) best = own;
  }
  return best;
}

bool dos_current_dir(char drive, std::string* dir) {
  std::string root;
  if (!dos_drive_root(drive, &root)) return false;
  std::string cwd = host_cwd();
  dir->clear();
  // Being outside the drive is no failure: dir stays empty, which means the drive's root.
  if (!under(cwd, root)) return true;
  // Splitting also drops the slash left in front: "/m/Work/Sub" with root "/m" leaves "/Work/Sub"
  // and gives "Work\Sub".
  for (const std::string& c : split(cwd.substr(root.size()))) {
    if (!dir->empty()) *dir += '\\';
    *dir += c;
  }
  return true;
}

DosDevice dos_device(const std::string& path) {
  std::vector<std::string> parts = split(path);
  if (parts.empty()) return DosDevice::none;
  std::string last = parts.back();
  std::size_t colon = last.find(':');
  if (colon != std::string::npos) last = last.substr(colon + 1);
  std::size_t dot = last.find('.');
  // Without a dot, find returns npos and substr keeps the whole name. "LPT1.TXT" gives "LPT1", a
  // device, while "CONFIG.SYS" gives "CONFIG", which is none.
  std::string base = last.substr(0, dot);
  if (same_nocase(base, "NUL")) return DosDevice::nul;
  if (same_nocase(base, "CON")) return DosDevice::con;
  if (same_nocase(base, "PRN") || same_nocase(base, "LPT1")) return DosDevice::prn;
  return DosDevice::none;
}

std::string host_name_in(const std::string& dir, const std::string& name) {
  return match_component(dir == "/" ? "" : dir, name);
}

bool dos_to_host(const std::string& dospath, std::string* host) {
  switch (dos_device(dospath)) {
    case DosDevice::nul: *host = "/dev/null"; return true;
    case DosDevice::con: *host = "/dev/tty"; return true;
    case DosDevice::prn: return false;
    case DosDevice::none: break;
  }
  std::string rest = dospath;
  char drive = dos_current_drive();
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = upper(rest[0]);
    rest = rest.substr(2);
  }
  std::string root;
  if (!dos_drive_root(drive, &root)) return false;
  std::vector<std::string> comps;
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!absolute) {
    std::string cur;
    if (!dos_current_dir(drive, &cur)) return false;
    comps = split(cur);
  }
  for (const std::string& c : split(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }
  std::string out = root;
  bool matching = true;
  for (const std::string& c : comps) {
    std::string name = c;
    if (matching) {
      std::string m = match_component(out, c);
      if (m.empty()) matching = false;
      else name = m;
    }
    out += "/" + name;
  }
  if (out.empty()) out.push_back('/');
  if (out.size() + 1 > dos_path_max()) return false;
  *host = out;
  return true;
}

}  // namespace mv
