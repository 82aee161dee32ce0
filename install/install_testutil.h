// Helpers of the installer's tests: a temporary directory with drives A:, C: and D: mounted on
// subdirectories of it (the current directory is C:'s root), and a headless run of a script.
#pragma once

#include <string>
#include <vector>

#include "install/interpreter.h"
#include "platform/headless.h"

namespace mv::install {

class Drives {
 public:
  Drives();   // makes <tmp>/A, <tmp>/C, <tmp>/D, mounts them and enters C
  ~Drives();  // back to the old directory, mounts and files gone
  // The host path of name on drive ('A', 'C', 'D').
  std::string path(char drive, const std::string& name = "") const;
  const std::string& top() const { return top_; }

 private:
  std::string old_cwd_;
  std::string top_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Keys for a headless device: characters as they are typed, and BIOS codes.
std::vector<int> typed(const std::string& text);

struct RunResult {
  Ending ending = Ending::script_end;
  bool out_of_keys = false;  // the script waited for a key after the last one
  std::string output;
  Variables vars;
  std::vector<std::string> screen_rows;  // the screen as the run left it
  int windows = 0;                       // windows still open at the end
};

// Runs script headless with keys; the screen is read before the interpreter is destroyed.
RunResult run_script(const std::string& script, const std::vector<int>& keys = {},
                     Options opt = {});

// The 25 rows of the screen as text.
std::vector<std::string> screen_rows();

}  // namespace mv::install
