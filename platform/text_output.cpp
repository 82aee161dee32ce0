#include "platform/text_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/printer.h"

namespace mv {
namespace {

// A file written through the file layer from offset 0 on. With a temp name it writes that new
// file and gives it the target's name at the close; without one it writes the target itself.
class FileTextOutput : public TextOutput {
 public:
  FileTextOutput(std::unique_ptr<File> f, CriticalError err, std::string temp, std::string target,
                 std::optional<mode_t> target_mode)
      : file_(std::move(f)),
        err_(std::move(err)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        target_mode_(target_mode),
        beside_(!temp_.empty()) {}
  ~FileTextOutput() override { discard(); }

  bool write(std::string_view text) override {
    if (!file_ || failed_) return false;
    const std::string bytes = dos_text_mode(text);
    if (bytes.empty()) return true;
    const bool ok = retry_critical(err_, [&] {
      if (file_->write_at(offset_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size()))
        return true;
      error_ = errno;
      return false;
    });
    if (!ok) {
      failed_ = true;
      return false;
    }
    offset_ += bytes.size();
    return true;
  }

  bool close() override {
    if (closed_) return !failed_;
    closed_ = true;
    file_.reset();
    if (failed_) {
      discard();
      return false;
    }
    if (temp_.empty()) return true;
    if (target_mode_) ::chmod(temp_.c_str(), *target_mode_);
    const bool ok = retry_critical(err_, [&] {
      // Over a file there: the two change places in one step and the old one goes, since
      // renaming over a file makes some file systems (ext4) put the new one to the disk first.
      if (target_mode_ && file_system().exchange(temp_, target_) == 0) {
        file_system().remove(temp_);
        return true;
      }
      if (file_system().rename(temp_, target_) == 0) return true;
      error_ = errno;
      return false;
    });
    if (!ok) {
      failed_ = true;
      discard();
      return false;
    }
    temp_.clear();
    replaced_ = true;
    return true;
  }

  int error() const override { return error_; }
  // Written in place, the target was cut when it was opened.
  bool unchanged() const override { return beside_ && !replaced_; }

 private:
  // Removes the new file beside the target, which then stays as it was.
  void discard() {
    if (temp_.empty()) return;
    file_.reset();
    const int saved = errno;
    file_system().remove(temp_);
    errno = saved;
    temp_.clear();
  }

  std::unique_ptr<File> file_;
  CriticalError err_;
  std::string temp_;    // the new file beside the target; empty: the target is written in place
  std::string target_;  // the host path the new file takes at the close
  std::optional<mode_t> target_mode_;  // the permission bits of the file it replaces
  std::uint64_t offset_ = 0;
  int error_ = 0;
  bool failed_ = false;
  bool closed_ = false;
  bool beside_;  // the text goes to a new file beside the target
  bool replaced_ = false;
};

// Makes a new file beside target for the text that replaces it: "<target>.~<pid>", or with
// ".<n>" after it while that name is taken. Null, with errno set, when the directory takes none.
std::unique_ptr<File> new_file_beside(const std::string& target, std::string* temp) {
  const std::string base = target + ".~" + std::to_string(::getpid());
  for (int n = 0; n < 100; ++n) {
    *temp = n == 0 ? base : base + "." + std::to_string(n);
    std::unique_ptr<File> f = file_system().open(*temp, OpenMode::create_new);
    if (f || errno != EEXIST) return f;
  }
  return nullptr;
}

char drive_of(const std::string& dospath) {
  // "c:\x" gives 'C'; a path without a drive letter belongs to the current drive.
  if (dospath.size() >= 2 && dospath[1] == ':')
    return static_cast<char>(std::toupper(static_cast<unsigned char>(dospath[0])));
  return dos_current_drive();
}

}  // namespace

std::string dos_text_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::unique_ptr<TextOutput> open_text_output(const std::string& dospath, OpenOutcome* outcome) {
  OpenOutcome dummy;
  OpenOutcome& how = outcome ? *outcome : dummy;
  switch (dos_device(dospath)) {
    case DosDevice::prn: {
      std::unique_ptr<TextOutput> p = open_printer(dospath);
      how = p ? OpenOutcome::opened : OpenOutcome::aborted;
      return p;
    }
    case DosDevice::nul:
    case DosDevice::con:
      // Only the printer takes an export among the devices.
      errno = ENODEV;
      how = OpenOutcome::not_opened;
      return nullptr;
    case DosDevice::none:
      break;
  }
  std::string host;
  if (dospath.empty() || !dos_to_host(dospath, &host)) {
    errno = ENOENT;
    how = OpenOutcome::not_opened;
    return nullptr;
  }
  return open_text_file(host, dospath, &how);
}

std::unique_ptr<TextOutput> open_text_file(const std::string& host, const std::string& dospath,
                                           OpenOutcome* outcome) {
  OpenOutcome dummy;
  OpenOutcome& how = outcome ? *outcome : dummy;
  // The file the text replaces: the one a symbolic link names (a link to nowhere is written
  // through, as an opening for writing does).
  std::string target = host;
  bool in_place = false;
  std::optional<mode_t> target_mode;
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(host.c_str(), nullptr)) {
      target = real;
      std::free(real);
    } else {
      in_place = true;
    }
  }
  if (!in_place && ::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      in_place = true;  // a directory or a device: refused by the opening below
    } else if (::access(target.c_str(), W_OK) != 0) {
      how = OpenOutcome::not_opened;
      return nullptr;
    } else {
      target_mode = st.st_mode & 07777;
    }
  }
  std::string temp;
  std::unique_ptr<File> f;
  if (!in_place) {
    f = new_file_beside(target, &temp);
    if (!f) {
      temp.clear();
      // A directory that takes no new file may still hold a file that may be written.
      if (errno != EACCES && errno != EPERM) {
        how = OpenOutcome::not_opened;
        return nullptr;
      }
    }
  }
  if (!f) f = file_system().open(host, OpenMode::create);
  if (!f) {
    how = OpenOutcome::not_opened;
    return nullptr;
  }
  CriticalError err;
  err.disk = true;
  err.drive = drive_of(dospath) - 'A';
  err.path = dospath;
  how = OpenOutcome::opened;
  return std::make_unique<FileTextOutput>(std::move(f), std::move(err), std::move(temp),
                                          std::move(target), target_mode);
}

}  // namespace mv
