// A vdir: a directory with one file per item (.ics or .vcf), as vdirsyncer and khal keep it.
// Every access goes through the directory's own descriptor with plain file names (no '/',
// not "." or ".."), so that no name read from the vdir or made from an item reaches a file
// outside it; links are not followed.
//
// A file is written whole to a temporary ".morvanda-XXXXXX" (a name no client takes for an
// item) beside it, synced and renamed over the name: the name never stands for half a file.
// Temporaries left by a pass that was killed are removed by the next one.
#pragma once

#include <string>
#include <vector>

#include "cli/sync_state.h"

namespace mv::cli {

// True when name can be a file of the vdir as given: not empty, no '/', no NUL, not "." or
// "..", and not one of our temporaries.
bool plain_file_name(const std::string& name);

class Vdir {
 public:
  // Opens the directory path. A CommandError (status 2, naming it) when it is no directory.
  explicit Vdir(const std::string& path);
  ~Vdir();
  Vdir(const Vdir&) = delete;
  Vdir& operator=(const Vdir&) = delete;

  // The absolute path the directory was opened by (symbolic links resolved).
  const std::string& path() const { return path_; }

  struct Entry {
    std::string name;
    FileStamp stamp;  // hash 0: not read yet
  };
  // The regular files whose names end in ext (".ics"), by name. Other files, directories and
  // links are passed over.
  std::vector<Entry> list(const std::string& ext) const;

  // Reads the file name (at most max bytes) into *bytes and its stamp (hash included). False
  // with *error (one line naming the file) when it cannot be read, is gone, or is longer.
  bool read(const std::string& name, std::size_t max, std::string* bytes, FileStamp* stamp,
            std::string* error) const;

  // Writes bytes as the file name; its stamp after the write. A CommandError (status 2, naming
  // the file) when it cannot be written; the file then is as it was.
  FileStamp write(const std::string& name, const std::string& bytes);

  // Removes the file name (gone already is done). A CommandError when it cannot be removed.
  void remove(const std::string& name);

  // Hands the directory's changes (names written, renamed, removed) to the device.
  void sync();

  // Removes the temporaries a killed pass left.
  void remove_temporaries();

  std::string file_path(const std::string& name) const { return path_ + "/" + name; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace mv::cli
