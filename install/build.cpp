/*
 * Builds INSTALL.EXE from a copy of KITWEAVE.EXE held in memory: it finds the marker string in the
 * image and replaces the buffer that starts there with the text of INSTALL.SCR. Loading,
 * searching, reading the script and checking the room all come before the write, so a failure in
 * any of them leaves an existing INSTALL.EXE untouched. Nothing is printed: messages are returned
 * as text, and a successful build returns just the "Building" line.
 */
#include "install/build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "install/interpreter.h"
#include "install/script_buffer.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace mv::install {

// Offset of the first match, or npos. The NUL must follow directly, so a longer string that merely
// begins with the marker does not count. length is separate from the image size because the image
// carries padding that is not part of the file.
std::size_t find_marker(const std::vector<unsigned char>& image, std::size_t length,
                        std::string_view marker) {
  const std::size_t m = marker.size() + 1;  // the terminating NUL too
  if (marker.empty() || length > image.size()) return std::string_view::npos;
  for (std::size_t off = 0; off + m <= length; ++off) {
    if (image[off] != static_cast<unsigned char>(marker[0])) continue;
    if (std::memcmp(image.data() + off, marker.data(), marker.size()) == 0 &&
        image[off + marker.size()] == 0)
      return off;
  }
  return std::string_view::npos;
}

namespace {

// Writes bytes to the file name in the current directory (replacing it) with mode; false on
// any failure, with a cut file removed.
bool write_file(const std::string& dos_name, const std::vector<unsigned char>& bytes, mode_t mode,
                bool* created) {
  *created = false;
  std::string host;
  if (!dos_to_host(dos_name, &host)) return false;
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, instead of writing to the
  // link's target.
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  *created = true;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  // The mode given to open is cut by the umask and ignored for an existing file, so it is set
  // again here. This call and close stand left of && so that they run even after a failed write.
  ok = ::fchmod(fd, mode) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(host.c_str());
  return ok;
}

}  // namespace

std::string build_installer(std::string_view marker) {
  std::string out;
  std::string host;
  std::unique_ptr<File> f;
  if (dos_to_host("KITWEAVE.EXE", &host)) f = file_system().open(host, OpenMode::read_only);
  if (!f) return "\nCould not open KITWEAVE.EXE";
  const std::int64_t size = f->size();
  if (size < 0) return "\nError reading KITWEAVE.EXE";
  const std::size_t length = static_cast<std::size_t>(size);
  // Always leaves 1 to 16 zero bytes behind the file: 100 bytes give 7 units or 112 bytes, and 32
  // give 3 units or 48.
  const std::size_t units = length / 16 + 1;
  std::vector<unsigned char> image;
  try {
    image.assign(units * 16, 0);
  } catch (const std::bad_alloc&) {
    return "\nNot enough memory to load KITWEAVE.EXE\nSize available is 0 times 16";
  }
  std::size_t got = 0;
  while (got < length) {
    long n = f->read_at(got, image.data() + got, length - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  f.reset();
  if (got < length) {
    return "\nError reading KITWEAVE.EXE\nFile size = " + std::to_string(length) +
           "\nItems read = " + std::to_string(got / 16) +
           "\nRead length = " + std::to_string(units);
  }
  out += "\nBuilding INSTALL.EXE";

  const std::size_t at = find_marker(image, length, marker);
  if (at == std::string_view::npos) {
    out += "\nCould not find the script buffer\nscript_address = " + std::to_string(length);
    bool created = false;
    // Dumps the loaded image, padding included; whether this works does not change the returned
    // text.
    write_file("debug", image, 0644, &created);
    return out;
  }
  std::string script, message;
  int err = 0;
  if (!read_script_file("INSTALL.SCR", &script, &message, &err)) {
    out += message;
    // Depends on the wording of read_script_file's message: the error number is added only when
    // the script could not be opened.
    if (message.rfind("\nCould not open", 0) == 0) out += "\nErrno = " + std::to_string(err);
    return out;
  }
  // The script and its NUL stay inside the buffer: the rest of its bytes keep their zeros.
  if (at + kScriptBuffer > image.size()) {
    out += "\nCould not find the script buffer\nscript_address = " + std::to_string(at);
    return out;
  }
  // Clears the marker as well, so no old bytes remain behind a short script.
  std::memset(image.data() + at, 0, kScriptBuffer);
  std::memcpy(image.data() + at, script.data(), script.size());
  bool created = false;
  if (!write_file("INSTALL.EXE", image, 0755, &created))
    out += created ? "\nError writing INSTALL.EXE" : "\nCould not create INSTALL.EXE";
  return out;
}

}  // namespace mv::install
