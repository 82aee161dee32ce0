/*
 * Turns the highlighted day's note into text lines and sends them to a file or the printer.
 * exportnote either hands over to rangerun or asks for a name, stores it in export_name and calls
 * writenote. writenote takes its file from the shared export_name and export_host, so these must
 * be right before the call. The abort flag in the program state stops its line loop and decides
 * what it returns.
 */
#include "transfer/note_export.h"

#include <cctype>
#include <cerrno>
#include <memory>

#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/cp437_text.h"
#include "platform/file_charset.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "platform/text_output.h"
#include "transfer/line_input.h"
#include "transfer/messages.h"
#include "transfer/range_run.h"

namespace mv::transfer {

namespace {
constexpr std::size_t kLineWidth = 74;
}  // namespace

std::string& export_name() {
  static std::string name;
  return name;
}

std::string& export_host() {
  static std::string host;
  return host;
}

std::vector<std::string> note_text_lines(std::string_view note) {
  std::vector<std::string> lines;
  // Lines are cut by position, not at line feeds: byte 74 starts the second line, byte 148 the
  // third.
  for (std::size_t at = 0; at < note.size() && note[at] != '\0'; at += kLineWidth) {
    std::string_view slice = note.substr(at, kLineWidth);
    // A zero byte inside the slice ends the line there, so "ab\0cd" gives "ab"; without one, find
    // returns npos and the slice stays whole.
    slice = slice.substr(0, slice.find('\0'));
    // A line of blanks comes down to 0 here and is still stored, as an empty line, so the lines
    // after it keep their place.
    std::size_t end = slice.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(slice[end - 1]))) --end;
    lines.emplace_back(slice.substr(0, end));
  }
  return lines;
}

std::string write_failure_message(const std::string& name, int err, bool unchanged) {
  const std::string reason = write_failure_reason(err);
  if (unchanged) {
    return "Could not write " + name + (reason.empty() ? ".\n" : ":\n" + reason + " ") +
           "Nothing was changed.\nPress any key...";
  }
  if (reason.empty()) return name + " is incomplete.\nPress any key...";
  return name + " is incomplete:\n" + reason + "\nPress any key...";
}

bool writenote(char destination, WriteFailure* failure) {
  cal::ProgramState& st = cal::state();
  cal::busy_notice();
  st.abort_flag = false;
  const bool to_printer = destination == kToPrinter;
  bool complete = false;
  // A file that could not be written whole is said here, or handed to the caller.
  auto failed = [&](const std::string& name, int err, bool unchanged) {
    if (failure) {
      *failure = WriteFailure{err, unchanged};
    } else {
      show_message(write_failure_message(name, err, unchanged));
    }
  };

  ISAMDB* db = cal::database(st);
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;
  const std::string date = cal::date_text(st.highlighted);
  cal::CalendarRecord rec;
  // No database, no index, no entry for the date and an unreadable record all end in the same
  // notice. The tests run left to right, so find_by_date is not called with a null index.
  if (!idx || !cal::find_by_date(db, idx, "N", date) || cal::read_current(db, idx, rec) != 1) {
    show_no_note();
  } else {
    const std::string name = to_printer ? std::string("lpt1") : export_name();
    OpenOutcome how = OpenOutcome::not_opened;
    const std::string& host = export_host();
    std::unique_ptr<TextOutput> out = to_printer ? open_printer(name)
                                      : !host.empty()
                                          ? open_text_file(host, name, &how)
                                          : open_text_output(host_file_name(name), &how);
    // Printer text is left in code page 437 whatever the export character set is.
    const bool utf8 = !to_printer && export_charset() == FileCharset::utf8;
    if (!out) {
      // The printer's failures have been answered already; Abort ends quietly.
      if (to_printer || how == OpenOutcome::aborted)
        st.abort_flag = true;
      else
        failed(name, errno, true);
    } else if (!st.abort_flag) {
      bool ok = true;
      // A range run's file (its host path found by the run) is one write; else line by line.
      const bool whole = !to_printer && !host.empty();
      std::string all;
      for (const std::string& line : note_text_lines(rec.note)) {
        std::string text =
            to_printer ? "     " + line + "\n" : (utf8 ? cp437_to_utf8(line) : line) + "\n";
        if (whole) {
          all += text;
          continue;
        }
        ok = out->write(text);
        if (!ok) st.abort_flag = true;
        if (st.abort_flag) break;
      }
      // An empty note has nothing to write here, but its file has been opened and is still closed
      // below.
      if (whole && !all.empty() && !out->write(all)) st.abort_flag = true;
      if (to_printer && !st.abort_flag) {
        ok = out->write("\f");
        if (!ok) st.abort_flag = true;
      }
      // The close runs after an abort too, and its own failure counts as one. It has to come
      // before complete is worked out and before out is asked for its error and whether the file
      // is unchanged.
      if (!out->close()) st.abort_flag = true;
      complete = !st.abort_flag;
      if (!complete && !to_printer) failed(name, out->error(), out->unchanged());
    }
  }
  st.menu_active = false;
  cal::header_refresh();
  return complete;
}

void exportnote() {
  // After the range selection's answer the export command runs the range instead; while the
  // days are still being chosen it exports the highlighted day as in normal mode.
  if (cal::state().range_mode && cal::state().range_run_due) {
    rangerun();
    return;
  }
  {
    auto w = kit::open_window(10, 19, 13, 60, 1, 0x30, 0x30);
    screen().set_cursor_visible(true);
    w->move_to(0, 0);
    w->write("Please enter the target file name:\n");
    // The caller's help category is put back right after the input, ahead of the return on Esc, so
    // it is restored on both ways out.
    const int help = kit::help_category();
    kit::set_help_category(kHelpExport);
    std::string name;
    const bool entered = read_simple_line(*w, kExportNameMax, &name);
    kit::set_help_category(help);
    screen().set_cursor_visible(false);
    w->close();
    // Stored before the Esc test: read_simple_line empties the text on Esc, so a cancelled prompt
    // leaves the export name empty.
    export_name() = name;
    if (!entered) return;
  }
  // The prompt window is closed by now, so the notices of writenote do not open over it. The typed
  // name is used only while export_host is empty.
  writenote(kToFile);
}

}  // namespace mv::transfer
