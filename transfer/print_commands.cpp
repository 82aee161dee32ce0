/*
 * Prints the calendar screen as plain text by way of a scratch file, and hands note printing to
 * writenote. printcal saves a region of the screen, reads the file back whole and sends its cells
 * one by one through print_character to the printer. The shared abort_flag is cleared at the start
 * and set when the printer fails, which stops the output. Once the region is saved, every way out
 * removes the scratch file.
 */
#include "transfer/print_commands.h"

#include <memory>
#include <string>

#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/screen_file.h"
#include "platform/file.h"
#include "platform/printer.h"
#include "transfer/messages.h"
#include "transfer/note_export.h"

namespace mv::transfer {

namespace {

// Columns 0 to 78 of the saved region.
constexpr int kCellsPerLine = 79;
constexpr std::size_t kCellBound = 3124;

std::uint8_t ascii_box(std::uint8_t c) {
  switch (c) {
    case 0xDA:
    case 0xBF:
    case 0xC0:
    case 0xD9:
      return '*';
    case 0xC4:
    case 0xC2:
    case 0xC1:
      return '-';
    case 0xC5:
      return '+';
    case 0xB3:
    case 0xC3:
    case 0xB4:
      return '|';
    default:
      return c;
  }
}

}  // namespace

// i counts cells from the region's start, so the two ranges touch only its first line: cells 0-19
// become capitals, 21-78 blanks.
std::uint8_t print_character(std::uint8_t c, int i, bool graphics) {
  if (!graphics) c = ascii_box(c);
  // Character 13 is the note mark on screen; a printer would take it as a carriage return.
  if (c == 13) c = ' ';
  if (i >= 21 && i <= 78) c = ' ';
  if (i >= 0 && i <= 19 && c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  return c;
}

void printnote() { writenote(kToPrinter); }

void printcal() {
  cal::ProgramState& st = cal::state();
  st.abort_flag = false;
  cal::busy_notice();
  FileSystem& fs = file_system();
  if (!kit::save_screen_region(kPrintScratchFile, 1, 0, 24, 78)) {
    // A directory that takes no file says so; an Abort answered to a write error was the
    // user's own choice.
    if (!st.abort_flag)
      show_message(std::string("Could not create ") + kPrintScratchFile + ". Press any key...");
    cal::header_refresh();
    return;
  }
  std::unique_ptr<File> scratch = fs.open(kPrintScratchFile, OpenMode::read_only);
  std::string cells;
  if (scratch) {
    const std::int64_t size = scratch->size();
    // The cells start at byte 4, so a file of four bytes or less has none and counts as
    // unreadable.
    cells.resize(size > 4 ? static_cast<std::size_t>(size) : 0);
    if (cells.empty() ||
        scratch->read_at(0, cells.data(), cells.size()) != static_cast<long>(cells.size()))
      scratch.reset();
  }
  if (!scratch) {
    fs.remove(kPrintScratchFile);
    cal::header_refresh();
    return;
  }
  std::unique_ptr<TextOutput> prn = open_printer("PRN");
  if (!prn) {
    // The printer could not be reached and the user answered Abort.
    st.abort_flag = true;
  } else {
    const bool graphics = st.config.printer_handles_graphics();
    auto put = [&](std::string_view s) {
      if (!prn->write(s)) st.abort_flag = true;
      return !st.abort_flag;
    };
    bool going = put("  ");
    int on_line = 0;
    // Each cell is its character byte, then its attribute byte (not printed).
    for (std::size_t at = 4, i = 0; going && at < cells.size() && i < kCellBound; at += 2, ++i) {
      const auto c = static_cast<std::uint8_t>(cells[at]);
      // Breaking before the next cell, not after the 79th, leaves no empty line at the end.
      if (on_line == kCellsPerLine) {
        on_line = 0;
        if (!put("\n  ")) break;
      }
      const char out = static_cast<char>(print_character(c, static_cast<int>(i), graphics));
      ++on_line;
      going = put(std::string_view(&out, 1));
    }
    if (going) {
      put("\n\n\n\n\n\n\n");
      cal::header_refresh();
    }
    if (!prn->close()) st.abort_flag = true;
  }
  scratch.reset();
  fs.remove(kPrintScratchFile);
  if (st.abort_flag) cal::header_refresh();
}

}  // namespace mv::transfer
