#include "kit/screen_file.h"

#include <vector>

#include "platform/file.h"
#include "platform/screen.h"

namespace mv::kit {

bool save_screen_file(const std::string& path) {
  std::vector<Cell> cells = screen().save();
  std::vector<unsigned char> bytes;
  bytes.reserve(kScreenFileSize);
  for (const Cell& c : cells) {
    bytes.push_back(c.ch);
    bytes.push_back(c.attr);
  }
  std::unique_ptr<File> f = file_system().open(path, OpenMode::create);
  if (!f) return false;
  bool ok = f->write_at(0, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  f.reset();
  if (!ok) file_system().remove(path);
  return ok;
}

bool restore_screen_file(const std::string& path) {
  std::unique_ptr<File> f = file_system().open(path, OpenMode::read_only);
  if (!f || f->size() != kScreenFileSize) return false;
  std::vector<unsigned char> bytes(kScreenFileSize);
  if (f->read_at(0, bytes.data(), bytes.size()) != kScreenFileSize) return false;
  std::vector<Cell> cells(kScreenFileSize / 2);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  screen().restore(cells);
  return true;
}

}  // namespace mv::kit
