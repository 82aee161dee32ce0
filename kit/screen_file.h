// The whole text screen in a file and back, as Shell to DOS keeps it while the command
// interpreter runs ("calscrn.cal"):
//
//   OFFSET SIZE DESCRIPTION
//        0 4000 for each of the 80x25 cells in reading order: the character byte (code page
//             437), then the attribute byte; no header
//
// and a region of it, as Print calendar keeps the calendar's rows in its scratch file:
//
//   OFFSET SIZE DESCRIPTION
//        0    1 start row
//        1    1 start column
//        2    1 end row (inclusive)
//        3    1 end column (inclusive)
//        4    * for each row from the start row to the end row, and in it each column from
//             the start column to the end column: the character byte, then the attribute byte
//
// All go through the platform's file layer (platform/file.h); paths are host paths.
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

// Writes the region of rows top..bottom and columns left..right to path (created or
// truncated). A failed write is a disk error for the critical-error handler (Retry writes
// again). False when the file cannot be created or the answer was Abort; a partly written
// file is removed.
bool save_screen_region(const std::string& path, int top, int left, int bottom, int right);

}  // namespace mv::kit
