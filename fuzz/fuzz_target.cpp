/*
 * Cuts a fuzz input into parts and joins parts back, ends the process on a broken property, and
 * keeps one scratch directory per process. The directory's path sits in one static string, which
 * both its creation and its removal at exit use.
 */
#include "fuzz/fuzz_target.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mv::fuzz {

std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size,
                                          std::size_t max) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // The + 1 keeps a place for the rest: with max 2, an input with two marks is cut once and the
  // second part still holds the other mark.
  while (parts.size() + 1 < max) {
    const std::size_t at = all.find(kPartMark);
    if (at == std::string_view::npos) break;
    parts.push_back(all.substr(0, at));
    all.remove_prefix(at + kPartMark.size());
  }
  parts.push_back(all);
  return parts;
}

std::string join_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kPartMark;
    out += parts[i];
  }
  return out;
}

void property_failed(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  // abort runs no atexit handlers, so remove_scratch is skipped and the directory stays on disk.
  std::abort();
}

namespace {

std::string made;

void remove_scratch() {
  std::error_code ec;
  if (!made.empty()) std::filesystem::remove_all(made, ec);
}

}  // namespace

const std::string& scratch_dir() {
  if (made.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mvfuzzXXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    made = tmpl;
    std::atexit(remove_scratch);
    // Drive C: is the scratch directory: DOS paths are resolved inside it alone, never by
    // reading the host's /tmp.
    setenv("MORVANDA_DRIVE_C", made.c_str(), 1);
  }
  // Done on every call, since a target may have moved elsewhere in between.
  if (chdir(made.c_str()) != 0) {
    std::perror("chdir");
    std::abort();
  }
  return made;
}

}  // namespace mv::fuzz
