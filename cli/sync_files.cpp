/*
 * Lists the vdir once, at construction, then answers from that listing and a cache of reads filled
 * on demand, so repeated questions about one file get the same bytes.
 */
#include "cli/sync_files.h"

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/sync_calendar.h"
#include "cli/transfers.h"

namespace mv::cli {

PassFiles::PassFiles(const Vdir& vdir, const std::string& ext, const VdirState& old,
                     bool force_delete, SyncLog* log)
    : vdir_(vdir), log_(log) {
  for (Vdir::Entry& e : vdir.list(ext)) listed_[e.name] = e.stamp;
  if (listed_.empty() && (!old.own.empty() || !old.foreign.empty()) && !force_delete)
    fail(kUsage, vdir.path() + ": holds no item, though " +
                     std::to_string(old.own.size() + old.foreign.size()) +
                     " were there after the last pass; nothing was changed (--force-delete "
                     "deletes them on the other side too)");
}

const std::string* PassFiles::bytes(const std::string& name, FileStamp* stamp) {
  auto it = read_.find(name);
  if (it == read_.end()) {
    Read r;
    std::string error;
    r.ok = vdir_.read(name, kMostInput, &r.bytes, &r.stamp, &error);
    if (!r.ok) log_->problems.push_back(error + "; passed over");
    // A failed read is cached too, which keeps its problem from being logged again.
    it = read_.emplace(name, std::move(r)).first;
  }
  if (!it->second.ok) return nullptr;
  *stamp = it->second.stamp;
  // Map nodes never move, so the pointer stays valid while this object lives.
  return &it->second.bytes;
}

std::optional<bool> PassFiles::unchanged(const std::string& name, const FileStamp& was,
                                         FileStamp* now) {
  // The name must be in the listing, or at() throws.
  if (listed_.at(name).same_stat(was)) {
    *now = was;
    return true;
  }
  if (bytes(name, now) == nullptr) return std::nullopt;
  // A file rewritten with the same bytes counts as unchanged, but *now then holds the stamp from
  // the read, not was.
  return now->hash == was.hash;
}

}  // namespace mv::cli
