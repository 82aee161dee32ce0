/*
 * Gives a test its own set of mounted drives and runs one script on a headless device. Drives must
 * exist before a script touches a drive, since its constructor sets the mount variables and enters
 * C's directory. run_script queues the keys, runs the interpreter and copies its state into a
 * RunResult.
 */
#include "install/install_testutil.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/screen.h"

namespace mv::install {

Drives::Drives() {
  char buf[4096];
  old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/mv-install.XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated buffer.
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  top_ = mkdtemp(t.data());
  for (char d : {'A', 'C', 'D'}) {
    std::filesystem::create_directory(top_ + "/" + d);
    std::string var = std::string("MORVANDA_DRIVE_") + d;
    setenv(var.c_str(), (top_ + "/" + d).c_str(), 1);
  }
  if (chdir((top_ + "/C").c_str()) != 0) throw std::runtime_error("cannot enter " + top_);
}

Drives::~Drives() {
  if (chdir(old_cwd_.c_str()) != 0) {
  }
  for (char d : {'A', 'C', 'D'}) unsetenv((std::string("MORVANDA_DRIVE_") + d).c_str());
  // With an error code, remove_all reports a failed deletion there instead of throwing a
  // filesystem error from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(top_, ec);
}

std::string Drives::path(char drive, const std::string& name) const {
  return top_ + "/" + drive + (name.empty() ? "" : "/" + name);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<int> typed(const std::string& text) {
  std::vector<int> k;
  for (unsigned char c : text) k.push_back(c);
  return k;
}

std::vector<std::string> screen_rows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) rows.push_back(screen().text(r, 0, kScreenCols));
  return rows;
}

RunResult run_script(const std::string& script, const std::vector<int>& keys, Options opt) {
  HeadlessScope hs;
  for (int k : keys) hs.dev().push_key(k);
  RunResult r;
  Interpreter in(script, opt);
  try {
    r.ending = in.run();
  } catch (const HeadlessExhausted&) {
    // No ending was reached, so r.ending keeps its default script_end; callers must test
    // out_of_keys before they trust ending.
    r.out_of_keys = true;
  }
  r.output = in.output();
  r.vars = in.vars();
  r.screen_rows = screen_rows();
  r.windows = in.open_windows();
  return r;
}

}  // namespace mv::install
