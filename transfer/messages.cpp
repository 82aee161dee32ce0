/*
 * Shows the short notices of the transfer commands and turns host error numbers into sentences.
 * Both windows hold the caller until a key is read, so a command goes on only after the notice was
 * up. write_failure_reason only returns text, around which its caller builds the message.
 */
#include "transfer/messages.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kit/key_reader.h"
#include "kit/window.h"

namespace mv::transfer {

void show_no_note() {
  auto w = kit::open_window(11, 26, 15, 51, 0, 0x4E, 0x4F);
  w->move_to(0, 0);
  w->write(" Sorry, there is no\n note for this date.\n Press any key...");
  kit::read_key();
}

void show_message(const std::string& text) {
  std::vector<std::string> lines;
  // The loop ends only after storing the piece behind the last line feed, so an empty text still
  // gives one row.
  for (std::size_t at = 0;;) {
    const std::size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  // Four columns more than the longest line: 28 characters give width 32, left 24 and right 55.
  // The cap of 80 gives columns 0 to 79.
  const int width = std::min<int>(static_cast<int>(longest) + 4, 80);
  const int left = std::max(0, 40 - width / 2);
  const int rows = static_cast<int>(lines.size());
  auto w = kit::open_window(10, left, 11 + rows, std::min(79, left + width - 1), 1, 0x30, 0x30);
  for (int r = 0; r < rows; ++r) w->print(r, 1, lines[static_cast<std::size_t>(r)]);
  kit::read_key();
}

std::string write_failure_reason(int err) {
  switch (err) {
    case 0:
      return {};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "The disk is full.";
    case EACCES:
    case EPERM:
      return "There is no permission to write there.";
    case EROFS:
      return "The disk is write-protected.";
    case ENOENT:
    case ENOTDIR:
      return "There is no such directory.";
    case EISDIR:
      return "That is a directory or a device, not a file.";
    case ENAMETOOLONG:
      return "The name is too long.";
    case ENODEV:
      return "No device but the printer takes an export.";
    case EIO:
      return "The disk could not be written.";
    default:
      return "The file could not be written.";
  }
}

}  // namespace mv::transfer
