/*
 * Builds a blank area, writes the given lines into it and hands it to edinit, so that editing
 * functions can run without a window. The state's callbacks record into the Buffer through its own
 * address, so a Buffer must not be copied or moved.
 */
#include "editor/editor_testutil.h"

#include <algorithm>
#include <cstring>

namespace mv::ed::test {

Buffer::Buffer(const std::vector<std::string>& lines, char auto_format, int line_count)
    : bytes(static_cast<std::size_t>(line_count) * kNoteWidth, ' ') {
  for (std::size_t k = 0; k < lines.size(); ++k) set_line(static_cast<int>(k), lines[k]);
  s = EDITSTATE{};
  s.auto_format = auto_format;
  s.error = [this](const char* msg) { errors.emplace_back(msg); };
  s.scroll_lock = [this]() { return scroll_lock; };
  s.bell = [this]() { ++bells; };
  edinit(s, nullptr, bytes.data(), static_cast<int>(bytes.size()));
}

void Buffer::set_line(int k, const std::string& text) {
  const std::size_t at = static_cast<std::size_t>(k) * kNoteWidth;
  std::size_t n = std::max<std::size_t>(text.size(), kNoteWidth);
  n = std::min(n, bytes.size() - at);
  std::memset(bytes.data() + at, ' ', n);
  std::memcpy(bytes.data() + at, text.data(), std::min(text.size(), n));
  // Skipped while the constructor fills the lines, before edinit has attached the area.
  if (s.area) edfixend(s);
}

std::string Buffer::line(int k) const {
  std::string t(reinterpret_cast<const char*>(bytes.data()) + k * kNoteWidth, kNoteWidth);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::vector<std::string> Buffer::lines(int n) const {
  std::vector<std::string> v;
  for (int k = 0; k < n; ++k) v.push_back(line(k));
  return v;
}

void Buffer::go(int k, int c) {
  const int top = s.view_top / s.W;
  if (k < top || k >= top + s.R) {
    // Line k becomes the top row unless that would pass the last full page; there the row grows
    // instead.
    s.view_top = std::min(k, s.L - s.R) * s.W;
  }
  s.row = k - s.view_top / s.W;
  s.col = c;
}

void Buffer::type(const std::string& text) {
  for (unsigned char ch : text) edtype(s, ch);
}


}  // namespace mv::ed::test
