/*
 * Turns screen cells into byte pairs in memory first, then writes them as one block, so that a
 * single length comparison decides between keeping and removing the file. Restoring checks the
 * whole file before it touches the screen. Only the region writer puts bounds in front and sends a
 * failed write through the critical-error handler.
 */
#include "kit/screen_file.h"

#include <vector>

#include "platform/critical_error.h"
#include "platform/dos_path.h"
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
  // Cell i takes bytes 2i and 2i + 1, so cell 81 comes from bytes 162 and 163.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = Cell{bytes[2 * i], bytes[2 * i + 1]};
  screen().restore(cells);
  return true;
}

bool save_screen_region(const std::string& path, int top, int left, int bottom, int right) {
  // Checked before the casts below, which would otherwise wrap a negative bound into a large byte.
  if (top < 0 || left < 0 || bottom >= kScreenRows || right >= kScreenCols || top > bottom ||
      left > right)
    return false;
  std::vector<unsigned char> bytes = {
      static_cast<unsigned char>(top), static_cast<unsigned char>(left),
      static_cast<unsigned char>(bottom), static_cast<unsigned char>(right)};
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      const Cell cell = screen().at(r, c);
      bytes.push_back(cell.ch);
      bytes.push_back(cell.attr);
    }
  }
  std::unique_ptr<File> f = file_system().open(path, OpenMode::create);
  if (!f) return false;
  CriticalError err;
  err.disk = true;
  err.drive = dos_current_drive() - 'A';
  err.path = path;
  // Each try starts at offset 0 again with the same bytes, so a retry overwrites what a short
  // write left.
  const bool ok = retry_critical(err, [&] {
    return f->write_at(0, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  });
  f.reset();
  if (!ok) file_system().remove(path);
  return ok;
}

}  // namespace mv::kit
