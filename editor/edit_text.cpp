// The editor loop, its key table, the mouse, the key help, Erase and the error box.
#include "editor/edit_text.h"

#include <algorithm>
#include <cstring>

#include "calendar/config_area.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "editor/editor_input.h"
#include "editor/paragraph.h"
#include "kit/key_reader.h"
#include "platform/clock.h"
#include "platform/keys.h"

namespace mv::ed {
namespace {

TEXTWIN* error_box = nullptr;

struct Drag {
  bool active = false;
  int row = 0;  // the pointer's screen row last handled
};
Drag drag;

// Waits for a key while running the idle routine; returns it in the editor's form.
int wait_key() {
  EditorInput& in = editor_input();
  while (!in.key_waiting(0)) {
    in.idle();
    if (in.key_waiting(ms_to_next_second())) break;
  }
  return kbread();
}

void leave(EDITSTATE&) {
  editor_input().show_mouse(false);
  cal::header_refresh();
}

// ---- the key table ------------------------------------------------------------------------

using Handler = bool (*)(EDITSTATE& s);  // true: leave the editor

struct KeyEntry {
  int code;
  bool in_view_only;  // works while view_only is set (Find)
  bool sets_modified;
  Handler fn;
};

bool k_alarm(EDITSTATE& s) { return edalarm(s, edpos(s)); }
bool k_bottom(EDITSTATE& s) {
  s.row = s.R - 1;
  return false;
}
bool k_top(EDITSTATE& s) {
  s.row = 0;
  return false;
}
bool k_delword(EDITSTATE& s) {
  eddelword(s);
  edautoformat(s, s.col, s.row);
  return false;
}
bool k_toggle(EDITSTATE& s) {
  edtoggleformat(s);
  return false;
}
// Left, and for Backspace the Del at the new position.
void left(EDITSTATE& s) {
  if (edpos(s) == 0) return;
  edleft(s);
  if (s.col == s.W - 1) edlineend(s);
}
bool k_left(EDITSTATE& s) {
  left(s);
  return false;
}
bool k_backspace(EDITSTATE& s) {
  if (edpos(s) == 0) return false;
  left(s);
  s.modified = true;
  eddelchar(s);
  return false;
}
bool k_enter(EDITSTATE& s) {
  if (s.insert) s.modified = true;
  edsplitline(s, s.insert);
  return false;
}
bool k_tab(EDITSTATE& s) {
  const int h = 4 - s.col % 4;
  if (s.col + h < s.W) {
    if (s.insert) {
      s.pending_blanks = h;
    } else {
      s.col += h;
    }
    return false;
  }
  return k_enter(s);
}
bool k_backtab(EDITSTATE& s) {
  if (s.col >= 4) {
    s.col -= (s.col - 1) % 4 + 1;
  } else {
    edup(s);
    s.col = ((s.W - 1) / 4) * 4;
  }
  return false;
}
bool k_esc(EDITSTATE&) { return true; }
bool k_delline(EDITSTATE& s) {
  eddelline(s);
  return false;
}
bool k_help(EDITSTATE&) {
  edhelp();
  return false;
}
bool k_abort(EDITSTATE& s) {
  s.abort_find = true;
  return true;
}
bool k_erase(EDITSTATE& s) {
  ederase(s);
  return false;
}
bool k_format(EDITSTATE& s) {
  edformatkey(s);
  return false;
}
bool k_begin(EDITSTATE& s) {
  edmarkbegin(s);
  return false;
}
bool k_end_block(EDITSTATE& s) {
  edmarkend(s);
  return false;
}
bool k_move(EDITSTATE& s) {
  edblockput(s, true);
  return false;
}
bool k_copy(EDITSTATE& s) {
  edblockput(s, false);
  return false;
}
bool k_delblock(EDITSTATE& s) {
  eddelblock(s);
  return false;
}
bool k_unmark(EDITSTATE& s) {
  s.block_first = 0;
  s.block_last = 0;
  editor_input().show_mouse(false);
  edpaintall(s);
  editor_input().show_mouse(true);
  return false;
}
bool k_home(EDITSTATE& s) {
  s.col = 0;
  return false;
}
bool k_up(EDITSTATE& s) {
  edup(s);
  return false;
}
bool k_pgup(EDITSTATE& s) {
  s.row = 0;
  for (int i = 0; i < s.R; ++i) edup(s);
  return false;
}
bool k_right(EDITSTATE& s) {
  edright(s);
  return false;
}
bool k_lineend(EDITSTATE& s) {
  edlineend(s);
  return false;
}
bool k_down(EDITSTATE& s) {
  eddown(s);
  return false;
}
bool k_pgdn(EDITSTATE& s) {
  for (int i = 0; i < s.R; ++i) {
    s.row = s.R - 1;
    if (!eddown(s)) break;
  }
  s.row = 0;
  return false;
}
bool k_ins(EDITSTATE& s) {
  s.insert = !s.insert;
  cursorshape(s.insert ? kCursorBlock : kCursorUnderline);
  return false;
}
bool k_del(EDITSTATE& s) {
  eddelchar(s);
  return false;
}
bool k_wordleft(EDITSTATE& s) {
  edwordleft(s);
  return false;
}
bool k_wordright(EDITSTATE& s) {
  edwordright(s);
  return false;
}
bool k_textend(EDITSTATE& s) {
  edtextend(s);
  edpaintall(s);
  return false;
}
bool k_textstart(EDITSTATE& s) {
  s.row = 0;
  s.col = 0;
  s.view_top = 0;
  edpaintall(s);
  return false;
}

//  code  view   modified  handler
const KeyEntry kKeys[] = {
    {1, true, false, k_alarm},         // ^A
    {2, true, false, k_bottom},        // ^B
    {4, false, true, k_delword},       // ^D
    {6, true, false, k_toggle},        // ^F
    {8, false, false, k_backspace},    // Backspace (sets modified when it acts)
    {9, false, false, k_tab},          // Tab (insert mode: blanks typed; at line end: Enter)
    {13, false, false, k_enter},       // Enter (modified in insert mode)
    {20, true, false, k_top},          // ^T
    {27, true, false, k_esc},          // Esc
    {143, false, false, k_backtab},    // Shift-Tab
    {160, false, true, k_delline},     // Alt-D
    {187, true, false, k_help},        // F1
    {188, true, false, k_abort},       // F2
    {189, false, true, k_erase},       // F3
    {190, false, true, k_format},      // F4
    {191, false, false, k_begin},      // F5
    {192, false, false, k_end_block},  // F6
    {193, false, true, k_move},        // F7
    {194, false, true, k_copy},        // F8
    {195, false, true, k_delblock},    // F9
    {196, false, false, k_unmark},     // F10
    {199, true, false, k_home},        // Home
    {200, true, false, k_up},          // Up
    {201, true, false, k_pgup},        // PgUp
    {203, false, false, k_left},       // Left
    {205, false, false, k_right},      // Right
    {207, true, false, k_lineend},     // End
    {208, true, false, k_down},        // Down
    {209, true, false, k_pgdn},        // PgDn
    {210, false, false, k_ins},        // Ins
    {211, false, true, k_del},         // Del
    {243, false, false, k_wordleft},   // ^Left
    {244, false, false, k_wordright},  // ^Right
    {245, true, false, k_textend},     // ^End
    {247, true, false, k_textstart},   // ^Home
};

std::uint8_t header_attr() {
  return cal::state().config.attribute(ColorField::calendar_header);
}

}  // namespace

bool edkey(EDITSTATE& s, int code) {
  const bool high = code >= kEditorHighChar + 0x80 && code <= kEditorHighChar + 0xFF;
  if ((code >= 32 && code <= 126) || high) {
    if (!s.view_only) edtype(s, high ? code - kEditorHighChar : code);
    return false;
  }
  for (const KeyEntry& e : kKeys) {
    if (e.code != code) continue;
    if (s.view_only && !e.in_view_only) return false;
    if (e.sets_modified) s.modified = true;
    return e.fn(s);
  }
  return false;  // every other code is ignored
}

bool edmouse(EDITSTATE& s, const MouseState& m) {
  if (!m.present) return false;
  if (m.right_down || m.right_releases > 0) {
    EditorInput& in = editor_input();
    for (int i = 0; i < 500; ++i) {  // until all buttons are released (bounded)
      const MouseState now = in.mouse();
      if (!now.right_down && !now.left_down) break;
      in.key_waiting(20);
    }
    drag.active = false;
    in.show_mouse(false);
    return true;
  }
  if (s.view_only) return false;
  if (!m.left_down && !drag.active && m.left_releases == 0) return false;
  ederrclose();
  if (!drag.active) {
    // A press (or a click whose press went unseen): the cursor goes to the pointer's row and
    // the block becomes that one line. The text area begins on the window's second row;
    // rows outside it put the cursor on the nearest text row.
    const int top = s.window ? s.window->top + 1 : 4;
    s.row = std::clamp(m.row - top, 0, s.R - 1);
    if (s.window) cursorset(s.window->left + s.col + 1, s.window->top + s.row + 1);
    const int line = edline(s) + 1;
    edsetfirst(s, line);
    edpaintall(s);
    edsetlast(s, line);
    edpaintall(s);
    drag.active = m.left_down;
    drag.row = m.row;
    return false;
  }
  // Dragging: one line up or down per row the pointer moved; the release row ends it.
  if (m.row != drag.row) {
    editor_input().show_mouse(false);
    while (drag.row > m.row) {
      edup(s);
      edsetlast(s, edline(s) + 1);
      edpaintall(s);
      --drag.row;
    }
    while (drag.row < m.row) {
      eddown(s);
      edsetlast(s, edline(s) + 1);
      edpaintall(s);
      ++drag.row;
    }
    editor_input().show_mouse(true);
  }
  if (!m.left_down) drag.active = false;
  return false;
}

void edittext(TEXTWIN* w, std::uint8_t* area, int capacity) {
  EDITSTATE& s = editstate();
  EditorInput& in = editor_input();
  // The help window shows the editor's category while the editor runs (edhelp leads to it).
  const int saved_help = kit::help_category();
  kit::set_help_category(kHelpEditor);
  cal::editor_header();
  edshowautoformat(cal::state().config.automatic_paragraph_format() ? 'Y' : 'N');
  s.auto_format = cal::state().config.automatic_paragraph_format() ? 'Y' : 'N';
  s.error = [](const char* msg) { ederror(msg); };
  s.scroll_lock = nullptr;
  s.bell = nullptr;
  const int first = s.block_first;
  edinit(s, w, area, capacity);
  in.show_mouse(false);
  edpaintall(s);
  if (first > 0) {
    for (int i = 0; i < first + 8; ++i) eddown(s);
    for (int i = 0; i < 9; ++i) edup(s);
  }
  screen().set_cursor_visible(true);
  in.show_mouse(true);
  in.clear_mouse_counts();
  drag = Drag{};
  s.modified = false;
  edfixend(s);

  for (;;) {
    cursorset(w->left + s.col + 1, w->top + s.row + 1);
    int code = 0;
    if (s.pending_blanks > 0) {
      --s.pending_blanks;
      code = ' ';
    } else {
      bool right = false;
      for (;;) {
        if (in.key_waiting(0)) break;
        in.idle();
        const MouseState m = in.mouse();
        in.clear_mouse_counts();
        if (edmouse(s, m)) {
          right = true;
          break;
        }
        cursorset(w->left + s.col + 1, w->top + s.row + 1);
        if (in.key_waiting(drag.active ? 30 : ms_to_next_second())) break;
      }
      code = right ? 27 : kbread();
    }
    ederrclose();
    if (edkey(s, code)) {
      leave(s);
      break;
    }
  }
  s.insert = false;
  s.pending_blanks = 0;
  cursorshape(kCursorUnderline);
  kit::set_help_category(saved_help);
}

// ---- key help, Erase, the error box, the header texts ---------------------------------------

void edhelp() {
  TEXTWIN* w = twopen(5, 7, 14, 68);
  if (!w) return;
  twcolor(w, kColorAll, 3, 0, 0);
  twcolor(w, kColorFrame, 4, 14, 0);
  twcolor(w, kColorTitle, 4, 14, 0);
  twtitle(w, "[ Press any key to return to the editor ]");
  twshow(w);
  static const char* const kLines[] = {
      "\n ^B    = Go to bottom of screen          F1  = Help\n",
      " ^T    = Go to top of screen             F2  = Abort Find\n",
      " ^Home = Go to beginning of file         F3  = Erase Buffer\n",
      " Home  = Go to beginning of line         F4  = Format Paragraph\n",
      " ^End  = Go to end of file               F5  = Begin Block\n",
      " End   = Go to end of line               F6  = End Block\n",
      " ALT-D = Delete line                     F7  = Move Block\n",
      " ^D    = Delete word                     F8  = Copy Block\n",
      " ^A    = Set Alarm using this line       F9  = Delete Block\n",
      " ^F    = Toggle Auto Format              F10 = Unmark",
  };
  for (const char* line : kLines) twprintf(w, "%s", line);
  // F1 once more shows the help window over the key list (the key reader's help key).
  while (wait_key() == editor_code(key::F1) && kit::run_hot_key(key::F1)) {
  }
  twclose(w);
}

void ederase(EDITSTATE& s) {
  TEXTWIN* w = twopen(28, 11, 4, 24);
  s.modified = true;
  if (!w) return;
  twcolor(w, kColorAll, 4, 14, 0);
  twshow(w);
  twprintf(w, " Erase text window\n Are you sure? (y/n)");
  int k = 0;
  do {
    k = kbread();
  } while (k != 'y' && k != 'Y' && k != 'n' && k != 'N');
  if (k == 'y' || k == 'Y') {
    s.view_top = 0;
    s.eot = 0;
    s.row = 0;
    s.col = 0;
    edblank(s, 0, s.end);
    s.block_first = 0;
    s.block_last = 0;
    edpaintall(s);
  }
  twclose(w);
}

void ederror(const char* msg) {
  ederrclose();
  const int len = static_cast<int>(std::strlen(msg));
  TEXTWIN* w = twopen(50, 22, 3, std::max(len + 2, 10));
  if (!w) return;
  twcolor(w, kColorAll, 4, 14, 0);
  twtitle(w, " ERROR! ");
  twshow(w);
  twprintf(w, "%s", msg);
  error_box = w;
  EDITSTATE& s = editstate();
  edbell(s);
}

void ederrclose() {
  if (!error_box) return;
  if (twtop() == error_box) twclose(error_box);
  error_box = nullptr;
}

bool ederroropen() { return error_box != nullptr; }

void edshowautoformat(char flag) {
  // Row 1, column 20 of the calendar window, which starts at screen column 1.
  screen().print(1, 21,
                 flag == 'Y' ? "Automatic Paragraph Format is ON"
                             : "Automatic Paragraph Format is OFF",
                 header_attr());
}

void edtoggleformat(EDITSTATE& s) {
  ConfigArea& c = cal::state().config;
  if (!c.automatic_paragraph_format()) {
    screen().print(1, 21, "Automatic Paragraph Format is ON ", header_attr());
    c.set_automatic_paragraph_format(true);
    s.auto_format = 'Y';
  } else {
    screen().print(1, 21, "Automatic Paragraph Format is OFF", header_attr());
    c.set_automatic_paragraph_format(false);
    s.auto_format = 'N';
  }
}

}  // namespace mv::ed
