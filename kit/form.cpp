/*
 * Turns template strings into cells and edits a form's fields on them. The cells give the display
 * positions, while a field's input string holds one character per input cell, so drawing, values
 * and editing walk the cells and count the input ones. read_form parses each template once, fits
 * the inputs to them, then loops: it enters a field if one is pending, places the cursor, reads a
 * key and acts on it. Moving to another field only marks it as pending; the next pass does the
 * entering.
 */
#include "kit/form.h"

#include <cctype>

#include "kit/key_reader.h"
#include "platform/device.h"
#include "platform/keyboard.h"
#include "platform/keys.h"

namespace mv::kit {

namespace {

inline constexpr int kCtrlY = 0x1519;

std::string input_cells(const std::vector<TemplateCell>& cells) {
  std::string s;
  for (const TemplateCell& c : cells)
    if (c.is_input()) s.push_back(' ');
  return s;
}

// Positions (in display order) of the input cells.
std::vector<int> input_positions(const std::vector<TemplateCell>& cells) {
  std::vector<int> pos;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i)
    if (cells[i].is_input()) pos.push_back(i);
  return pos;
}

// The input of f fitted to its template: one character per input cell, a blank where the
// given character is missing or not admitted.
void normalise(FormField& f, const std::vector<TemplateCell>& cells) {
  std::string fitted = input_cells(cells);
  std::size_t k = 0;
  for (const TemplateCell& c : cells) {
    if (!c.is_input()) continue;
    if (k < f.input.size()) {
      char ch = f.input[k];
      if (f.upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (ch != ' ' && c.admits(ch)) fitted[k] = ch;
    }
    // k moves on even past a refused character, so the others keep their cells: 1x25 in ##'/'##
    // becomes "1 25".
    ++k;
  }
  f.input = fitted;
}

// i counts screen cells and k input characters: in ##'/'## cell 2 is the slash and cell 3 shows
// input[2].
void draw_field(Window& w, const FormField& f, const std::vector<TemplateCell>& cells,
                std::uint8_t attr) {
  std::size_t k = 0;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    char ch = cells[i].is_input() ? (k < f.input.size() ? f.input[k] : ' ') : cells[i].ch;
    if (cells[i].is_input()) ++k;
    w.put_char(f.row, f.col + i, static_cast<std::uint8_t>(ch), attr);
  }
}

// True when every input cell of the template admits the same characters.
bool homogeneous(const std::vector<TemplateCell>& cells) {
  // Literals are passed over, so ##'/'## counts as homogeneous and its input shifts across the
  // slash. Lists compare as text: <ab> and <ba> differ.
  const TemplateCell* first = nullptr;
  for (const TemplateCell& c : cells) {
    if (!c.is_input()) continue;
    if (!first) {
      first = &c;
    } else if (c.kind != first->kind || c.allowed != first->allowed) {
      return false;
    }
  }
  return true;
}

bool is_exit_key(const FormSpec& desc, int key) {
  for (int k : desc.exit_keys)
    if (k == key) return true;
  return false;
}

}  // namespace

bool TemplateCell::admits(char c) const {
  unsigned char u = static_cast<unsigned char>(c);
  switch (kind) {
    case digit: return u >= '0' && u <= '9';
    case any: return u >= 0x20 && u != 0x7F && u != 0xFF;
    case phone: return (u >= '0' && u <= '9') || c == ' ' || c == '(' || c == ')' || c == '-';
    case list: return c != 0 && allowed.find(c) != std::string::npos;
    case literal: return false;
  }
  return false;
}

std::vector<TemplateCell> parse_template(std::string_view t) {
  std::vector<TemplateCell> cells;
  bool keep = false;
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    TemplateCell cell;
    if (t.substr(i, 3) == "!C!") {
      keep = true;
      i += 3;
      continue;
    }
    if (c == '#' || c == '*' || c == 'T') {
      cell.kind = c == '#' ? TemplateCell::digit
                : c == '*' ? TemplateCell::any
                           : TemplateCell::phone;
      cells.push_back(cell);
      ++i;
    } else if (c == '<') {
      // For <01> at i = 0, end is 3, the list is "01" and i goes on at 4; <> gives an input cell
      // that admits nothing.
      std::size_t end = t.find('>', i + 1);
      if (end == std::string_view::npos) break;
      cell.kind = TemplateCell::list;
      cell.allowed = std::string(t.substr(i + 1, end - i - 1));
      cells.push_back(cell);
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      // The closing quote must match the opening one, so either kind can stand inside the other.
      // The text between is taken as it is: this is how #, *, T or < is shown.
      std::size_t end = t.find(c, i + 1);
      if (end == std::string_view::npos) break;
      for (std::size_t j = i + 1; j < end; ++j) {
        TemplateCell lit;
        lit.kind = TemplateCell::literal;
        lit.ch = t[j];
        lit.kept = keep;
        cells.push_back(lit);
      }
      i = end + 1;
    } else {
      cell.kind = TemplateCell::literal;
      cell.ch = c;
      cell.kept = keep;
      cells.push_back(cell);
      ++i;
    }
  }
  return cells;
}

// A missing input character counts as a blank, so this also works on a field that read_form has
// not fitted yet.
std::string FormField::value() const {
  std::vector<TemplateCell> cells = parse_template(tmpl);
  std::string v;
  std::size_t k = 0;
  for (const TemplateCell& c : cells) {
    if (c.is_input()) {
      v.push_back(k < input.size() ? input[k] : ' ');
      ++k;
    } else if (c.kept) {
      v.push_back(c.ch);
    }
  }
  return v;
}

void draw_form(Window& w, const FormSpec& desc) {
  for (const FormField& f : desc.fields) draw_field(w, f, parse_template(f.tmpl), desc.field_attr);
}

// Routines may change a field's input but not its template or the number of fields: cells and
// nfields are taken once, before the loop. A form without fields returns at once, not accepted and
// with key 0.
FormResult read_form(Window& w, FormSpec& desc, int start) {
  FormResult result;
  const int nfields = static_cast<int>(desc.fields.size());
  if (nfields == 0) return result;
  std::vector<std::vector<TemplateCell>> cells;
  for (FormField& f : desc.fields) {
    cells.push_back(parse_template(f.tmpl));
    normalise(f, cells.back());
  }
  draw_form(w, desc);

  const int saved_help = help_category();
  const bool was_visible = screen().cursor_visible();
  screen().set_cursor_visible(true);

  int fi = (start >= 0 && start < nfields) ? start : 0;
  int k = 0;  // input cell of the current field
  bool entering = true;
  bool insert = false;  // Ins: typed characters push the rest of the field to the right
  const std::uint16_t saved_shape = screen().cursor_shape();

  // Redrawn before on_leave runs, so whatever the routine draws is not painted over here.
  auto leave_field = [&]() {
    draw_field(w, desc.fields[fi], cells[fi], desc.field_attr);
    if (desc.fields[fi].on_leave) desc.fields[fi].on_leave();
  };
  // Accepted and cancelled reads both end here, so on_leave runs after Esc too.
  auto finish = [&](bool accepted, int key) {
    leave_field();
    set_help_category(saved_help);
    screen().set_cursor_shape(saved_shape);
    screen().set_cursor_visible(was_visible);
    result.accepted = accepted;
    result.key = key;
    result.field = fi;
    return result;
  };
  auto go_to = [&](int next) {
    leave_field();
    // The added nfields keeps a step back from field 0 in range: -1 with three fields gives 2.
    fi = ((next % nfields) + nfields) % nfields;
    k = 0;
    entering = true;
  };

  for (;;) {
    FormField& f = desc.fields[fi];
    const std::vector<TemplateCell>& fc = cells[fi];
    const std::vector<int> pos = input_positions(fc);
    const int ninput = static_cast<int>(pos.size());
    if (entering) {
      entering = false;
      // A field with help 0 gets the category found at the start, not that of the field before it.
      set_help_category(f.help != 0 ? f.help : saved_help);
      draw_field(w, f, fc, desc.active_attr);
      if (f.on_enter) {
        f.on_enter();
        normalise(f, fc);  // the routine may have changed the input
        draw_field(w, f, fc, desc.active_attr);
      }
    }
    if (k > ninput) k = ninput;
    if (ninput > 0) {
      // With k behind the last input the cursor goes one cell further, if the template has one: k
      // = 5 in "__:__ _M" puts it on the M, k = 4 in "____" on the last blank.
      int p = k < ninput ? pos[k] : pos[ninput - 1] + 1;
      if (k >= ninput && p >= static_cast<int>(fc.size())) p = pos[ninput - 1];
      w.set_cursor(f.row, f.col + p);
    } else {
      w.set_cursor(f.row, f.col);
    }

    int key = read_key();
    // Tested before the switch, so a listed key ends the form even if it has an editing use of its
    // own.
    if (is_exit_key(desc, key)) return finish(true, key);
    switch (key) {
      case key::Esc:
      case kMouseRightRelease:
        return finish(false, key);
      case key::Enter:
        if (fi == nfields - 1) return finish(true, key);
        go_to(fi + 1);
        continue;
      case key::Tab:
      case key::Down:
        go_to(fi + 1);
        continue;
      case key::ShiftTab:
      case key::Up:
        go_to(fi - 1);
        continue;
      case key::Left:
        if (k > 0) --k;
        continue;
      case key::Right:
        // Right stops on the last input cell; only End and typing put k behind it.
        if (k < ninput - 1) ++k;
        continue;
      case key::Home:
        k = 0;
        continue;
      case key::End: {
        int last = ninput;
        while (last > 0 && f.input[last - 1] == ' ') --last;
        k = last;
        continue;
      }
      case key::Backspace:
        if (k > 0) {
          --k;
          f.input[k] = ' ';
          draw_field(w, f, fc, desc.active_attr);
        }
        continue;
      case key::Del:
        if (k < ninput) {
          // Characters shift only where each one fits its new cell. The blank pushed at the end
          // keeps input at ninput characters, which the indexing relies on.
          if (homogeneous(fc)) {
            f.input.erase(static_cast<std::size_t>(k), 1);
            f.input.push_back(' ');
          } else {
            f.input[k] = ' ';
          }
          draw_field(w, f, fc, desc.active_attr);
        }
        continue;
      case key::Ins:
        insert = !insert;
        screen().set_cursor_shape(insert ? kCursorBlock : saved_shape);
        continue;
      case key::CtrlBackspace:
      case kCtrlY:
        f.input.assign(static_cast<std::size_t>(ninput), ' ');
        k = 0;
        draw_field(w, f, fc, desc.active_attr);
        continue;
      case kMouseLeftRelease: {
        MouseCell mc = mouse_cell();
        for (int j = 0; j < nfields; ++j) {
          const FormField& g = desc.fields[j];
          int width = static_cast<int>(cells[j].size());
          if (mc.row != w.screen_row(g.row) || mc.col < w.screen_col(g.col) ||
              mc.col >= w.screen_col(g.col) + width)
            continue;
          int cell = mc.col - w.screen_col(g.col);
          // go_to clears k, so the clicked cell is set after it; the pending entry leaves k alone.
          if (j != fi) go_to(j);
          // The input cell at or after the clicked cell.
          const std::vector<int> gp = input_positions(cells[j]);
          // For ##'/'## the input cells are 0, 1, 3 and 4: a click on cell 2 or 3 gives k = 2. A
          // click behind the last input cell gives that last one.
          int target = 0;
          while (target < static_cast<int>(gp.size()) - 1 && gp[target] < cell) ++target;
          k = target;
          break;
        }
        continue;
      }
      default:
        break;
    }
    int ch = char_code(key);
    if (ch < 0x20 || ch == 0x7F) continue;
    // A character that the cell does not take, or one typed behind a full field, rings.
    if (k >= ninput) {
      device().bell();
      continue;
    }
    char c = static_cast<char>(ch);
    // Converted before the test, so that a list of capitals only also takes small letters.
    if (f.upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!fc[pos[k]].admits(c)) {
      device().bell();
      continue;
    }
    if (insert && homogeneous(fc)) {
      // The last character must be blank because pop_back discards it: X at k = 1 turns "abcd  "
      // into "aXbcd ".
      if (f.input.back() != ' ') {  // full: nothing may fall off the end
        device().bell();
        continue;
      }
      f.input.pop_back();
      f.input.insert(f.input.begin() + k, c);
    } else {
      f.input[k] = c;
    }
    ++k;  // after the last cell the cursor rests behind it; further characters are ignored
    draw_field(w, f, fc, desc.active_attr);
  }
}

void push_key(int key) {
  InputEvent e;
  e.kind = InputEvent::key;
  e.code = key;
  kb_unget(e);
}

// NULs at the end go as well as blanks; leading and inner blanks stay.
std::string trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  return std::string(text.substr(0, n));
}

}  // namespace mv::kit
