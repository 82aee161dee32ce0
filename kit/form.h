// Input forms of the window kit: fields with templates, read one after another in a window.
//
// A template describes a field cell by cell, as the program writes it:
//   '#'        one digit
//   '*'        any printable character (20h-FEh)
//   'T'        a telephone character: a digit, a blank, '(', ')' or '-'
//   "<...>"    one character out of the characters listed between "<" and ">"
//   "'...'"    a quoted literal: shown in the field, skipped by the cursor
//   "!C!"      from here on the shown literals are kept in the field's value
//   any other character outside quotes is a shown literal as well (a blank between two parts)
// So "<01>#':'<012345>#' '<apAP>'M'" shows "__:__ _M" with five input cells, and its value is
// the five typed characters; "'Enter New Date: '!C! ##'/'##'/'####" shows the prompt, then
// "__/__/____", and its value is " mm/dd/yyyy" (the blank after "!C!" and both slashes are
// kept; the prompt before "!C!" is not): month at value characters 1-2, day at 4-5, year
// at 7-10.
//
// Reading a form (read_form): the fields are drawn in the field colour, the field being edited
// in the active colour, with the cursor on its current input cell; the key reader's idle
// routine (the clock) runs while the form waits. Keys:
//   a character      the template cell admits it (after upper-case conversion when the field
//                    asks for it): it is stored and the cursor moves to the next input cell;
//                    otherwise it is refused with the bell (also behind a full field)
//   Left / Right     previous / next input cell of the field
//   Home / End       first input cell / the cell after the last non-blank input
//   Backspace        the previous input cell is blanked and the cursor goes there
//   Del              the input at the cursor is removed; in a field whose input cells all
//                    admit the same characters the rest of the field moves left
//   Ctrl+Backspace   (Ctrl+Y too) blanks the whole field
//   Ins              switches insert mode (block cursor) on and off for the form: in a field
//                    whose input cells all admit the same characters a typed character
//                    pushes the rest to the right (refused when the last cell is taken);
//                    elsewhere it overwrites as without insert mode
//   Tab, Down        next field (after the last: the first)
//   Shift+Tab, Up    previous field (before the first: the last)
//   Enter            next field; on the last field it accepts the form
//   Esc, right click cancel the form
//   a left click     on a field's cell moves there
//   an exit key      (FormSpec::exit_keys) ends the form at once, keeping what was typed
// Entering a field sets the help category to the field's one (when not 0) and runs the
// field's on_enter routine; leaving it runs on_leave. Routines may put keys into the keyboard
// buffer (push_key) to move on by themselves, as the setup screen's colour fields do.
//
// What a read leaves behind: every field's value holds what was typed (also after Esc; the
// caller decides what to keep); the fields stay drawn in the field colour; the help category
// is what it was before read_form; the cursor has its shape and visibility of before.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/window.h"

namespace mv::kit {

// One cell of a parsed template.
struct TemplateCell {
  enum Kind { digit, any, phone, list, literal };
  Kind kind = any;
  char ch = 0;          // the shown character of a literal
  std::string allowed;  // the characters of a list
  bool kept = false;    // a literal that is part of the value ("!C!")
  bool is_input() const { return kind != literal; }
  bool admits(char c) const;
};

// The cells of a template in display order. Malformed parts (an unclosed "<" or quote) end
// the template there.
std::vector<TemplateCell> parse_template(std::string_view tmpl);

struct FormField {
  int row = 0;  // inside the window: the first cell of the template
  int col = 0;
  std::string tmpl;
  // In: the initial input, one character per input cell (shorter is padded with blanks,
  // longer is cut; a character that the cell does not admit becomes a blank). Out: the input
  // cells as typed, blank where nothing is.
  std::string input;
  bool upper = false;  // convert typed letters to upper case
  int help = 0;        // help category while the field is edited; 0 keeps the current one
  std::function<void()> on_enter;
  std::function<void()> on_leave;

  // The value as the template defines it: the input cells, with kept literals in place.
  std::string value() const;
};

struct FormSpec {
  std::vector<FormField> fields;
  std::uint8_t field_attr = 0x07;
  std::uint8_t active_attr = 0x70;
  std::vector<int> exit_keys;  // keys that end the form at once
};

struct FormResult {
  bool accepted = false;  // Enter on the last field, or an exit key
  int key = 0;            // the key that ended the form (Enter, Esc, an exit key, a click)
  int field = 0;          // the field that was being edited when it ended
};

// Draws the fields of desc in w, all in the field colour.
void draw_form(Window& w, const FormSpec& desc);

// Reads the form in w from field start. Shows the cursor while it reads.
FormResult read_form(Window& w, FormSpec& desc, int start = 0);

// Puts key into the keyboard buffer: the next read of the key reader returns it.
void push_key(int key);

// Blanks at the end of text removed.
std::string trim_right(std::string_view text);

}  // namespace mv::kit
