/*
 * Gives the calendar pass its file reading, its access to notes and holidays and its entry point.
 * Parsed files are cached by name. Changes go straight into the pass's data; between begin_undo
 * and end_undo enough is recorded to take them back. The run calls three steps in a fixed order
 * and returns the plan.
 */
#include "cli/calendar_items.h"
#include "cli/command_error.h"
#include "cli/ical_reader.h"
#include "cli/sync_calendar_pass.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_own_uids.h"

namespace mv::cli {

// ---- Files ----------------------------------------------------------------------------------

const std::vector<IcsItem>* CalendarPass::items(const std::string& name) {
  // A file that cannot be read is cached too, as an empty optional, so its problem is logged once
  // and later calls get null.
  auto it = parsed_.find(name);
  if (it == parsed_.end()) {
    std::optional<std::vector<IcsItem>> items;
    FileStamp stamp;
    if (const std::string* bytes = files_.bytes(name, &stamp)) {
      try {
        items = read_ics(*bytes, vdir_.file_path(name), options_.today);
        ++log_->files_read;
      } catch (const CommandError& e) {
        log_->problems.push_back(std::string(e.what()) + "; passed over");
      }
    }
    it = parsed_.emplace(name, std::move(items)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// ---- The database's notes and holidays, with an undo for one file's changes -----------------

Lines CalendarPass::note_of(const std::string& date) const {
  auto it = data_.notes.find(date);
  return it == data_.notes.end() ? Lines{} : note_lines(it->second);
}

void CalendarPass::set_note(const std::string& date, const Lines& lines) {
  // Only the first change of a date is recorded, so the undo leads back to the text before
  // begin_undo; nullopt marks a day that had no note, which the undo erases again.
  if (undo_on_ && !undo_.count(date)) {
    auto it = data_.notes.find(date);
    undo_[date] = it == data_.notes.end() ? std::nullopt : std::optional(it->second);
  }
  if (lines.empty())
    data_.notes.erase(date);
  else
    data_.notes[date] = note_text(lines);
}

void CalendarPass::begin_undo() {
  undo_on_ = true;
  undo_.clear();
  // Holidays are copied whole, unlike notes, which are kept per changed date.
  undo_holidays_ = data_.holidays;
}

void CalendarPass::end_undo(bool keep) {
  if (!keep) {
    for (auto& [date, text] : undo_) {
      if (text)
        data_.notes[date] = *text;
      else
        data_.notes.erase(date);
    }
    data_.holidays = undo_holidays_;
  }
  undo_on_ = false;
  undo_.clear();
}

bool CalendarPass::holiday_stands(const ForeignPiece& p) const {
  if (p.kind == ForeignPiece::Kind::fixed) {
    const FixedHoliday* h = data_.holidays.find_fixed(p.month, p.a);
    // Both lines must agree, so another holiday on that day does not count; the piece must hold
    // two lines.
    return h && trimmed(h->first) == p.lines[0] && trimmed(h->second) == p.lines[1];
  }
  const VariableHoliday* h = data_.holidays.find_variable(p.month, p.b, p.a);
  return h && trimmed(h->first) == p.lines[0] && trimmed(h->second) == p.lines[1];
}

void CalendarPass::remove_holiday(const ForeignPiece& p) {
  if (p.kind == ForeignPiece::Kind::fixed)
    data_.holidays.remove_fixed(p.month, p.a);
  else
    data_.holidays.remove_variable(p.month, p.a, p.b);
}

VdirPlan CalendarPass::run() {
  plan_.state.path = vdir_.path();
  foreign_files();
  moved_own_files();
  own_items();
  // plan_ is moved out, so one object serves one run.
  return std::move(plan_);
}

VdirPlan plan_calendar(CalendarData& data, const VdirState& old, const Vdir& vdir,
                       const PlanOptions& options, SyncLog* log) {
  return CalendarPass(data, old, vdir, options, log).run();
}

}  // namespace mv::cli
