#include "transfer/range_run.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/dates.h"
#include "calendar/modes.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "db/isam/isam.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "platform/screen.h"
#include "transfer/messages.h"
#include "transfer/note_export.h"

namespace mv::transfer {

namespace {

// Null for a null database, which has_note turns into false, so callers need no check of their
// own.
ISAMIDX* date_index(ISAMDB* db) { return db ? isamgetindex(db, cal::kDateIndex) : nullptr; }

bool has_note(ISAMDB* db, ISAMIDX* idx, const cal::Date& d) {
  return idx != nullptr && cal::find_by_date(db, idx, "N", cal::date_text(d));
}

// Asks before an export of many files; true to go on.
bool many_files_confirmed(int files) {
  const std::string text = " This writes " + std::to_string(files) + " files. Continue? (Y/N) N";
  // Two columns for the border and one spare. For 32 files the text has 40 characters, so the
  // width is 43 and the window spans columns 19 to 61.
  const int width = static_cast<int>(text.size()) + 3;
  const int left = 40 - width / 2;
  auto w = kit::open_window(11, left, 13, left + width - 1, kit::kBorderDouble, 0x04, 0x70);
  w->print(0, 0, text);
  const int col = static_cast<int>(text.size()) - 1;
  char a = kit::ask_yes_no_echo(*w, 0, col, 'N');
  screen().set_cursor_visible(false);
  w->close();
  return a == 'Y';
}

// The files of a run of exports in the current directory, found as a DOS path's last part is
// (platform/dos_path.h: an exact match first, else the first match without regard to case in
// byte order, else the name as given), from one look at the directory for the whole run rather
// than one per file.
class RunDirectory {
 public:
  RunDirectory() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr) return;
    dir_ = buf;
    DIR* d = ::opendir(buf);
    if (d == nullptr) return;
    while (dirent* e = ::readdir(d)) names_.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names_.begin(), names_.end());
    known_ = true;
  }
  // The host path of name (no directory part), or empty when the directory is unknown; a new
  // name is remembered as made.
  std::string host_of(const std::string& name) {
    if (!known_ || name.find_first_of("\\/:") != std::string::npos) return {};
    std::string found = name;
    if (!std::binary_search(names_.begin(), names_.end(), name)) {
      auto same = std::find_if(names_.begin(), names_.end(), [&](const std::string& n) {
        return strcasecmp(n.c_str(), name.c_str()) == 0;
      });
      if (same != names_.end())
        found = *same;
      else
        names_.insert(std::upper_bound(names_.begin(), names_.end(), name), name);
    }
    return (dir_ == "/" ? "" : dir_) + "/" + found;
  }

 private:
  bool known_ = false;
  std::string dir_;
  std::vector<std::string> names_;  // sorted
};

// Range mode ends as Esc ends it: prompt closed, flags cleared, the help category of before
// the mode back.
void end_range_mode_flags() {
  if (cal::state().range_mode) cal::end_range_mode();
}

}  // namespace

std::string range_file_name(int year, int month, int day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%04d.EXP", month, day, year);
  return buf;
}

int count_days_with_notes(std::int32_t first, std::int32_t last) {
  ISAMDB* db = cal::database(cal::state());
  ISAMIDX* idx = date_index(db);
  int n = 0;
  // A missing index ends the loop at once and gives 0, as does a first day after the last.
  for (std::int32_t d = first; idx && d <= last; ++d)
    if (has_note(db, idx, cal::date_of(d))) ++n;
  return n;
}

RangeOutcome run_range_days(std::int32_t first, std::int32_t last, char action) {
  RangeOutcome out;
  cal::ProgramState& st = cal::state();
  const char destination = action == 'P' ? kToPrinter : kToFile;
  RunDirectory here;
  for (std::int32_t n = first; n <= last; ++n) {
    const cal::Date d = cal::date_of(n);
    st.highlighted = d;
    export_name() = range_file_name(d.year, d.month, d.day);
    // Looked up again for every day: writenote may have met a critical error in between.
    ISAMDB* db = cal::database(st);
    if (!has_note(db, date_index(db), d)) continue;
    ++out.days_with_notes;
    if (destination == kToFile) export_host() = here.host_of(export_name());
    WriteFailure why;
    const bool written = writenote(destination, &why);
    export_host().clear();
    if (written) {
      ++out.written;
    } else {
      if (out.failed == 0) out.first_failure = why;
      if (!why.unchanged) ++out.changed;
      ++out.failed;
    }
  }
  return out;
}

void rangerun() {
  cal::ProgramState& st = cal::state();
  const char action = st.range_action;
  st.range_run_due = false;
  if (action != 'E' && action != 'P') {
    end_range_mode_flags();
    return;
  }
  const std::int32_t first = st.range_start;
  const std::int32_t last = st.range_end;
  if (action == 'E') {
    cal::busy_notice();
    const int files = count_days_with_notes(first, last);
    cal::header_refresh();
    if (files > kRangeFilesWithoutAsking && !many_files_confirmed(files)) {
      end_range_mode_flags();
      show_message("Nothing was written. Press any key...");
      return;
    }
  }
  const RangeOutcome out = run_range_days(first, last, action);
  end_range_mode_flags();
  cal::full_redraw();
  if (out.failed > 0) show_message(range_failure_message(out, action));
}

std::string range_failure_message(const RangeOutcome& out, char action) {
  const std::string count = std::to_string(out.failed) + " of " +
                            std::to_string(out.days_with_notes) +
                            (out.days_with_notes == 1 ? " day" : " days") + " could not be ";
  if (action != 'E') return count + "printed. Press any key...";
  std::string second = write_failure_reason(out.first_failure.error);
  if (!second.empty()) second += ' ';
  const bool one = out.failed == 1;
  if (out.changed == 0) {
    second += one ? "Its file was not changed." : "Their files were not changed.";
  } else if (out.changed < out.failed) {
    second += std::to_string(out.changed) + " of their files are incomplete.";
  } else {
    second += one ? "Its file is incomplete." : "Their files are incomplete.";
  }
  return count + "written:\n" + second + "\nPress any key...";
}

}  // namespace mv::transfer
