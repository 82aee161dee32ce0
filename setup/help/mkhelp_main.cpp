// mkhelp: builds the help file from its readable source.
//
//   mkhelp SOURCE OUTPUT
//
// Reads SOURCE (help_source.h gives its format), and when it has no fault writes the help file
// to OUTPUT (through a temporary file beside it, so that a failed run leaves no half file).
// Every fault is reported as "SOURCE:LINE: message"; the exit status is then 1.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kit/help_file.h"
#include "setup/help/help_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkhelp SOURCE OUTPUT\n";
    return 2;
  }
  const std::string src = argv[1], out = argv[2];
  std::ifstream in(src, std::ios::binary);
  if (!in) {
    std::cerr << "mkhelp: cannot read " << src << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<mv::setup::HelpSourceError> errors;
  std::vector<mv::kit::HelpTopic> topics =
      mv::setup::compile_help_source(text.str(), mv::setup::HelpLimits{}, &errors);
  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << src << ":" << e.line << ": " << e.message << "\n";
    return 1;
  }
  const std::string image = mv::kit::help_file_image(topics);
  const std::string tmp = out + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(image.data(), static_cast<std::streamsize>(image.size()));
    o.close();
    if (!o) {
      std::cerr << "mkhelp: cannot write " << tmp << "\n";
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::cerr << "mkhelp: cannot write " << out << "\n";
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
