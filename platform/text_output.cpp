#include "platform/text_output.h"

#include <cctype>
#include <cerrno>

#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/printer.h"

namespace mv {
namespace {

// A file written through the file layer from offset 0 on; with cut, the close cuts it behind
// what was written.
class FileTextOutput : public TextOutput {
 public:
  FileTextOutput(std::unique_ptr<File> f, CriticalError err, bool cut = false)
      : file_(std::move(f)), err_(std::move(err)), cut_(cut) {}

  bool write(std::string_view text) override {
    if (!file_ || failed_) return false;
    const std::string bytes = dos_text_mode(text);
    if (bytes.empty()) return true;
    const bool ok = retry_critical(err_, [&] {
      return file_->write_at(offset_, bytes.data(), bytes.size()) ==
             static_cast<long>(bytes.size());
    });
    if (!ok) {
      failed_ = true;
      return false;
    }
    offset_ += bytes.size();
    return true;
  }

  bool close() override {
    if (file_ && cut_ && !failed_) {
      const std::int64_t size = file_->size();
      if (size < 0 || (static_cast<std::uint64_t>(size) > offset_ &&
                       !retry_critical(err_, [&] { return file_->truncate(offset_) == 0; })))
        failed_ = true;
    }
    file_.reset();
    return !failed_;
  }

 private:
  std::unique_ptr<File> file_;
  CriticalError err_;
  bool cut_ = false;
  std::uint64_t offset_ = 0;
  bool failed_ = false;
};

char drive_of(const std::string& dospath) {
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

std::unique_ptr<TextOutput> open_text_file(const std::string& host, const std::string& dospath,
                                           OpenOutcome* outcome) {
  OpenOutcome dummy;
  OpenOutcome& how = outcome ? *outcome : dummy;
  std::unique_ptr<File> f = file_system().open(host, OpenMode::read_write);
  if (!f && errno == ENOENT) f = file_system().open(host, OpenMode::create);
  if (!f) {
    how = OpenOutcome::not_opened;
    return nullptr;
  }
  CriticalError err;
  err.disk = true;
  err.drive = drive_of(dospath) - 'A';
  err.path = dospath;
  how = OpenOutcome::opened;
  return std::make_unique<FileTextOutput>(std::move(f), std::move(err), true);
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
  std::unique_ptr<File> f = file_system().open(host, OpenMode::create);
  if (!f) {
    how = OpenOutcome::not_opened;
    return nullptr;
  }
  CriticalError err;
  err.disk = true;
  err.drive = drive_of(dospath) - 'A';
  err.path = dospath;
  how = OpenOutcome::opened;
  return std::make_unique<FileTextOutput>(std::move(f), std::move(err));
}

}  // namespace mv
