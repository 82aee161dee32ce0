// The command interpreter as Shell to DOS uses it: the user's own shell run as a child process
// on the terminal, and the free space of a drive.
#pragma once

#include <cstdint>
#include <string>

namespace mv {

// The shell to start: $SHELL when it is set and not empty, else "/bin/sh".
std::string user_shell();

// Runs program (an absolute path, or a name looked up along PATH) without arguments as a
// child process on the program's terminal and waits for it to end, however it ends (exit,
// signal). The terminal must be in its ordinary state (device().suspend()). While the child
// runs, Ctrl-C and Ctrl-\ reach only the child; afterwards the terminal's foreground is the
// program's again, also when the child left without giving it back. Returns false when the
// child could not be started.
bool run_child_shell(const std::string& program);

// The bytes free for an ordinary user on the file system holding host directory dir
// (statvfs); false when it cannot be asked.
bool free_disk_space(const std::string& dir, std::uint64_t* bytes);

}  // namespace mv
