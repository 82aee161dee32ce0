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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const std::string top = mv::fuzz::scratch_dir();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(top, ec)) fs::remove_all(e.path(), ec);
  for (char d : {'A', 'C', 'D'}) {
    fs::create_directory(top + "/" + d, ec);
    setenv((std::string("MORVANDA_DRIVE_") + d).c_str(), (top + "/" + d).c_str(), 1);
  }
  for (const char* f :
       {"F.TXT", "INSTALL.EXE", "RINGOT.COM", "MORVANDA.EXE", "MORVANDA.HLP", "MORVANDA.DOC"})
    write(top + "/A/" + f, std::string(300, 'f'));
  write(top + "/D/AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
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
