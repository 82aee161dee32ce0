// The files of a vdir during one pass: listed once, each read at most once, and told changed or
// not against the stamp the last pass left (sync_state.h): the same size, time and inode is
// the same file, as vdirsyncer's own filesystem storage takes it; else its bytes decide.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cli/sync_state.h"
#include "cli/sync_vdir.h"

namespace mv::cli {

struct SyncLog;

class PassFiles {
 public:
  // The files of vdir whose names end in ext. A CommandError (status 2) when the vdir holds
  // none while old names some, unless force_delete: a vdir emptied by mistake would delete
  // everything on the other side.
  PassFiles(const Vdir& vdir, const std::string& ext, const VdirState& old, bool force_delete,
            SyncLog* log);

  const std::map<std::string, FileStamp>& listed() const { return listed_; }
  bool has(const std::string& name) const { return listed_.count(name) > 0; }

  // The bytes of the listed file name and *stamp their stamp; null when it cannot be read (a
  // problem is logged, once).
  const std::string* bytes(const std::string& name, FileStamp* stamp);

  // Whether the listed file name is the one of stamp was; *now is its stamp. nullopt when it
  // cannot be read.
  std::optional<bool> unchanged(const std::string& name, const FileStamp& was, FileStamp* now);

 private:
  struct Read {
    bool ok = false;
    std::string bytes;
    FileStamp stamp;
  };
  const Vdir& vdir_;
  SyncLog* log_;
  std::map<std::string, FileStamp> listed_;
  std::map<std::string, Read> read_;
};

}  // namespace mv::cli
