/*
 * Keeps the install script as text in one fixed static array and loads a script file for it.
 * read_script_file fills only the caller's string, and set_buffer_text then copies such a text
 * into the array. buffer_text measures the text afresh at each call, so buffer_built follows the
 * current contents.
 */
#include "install/script_buffer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "install/script_marker.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace mv::install {

namespace {
// Initialised data, not constant: the builder patches these bytes in its copy of the file.
char script_buffer[kScriptBuffer] = MORVANDA_SCRIPT_MARKER;
}  // namespace

std::string_view buffer_text() {
  return std::string_view(script_buffer, ::strnlen(script_buffer, kScriptBuffer));
}

bool buffer_built() { return buffer_text().size() >= kBuiltMin; }

// The zeroes go in first so that a shorter text is not followed by the tail of the old one; text
// must therefore not be a view of the buffer itself.
void set_buffer_text(std::string_view text) {
  std::size_t n = std::min(text.size(), kScriptMax);
  std::memset(script_buffer, 0, kScriptBuffer);
  std::memcpy(script_buffer, text.data(), n);
}

bool read_script_file(const std::string& dos_name, std::string* text, std::string* message,
                      int* err) {
  std::string host;
  std::unique_ptr<File> f;
  // Preset for a name that dos_to_host refuses, since no open then sets errno.
  errno = ENOENT;
  if (dos_to_host(dos_name, &host)) f = file_system().open(host, OpenMode::read_only);
  if (!f) {
    if (err != nullptr) *err = errno;
    *message = "\nCould not open " + dos_name;
    return false;
  }
  std::string out;
  std::vector<char> buf(4096);
  std::uint64_t off = 0;
  bool ended = false;
  while (!ended) {
    long got = f->read_at(off, buf.data(), buf.size());
    if (got < 0) {
      if (err != nullptr) *err = errno;
      *message = "\nError reading " + dos_name;
      return false;
    }
    if (got == 0) break;
    off += static_cast<std::uint64_t>(got);
    for (long i = 0; i < got && !ended; ++i) {
      char c = buf[static_cast<std::size_t>(i)];
      if (c == '\0' || c == '\x1a') {  // the end of a text file
        ended = true;
        break;
      }
      if (c == '\r') continue;
      out += c;
      // Carriage returns do not count, and *text is still untouched here.
      if (out.size() > kScriptMax) {
        *message = "\n" + dos_name + " is longer than 4999 characters";
        return false;
      }
    }
  }
  *text = std::move(out);
  return true;
}

}  // namespace mv::install
