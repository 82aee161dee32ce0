// What the installer program does when it starts. Its first argument matters only while the
// script buffer is not built; its first character, in either case, selects:
//   none or T   run INSTALL.SCR (read into the buffer)
//   B           build INSTALL.EXE, then end
//   other       run the buffer as it is (the marker)
// A built buffer always runs its embedded script, whatever the argument. Built or not, the one
// argument --version tells the version, and -h or --help the usage.
#pragma once

#include <string>

namespace mv::install {

enum class Mode { run_file, run_buffer, build, run_embedded, version, help };

Mode choose_mode(int argc, const char* const* argv, bool built);

// The whole program: returns the exit status. The run modes open the terminal only once the
// script is in the buffer; everything printed (the build's messages, a script's error) goes to
// standard output on the plain terminal.
int installer_main(int argc, const char* const* argv);

}  // namespace mv::install
