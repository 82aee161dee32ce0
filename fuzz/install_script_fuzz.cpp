// The install script: the input is a script (at most the script buffer), and after a part mark
// the keys typed, one byte each (mapped onto the keys a user of the installer presses). The
// drives A:, C: and D: are scratch folders of this process, A: holding the package's files.
// Properties: every script ends (the statement limit stops an endless one) and nothing is
// written outside the three drives.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/fuzz_target.h"
#include "install/interpreter.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace {

const int kKeys[] = {mv::key::Enter,
                     mv::key::Esc,
                     mv::key::Up,
                     mv::key::Down,
                     mv::key::End,
                     'y',
                     'n',
                     'a',
                     'r',
                     '1',
                     '2',
                     'c',
                     mv::key::Tab,
                     mv::key::Backspace,
                     mv::key::Left,
                     mv::key::Right};

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The drives as every input finds them: A: the package's files, C: empty, D: an AUTOEXEC.BAT.
// Only what the last input changed is put back (files are compared by size, a script cannot
// write a file of another size without it showing), so an input costs few system calls.
void lay_out_drives(const std::string& top) {
  namespace fs = std::filesystem;
  static const std::map<std::string, std::string> kFiles = [] {
    std::map<std::string, std::string> f;
    for (const char* n :
         {"F.TXT", "INSTALL.EXE", "RINGOT.COM", "MORVANDA.EXE", "MORVANDA.HLP", "MORVANDA.DOC"})
      f[std::string("A/") + n] = std::string(300, 'f');
    f["D/AUTOEXEC.BAT"] = "PATH C:\\DOS\r\n";
    return f;
  }();
  std::error_code ec;
  for (char d : {'A', 'C', 'D'}) {
    const std::string drive = top + "/" + d;
    fs::create_directory(drive, ec);
    setenv((std::string("MORVANDA_DRIVE_") + d).c_str(), drive.c_str(), 1);
    for (const auto& e : fs::directory_iterator(drive, ec)) {
      const std::string rel = std::string(1, d) + "/" + e.path().filename().string();
      auto it = kFiles.find(rel);
      if (it == kFiles.end() || !e.is_regular_file() || e.file_size() != it->second.size())
        fs::remove_all(e.path(), ec);
    }
  }
  for (const auto& [rel, bytes] : kFiles)
    if (!fs::exists(top + "/" + rel, ec)) write(top + "/" + rel, bytes);
  // Anything a script made beside the drives goes too (the property below has seen it).
  for (const auto& e : fs::directory_iterator(top, ec)) {
    const std::string n = e.path().filename().string();
    if (n != "A" && n != "C" && n != "D") fs::remove_all(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string top = mv::fuzz::scratch_dir();
  std::error_code ec;
  lay_out_drives(top);
  if (chdir((top + "/C").c_str()) != 0) return 0;

  const std::vector<std::string_view> parts = mv::fuzz::split_parts(data, size, 2);
  std::string_view script = parts[0];
  if (script.size() > mv::install::kScriptMax) script = script.substr(0, mv::install::kScriptMax);
  {
    mv::HeadlessScope hs;
    if (parts.size() > 1)
      for (unsigned char c : parts[1].substr(0, 200))
        hs.dev().push_key(kKeys[c % std::size(kKeys)]);
    mv::install::Options opt;
    opt.max_statements = 3000;
    mv::install::Interpreter in(script, opt);
    try {
      in.run();
    } catch (const mv::HeadlessExhausted&) {
      // The script waits for a key after the last one typed.
    }
  }
  if (chdir(top.c_str()) != 0) return 0;
  int entries = 0;
  std::string seen;
  for (const auto& e : fs::directory_iterator(top, ec)) {
    ++entries;
    seen += e.path().filename().string() + " ";
  }
  FUZZ_CHECK(entries == 3, "beside the drives: " + seen);
  return 0;
}
