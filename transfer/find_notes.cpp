/*
 * Asks for a phrase and shows the notes that contain it, one after another in date index order, in
 * a read-only editor window. The walk reads each record into one buffer, looks for the phrase
 * regardless of case, and hands a hit to a callback whose false result ends the search. A hit only
 * views that buffer, so it is good until the next read. F2 travels back through the editor's
 * shared abort_find flag, which has to be cleared before a walk.
 */
#include "transfer/find_notes.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "editor/edit_note.h"
#include "editor/edit_text.h"
#include "editor/editor_input.h"
#include "editor/text_buffer.h"
#include "editor/text_window.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/device.h"
#include "platform/screen.h"

namespace mv::transfer {

namespace {

constexpr std::size_t kNoteBufferSize = 12000;

// Changes ASCII letters only; other bytes, accented letters among them, must match exactly.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads n digits from position at: in "19940305", (4, 2) gives 3. A short text or a character that
// is no digit gives 0.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// Shows one note read-only with its matched line highlighted; false when F2 ended Find.
bool show_hit(const FindHit& hit) {
  using namespace mv::ed;
  TEXTWIN* w = twopen(2, 3, 21, 76);
  if (w == nullptr) return true;
  twcolor(w, kColorText, 3, 0, 0);
  twcolor(w, kColorTitle, 0, 15, 0);
  twcolor(w, kColorHighlight, 3, 14, 0);
  twcolor(w, kColorFrame, 1, 6, 0);
  twborder(w, kFrameDouble);
  twtitle(w, ednotetitle(digits(hit.date, 0, 4), digits(hit.date, 4, 2), digits(hit.date, 6, 2)));
  editor_input().show_mouse(false);
  twshow(w);
  editor_input().show_mouse(true);

  // The editor works on a copy of its own size, whatever the record holds.
  std::vector<std::uint8_t> area(kNoteCapacity, 0);
  std::memcpy(area.data(), hit.text.data(),
              std::min<std::size_t>(hit.text.size(), kNoteLines * kNoteWidth));
  EDITSTATE& s = editstate();
  // The editor's block marking serves as the highlight. This state is shared with ordinary
  // editing, so the block and view_only are reset once edittext returns.
  s.block_first = hit.line;
  s.block_last = hit.line;
  s.view_only = true;
  edittext(w, area.data(), kNoteCapacity);
  s.view_only = false;
  s.block_first = 0;
  s.block_last = 0;
  twclose(w);
  editor_input().show_mouse(true);
  return !s.abort_find;
}

}  // namespace

// Drops blanks at the end but keeps those in front, then upper-cases: " Ann  " becomes " ANN".
std::string findphrase(std::string_view typed) {
  std::size_t n = typed.size();
  while (n > 0 && (typed[n - 1] == ' ' || typed[n - 1] == '\t' || typed[n - 1] == '\n' ||
                   typed[n - 1] == '\r' || typed[n - 1] == '\v' || typed[n - 1] == '\f'))
    --n;
  std::string p(typed.substr(0, n));
  for (char& c : p) c = upper(c);
  return p;
}

// Returns the offset of the first match, or -1. The phrase must already be upper case, since only
// the text is converted: "Call Ann" with "ANN" gives 5. An empty phrase matches at 0 in a note
// that has text.
long findmatch(std::string_view text, std::string_view phrase) {
  const std::size_t end = std::min(text.find('\0'), text.size());
  const std::size_t len = phrase.size();
  if (len == 0) return end > 0 ? 0 : -1;
  if (len > end) return -1;
  const char first = phrase[0];
  for (std::size_t i = 0; i + len <= end; ++i) {
    if (upper(text[i]) != first) continue;
    std::size_t j = 1;
    while (j < len && upper(text[i + j]) == phrase[j]) ++j;
    if (j == len) return static_cast<long>(i);
  }
  return -1;
}

// Lines count from 1. A match starting in the last column belongs to the next line, where the rest
// of a longer phrase stands: offset 0 gives 1, kNoteWidth - 1 gives 2.
int findline(long at) {
  const int line = static_cast<int>(at / ed::kNoteWidth) + 1;
  return at % ed::kNoteWidth == ed::kNoteWidth - 1 ? line + 1 : line;
}

// Returns the number of notes searched, not of hits; the note at which show stopped the walk is
// included.
int findwalk(ISAMDB* db, std::string_view phrase, std::vector<char>& buffer,
             const std::function<bool(const FindHit&)>& show) {
  ISAMIDX* idx = db ? isamgetindex(db, cal::kDateIndex) : nullptr;
  if (idx == nullptr || isamfieldcount(db) != 5 || buffer.size() < 2) return 0;
  char* fields[6] = {};
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), 0x7FFF));
  int searched = 0;
  if (isamfirst(db, idx) != ISAM_OK || isammark(db, idx) != ISAM_OK) return 0;
  // The first entry is read as well: it is the configuration record, which is no note, unless
  // that record is missing.
  for (bool first = true;; first = false) {
    // Goes back to the mark before stepping on, so the walk does not depend on where show left the
    // index. The new entry is then marked for the next round.
    if (!first && (isamtomark(db, idx) != ISAM_OK || isamnext(db, idx) != ISAM_OK ||
                   isammark(db, idx) != ISAM_OK))
      break;
    if (isamread(db, idx, fields, buffer.data(), size) != ISAM_OK) break;
    if (fields[3] == nullptr || std::strcmp(fields[3], "N") != 0) continue;
    ++searched;
    const std::string_view text = fields[4] ? std::string_view(fields[4]) : std::string_view();
    const long at = findmatch(text, phrase);
    if (at < 0) continue;
    if (!show(FindHit{fields[0] ? std::string_view(fields[0]) : std::string_view(), text,
                      findline(at)}))
      break;
  }
  return searched;
}

void findnotes() {
  cal::ProgramState& st = cal::state();
  cal::redraw_weekday_header();
  ed::editor_input().show_mouse(false);
  auto w = kit::open_window(10, 19, 12, 60, kit::kBorderDouble, 0x30, 0x30);
  std::vector<char> buffer;
  try {
    buffer.assign(kNoteBufferSize, 0);
  } catch (const std::bad_alloc&) {
    w->print(0, 1, "Sorry, not enough memory to load text");
    kit::read_key();
    w->close();
    ed::editor_input().show_mouse(true);
    return;
  }
  w->set_title(" Enter phrase to find ", 0x34);
  screen().set_cursor_visible(true);
  w->set_cursor(0, 1);
  const int saved_help = kit::help_category();
  kit::set_help_category(kFindHelp);
  kit::FormSpec form;
  form.field_attr = 0x30;
  form.active_attr = 0x30;
  kit::FormField f;
  f.row = 0;
  f.col = 1;
  f.tmpl = std::string(kFindPhraseLength, '*');
  form.fields.push_back(f);
  const kit::FormResult r = kit::read_form(*w, form);
  kit::set_help_category(saved_help);
  if (!r.accepted) {
    screen().set_cursor_visible(false);
    w->close();
    ed::editor_input().show_mouse(true);
    return;
  }
  const std::string phrase = findphrase(form.fields[0].value());
  w->clear();
  w->print(0, 1, "SEARCHING...");
  device().present(screen());

  // Left set by an earlier F2, this would end the new search after its first hit.
  ed::editstate().abort_find = false;
  int shown = 0;
  findwalk(cal::database(st), phrase, buffer, [&shown](const FindHit& hit) {
    ++shown;
    return show_hit(hit);
  });
  if (shown == 0) {
    w->clear();
    w->print(0, 1, kNoMatchText);
    screen().set_cursor_visible(false);
    kit::read_key();
  }

  screen().set_cursor_visible(false);
  w->close();
  ed::editor_input().show_mouse(true);
  // Set back once more, in case the editor changed the category during the walk.
  kit::set_help_category(saved_help);
}

}  // namespace mv::transfer
