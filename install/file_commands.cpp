// copy and chdir: the statements that install the package's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "install/interpreter.h"
#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace mv::install {

namespace {

constexpr std::size_t kCopyBlock = 4096;

bool same_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The drive number (0 = A:) a DOS path is on.
int drive_of(const std::string& dos) {
  if (dos.size() >= 2 && dos[1] == ':') {
    char d = dos[0];
    if (d >= 'a' && d <= 'z') return d - 'a';
    if (d >= 'A' && d <= 'Z') return d - 'A';
  }
  return dos_current_drive() - 'A';
}

// Asks the critical-error prompt about a failed transfer until op succeeds or the answer is
// Abort. reading tells the error's kind.
bool transfer(const std::string& dos, bool reading, const std::function<bool()>& op) {
  CriticalError err;
  err.disk = true;
  err.drive = drive_of(dos);
  err.path = dos;
  if (!reading) return retry_critical(err, op);
  for (;;) {
    errno = 0;
    if (op()) return true;
    err.code = critical_code_for_errno(errno, false, false);
    if (report_critical_error(err) == CriticalAnswer::abort) return false;
  }
}

}  // namespace

void Interpreter::st_copy() {
  pos_ += 4;
  skip_spaces();
  std::string name;
  while (cur() != '\n' && cur() != '"' && cur() != '\0') {
    if (name.size() < 81) name += cur();
    ++pos_;
  }
  const std::string src = vars_.indir + "\\" + name;
  const std::string dst = vars_.outdir + "\\" + name;
  if (same_nocase(src, dst)) fail(-1, "\nSource and destination cannot be the same");

  std::string host_dir;
  struct stat st {};
  if (!dos_to_host(vars_.outdir.empty() ? std::string(".") : vars_.outdir, &host_dir) ||
      (::stat(host_dir.c_str(), &st) != 0 && ::mkdir(host_dir.c_str(), 0777) != 0)) {
    fail(-1, "\nThere was an error creating " + vars_.outdir +
                 "\nRun INSTALL again and try a different name");
  }

  std::string host_src, host_dst;
  std::unique_ptr<File> in;
  if (dos_to_host(src, &host_src)) in = file_system().open(host_src, OpenMode::read_only);
  if (!in) fail(-1, "\nCould not open " + src);
  struct stat sst {};
  if (::stat(host_src.c_str(), &sst) != 0) fail(-1, "\nCould not open " + src);
  if (!dos_to_host(dst, &host_dst)) fail(-1, "\nCould not open " + dst);
  // The same file under two spellings (a drive mounted twice, a link): recreating the
  // destination would destroy the source.
  struct stat dst_st {};
  if (::stat(host_dst.c_str(), &dst_st) == 0 && dst_st.st_dev == sst.st_dev &&
      dst_st.st_ino == sst.st_ino) {
    fail(-1, "\nSource and destination cannot be the same");
  }
  if (file_system().exists(host_dst)) file_system().remove(host_dst);
  std::unique_ptr<File> out = file_system().open(host_dst, OpenMode::create);
  if (!out) fail(-1, "\nCould not open " + dst);

  // Every read and write is checked: a failure is a critical error; after Abort the
  // installation ends naming the file (the part copied so far stays).
  std::vector<unsigned char> buf(kCopyBlock);
  std::uint64_t off = 0;
  for (;;) {
    long got = 0;
    if (!transfer(src, true, [&] {
          got = in->read_at(off, buf.data(), buf.size());
          return got >= 0;
        })) {
      close_windows(-1);
      out_ += "\nError reading " + src;
      stop(Ending::abort);
    }
    if (got == 0) break;
    if (!transfer(dst, false, [&] {
          return out->write_at(off, buf.data(), static_cast<std::size_t>(got)) == got;
        })) {
      close_windows(-1);
      out_ += "\nError writing " + dst;
      stop(Ending::abort);
    }
    off += static_cast<std::uint64_t>(got);
  }
  if (!transfer(dst, false, [&] { return out->sync() == 0; })) {
    close_windows(-1);
    out_ += "\nError writing " + dst;
    stop(Ending::abort);
  }
  in.reset();
  out.reset();

  // The destination carries the source's modification time and its permission bits (an
  // installed program stays executable).
  struct timespec times[2] = {sst.st_atim, sst.st_mtim};
  if (::utimensat(AT_FDCWD, host_dst.c_str(), times, 0) != 0 ||
      ::chmod(host_dst.c_str(), sst.st_mode & 07777) != 0) {
    fail(-1, "\nCould not open " + dst);
  }
  next_line();
}

void Interpreter::st_chdir() {
  pos_ += 5;
  skip_blanks();
  if (!starts_with_nocase(pos_, "%outdir")) fail(-1, "\nUndefined variable in chdir");
  // The process's own current directory: a program cannot change the directory of the shell
  // that started it, so the user's shell stays where it was.
  std::string host;
  if (dos_to_host(vars_.outdir, &host)) {
    if (::chdir(host.c_str()) != 0) {
      // As DOS does, a directory that cannot be entered leaves the current one.
    }
  }
  next_line();
}

}  // namespace mv::install
