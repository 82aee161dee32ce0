// Where an export goes: a file, written to a temporary name beside it and renamed over it at
// the end, so that the name never stands for half a file; or "-", the standard output.
#pragma once

#include <string>

namespace mv::cli {

// Writes bytes to path ("-": standard output). A CommandError (status 2, naming the file)
// when it cannot be written; the file of that name is then as it was.
void write_output(const std::string& path, const std::string& bytes);

// Reads the whole of path ("-": standard input), at most max bytes: a CommandError (status 2,
// naming the file) when it cannot be read or is longer (a regular file's size is looked at
// before anything is read).
std::string read_input(const std::string& path, std::size_t max);

// Writes all of bytes to the descriptor fd, a write cut short by a signal resumed. False when a
// write fails (errno tells why).
bool write_all(int fd, const std::string& bytes);

}  // namespace mv::cli
