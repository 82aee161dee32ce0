// The whole text screen in a file and back, as Shell to DOS keeps it while the command
// interpreter runs ("calscrn.cal"):
//
//   OFFSET SIZE DESCRIPTION
//        0 4000 for each of the 80x25 cells in reading order: the character byte (code page
//             437), then the attribute byte; no header
//
// Both go through the platform's file layer (platform/file.h); paths are host paths.
#pragma once

#include <string>

namespace mv::kit {

inline constexpr int kScreenFileSize = 4000;

// Writes the screen to path (created or truncated). False when the file cannot be written;
// a partly written file is removed.
bool save_screen_file(const std::string& path);

// Puts the cells of path back on the screen. False, with the screen unchanged, when the file
// cannot be read or is not 4000 bytes long.
bool restore_screen_file(const std::string& path);

}  // namespace mv::kit
