#include "setup/setup_screen.h"

#include <array>
#include <optional>
#include <vector>

#include "calendar/calendar_colors.h"
#include "calendar/calendar_db.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::setup {

namespace {

constexpr int kPickerRows = 20;
constexpr int kPickerCols = 30;
constexpr std::uint8_t kPickerWindowAttr = 0x04;
constexpr int kPickerRow = 5;  // screen position of every picker Setup opens
constexpr int kPickerCol = 46;

constexpr std::uint8_t kSetupAttr = 0x07;
constexpr std::uint8_t kArrowAttr = 0x0E;
constexpr int kFieldCol = 31;

// One colour field of the form: its row, the pair it edits (none: the hot-key foreground),
// its arrow, the picker's title and the help category.
struct ColourField {
  int row;
  std::optional<ColorField> pair;
  int arrow_col;
  const char* arrow;
  const char* title;
  int help;
};

// clang-format off
const std::array<ColourField, 9> kColourFields = {{
  {4,  ColorField::calendar,           17, "--------------------->",      "Calendar Color",           28},
  {5,  ColorField::calendar_highlight, 26, "------------>",               "Calendar Highlight Color", 36},
  {6,  ColorField::calendar_header,    23, "--------------->",            "Calendar Header Color",    29},
  {7,  ColorField::menu,               12, "-------------------------->", "Menu Color",               35},
  {8,  std::nullopt,                   20, "------------------>",         "Menu Hotkey Color",        31},
  {9,  ColorField::editor,             16, "---------------------->",     "Editor Color",             32},
  {10, ColorField::editor_title,       21, "----------------->",          "Editor Title Color",       34},
  {11, ColorField::editor_highlight,   19, "------------------->",        "Editor Hilight Color",     36},
  {12, ColorField::holiday,            16, "---------------------->",     "Holiday Color",            37},
}};
// clang-format on

const char* const kLabels[] = {
    "Nag string ",        "Printer handles graphics", "LCD display",
    "Calendar color",     "Calendar highlight color", "Calendar header color",
    "Menu color",         "Menu hotkey color",        "Editor color",
    "Editor title color", "Editor highlight",         "Holiday Color",
};

// The picker's samples: inside row 1 + f holds foreground f on every background.
void draw_samples(kit::Window& w) {
  for (int f = 0; f < 16; ++f) {
    const std::uint8_t fa = static_cast<std::uint8_t>(f);
    int c = 0;
    w.print(f + 1, c, "  ", fa);
    c += 2;
    for (int b = 0; b < 8; ++b, c += 3)
      w.print(f + 1, c, " X ", static_cast<std::uint8_t>(f + 16 * b));
    w.print(f + 1, c, "  ", fa);
  }
}

// The box round sample (f, b): inside rows f..f+2, columns 3b+1..3b+5, each character white on
// the background of the cell it covers.
void draw_box(kit::Window& w, int f, int b) {
  Screen& s = screen();
  auto put = [&](int r, int c, std::uint8_t ch) {
    const int sr = w.screen_row(r), sc = w.screen_col(c);
    const std::uint8_t bg = s.at(sr, sc).attr & 0xF0;
    w.put_char(r, c, ch, static_cast<std::uint8_t>(bg | 0x0F));
  };
  const int top = f, bottom = f + 2, left = 3 * b + 1, right = 3 * b + 5;
  put(top, left, 0xDA);
  put(top, right, 0xBF);
  put(bottom, left, 0xC0);
  put(bottom, right, 0xD9);
  for (int c = left + 1; c < right; ++c) {
    put(top, c, 0xC4);
    put(bottom, c, 0xC4);
  }
  put(top + 1, left, 0xB3);
  put(top + 1, right, 0xB3);
}

// The colour pair's value for the picker, and back.
std::uint8_t pair_value(const ColorPair& p) {
  return static_cast<std::uint8_t>(((p.background << 4) | (p.foreground & 0x0F)) & 0xFF);
}

}  // namespace

bool colour_picker(std::uint8_t* value, int row, int col, const std::string& title) {
  kit::WindowSpec ws;
  ws.top = row;
  ws.left = col;
  ws.bottom = row + kPickerRows - 1;
  ws.right = col + kPickerCols - 1;
  ws.border = 0;
  ws.border_attr = *value;
  ws.attr = kPickerWindowAttr;
  ws.title = "[ " + title + " ]";
  ws.title_attr = *value;
  kit::Window w(ws);
  Screen& s = screen();
  s.set_cursor_visible(false);

  // Backgrounds 8-15 (blinking) have no samples: the box starts on the one without blink.
  int f = *value & 0x0F;
  int b = (*value >> 4) & 0x07;

  // The samples are drawn once; every key restores them from this copy before the box moves.
  draw_samples(w);
  std::vector<Cell> samples;
  for (int r = 0; r < w.rows(); ++r)
    for (int c = 0; c < w.cols(); ++c) samples.push_back(s.at(w.screen_row(r), w.screen_col(c)));
  auto restore = [&] {
    std::size_t k = 0;
    for (int r = 0; r < w.rows(); ++r)
      for (int c = 0; c < w.cols(); ++c) s.put(w.screen_row(r), w.screen_col(c), samples[k++]);
  };

  bool accepted = false;
  for (;;) {
    restore();
    draw_box(w, f, b);
    const int key = kit::read_key();
    if (key == key::Up) {
      f = f == 0 ? 15 : f - 1;
    } else if (key == key::Down) {
      f = f == 15 ? 0 : f + 1;
    } else if (key == key::Left) {
      b = b == 0 ? 7 : b - 1;
    } else if (key == key::Right) {
      b = b == 7 ? 0 : b + 1;
    } else if (key == key::Esc || key == kMouseRightRelease) {
      break;
    } else if (key >= 0 && (char_code(key) == 13 || char_code(key) == 10)) {
      accepted = true;
      break;
    } else if (key == kMouseLeftRelease) {
      // A click on a sample " X " selects it.
      const kit::MouseCell mc = kit::mouse_cell();
      const int r = mc.row - w.screen_row(0) - 1, c = mc.col - w.screen_col(0) - 2;
      if (r >= 0 && r < 16 && c >= 0 && c < 24) {
        f = r;
        b = c / 3;
      }
    }
  }
  if (accepted) *value = static_cast<std::uint8_t>(f + 16 * b);
  w.close();
  s.set_cursor_visible(true);
  return accepted;
}

void setup_screen() {
  cal::ProgramState& st = cal::state();
  ConfigArea& cfg = st.config;
  const ConfigArea before = cfg;
  st.menu_active = true;
  const int saved_help = kit::help_category();
  kit::set_help_category(kHelpSetup);

  auto w =
      kit::open_window(5, 5, 22, 75, 1, kSetupAttr, kSetupAttr, "[ Morvanda Setup ]", kSetupAttr);
  for (int i = 0; i < 12; ++i) w->print(i + 1, 1, kLabels[i], kSetupAttr);

  char lcd_answer = static_cast<char>(cfg.byte(config_offset::lcd_display));

  kit::FormSpec form;
  form.field_attr = 0x06;
  form.active_attr = 0x74;
  // A field of the form at column 31 of row; the Y/N answers are taken in upper case.
  auto field = [](int row, std::string tmpl, std::string input, int help) {
    kit::FormField f;
    f.row = row;
    f.col = kFieldCol;
    f.tmpl = std::move(tmpl);
    f.upper = f.tmpl == "<YyNn>";
    f.input = std::move(input);
    f.help = help;
    return f;
  };
  auto byte_text = [&cfg](std::size_t off) {
    return std::string(1, static_cast<char>(cfg.byte(off)));
  };
  form.fields.push_back(field(1, std::string(30, '*'), st.nag_string, 25));
  form.fields.push_back(field(2, "<YyNn>", byte_text(config_offset::printer_handles_graphics), 26));
  form.fields.push_back(field(3, "<YyNn>", std::string(1, lcd_answer), 27));

  kit::Window& win = *w;
  // The field left last: Up (or Shift+Tab) on the first field wraps to the last colour
  // field, whose picker would end the form accepted; that move goes back to the first field.
  int left_field = -1;
  for (std::size_t i = 0; i < kColourFields.size(); ++i) {
    const ColourField& cf = kColourFields[i];
    kit::FormField f = field(cf.row, std::string(8, '*'), "", cf.help);
    const bool last = i + 1 == kColourFields.size();
    f.on_enter = [&win, &cfg, &lcd_answer, &left_field, cf, last] {
      if (last && left_field == 0) {
        kit::push_key(key::Down);
        return;
      }
      if (lcd_answer != 'Y') {
        win.print(cf.row, cf.arrow_col, cf.arrow, kArrowAttr);
        if (cf.pair) {
          std::uint8_t v = pair_value(cfg.color(*cf.pair));
          if (colour_picker(&v, kPickerRow, kPickerCol, cf.title))
            cfg.set_color(*cf.pair, ColorPair{static_cast<std::uint8_t>(v >> 4),
                                              static_cast<std::uint8_t>(v & 0x0F)});
        } else {
          // The hot letters: the foreground alone, shown on the menu's background.
          const std::uint8_t bg = cfg.color(ColorField::menu).background & 0x0F;
          std::uint8_t v = static_cast<std::uint8_t>((bg << 4) | (cfg.menu_hotkey_color() & 0x0F));
          if (colour_picker(&v, kPickerRow, kPickerCol, cf.title))
            cfg.set_menu_hotkey_color(static_cast<std::uint8_t>(v & 0x0F));
        }
        win.print(cf.row, cf.arrow_col, std::string(std::string_view(cf.arrow).size(), ' '),
                  kSetupAttr);
      }
      kit::push_key(last ? key::Enter : key::Down);
    };
    form.fields.push_back(f);
  }
  // The LCD answer counts as soon as its field is left.
  form.fields[2].on_leave = [&form, &lcd_answer] {
    const char c = form.fields[2].input.empty() ? ' ' : form.fields[2].input[0];
    if (c != ' ') lcd_answer = c;
  };
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    form.fields[i].on_leave = [&left_field, i, then = form.fields[i].on_leave] {
      if (then) then();
      left_field = static_cast<int>(i);
    };
  }

  kit::FormResult r = kit::read_form(*w, form);
  w->close();
  if (!r.accepted) {
    // Esc: the colours the pickers stored go back to what they were.
    cfg = before;
  } else {
    if (lcd_answer == 'Y' || lcd_answer == 'N') cfg.set_lcd_display(lcd_answer == 'Y');
    cfg.set_nag_string(form.fields[0].input);
    const char p = form.fields[1].input.empty() ? ' ' : form.fields[1].input[0];
    if (p == 'Y' || p == 'N') cfg.set_printer_handles_graphics(p == 'Y');
    if (cfg.lcd_display()) cfg.apply_palette(Palette::monochrome);
    st.nag_string = cfg.nag_string();
    cal::save_configuration(st);
    if (st.calendar_window && st.calendar_window->is_open())
      st.calendar_window->set_colors(cal::calendar_attr(), cal::calendar_attr());
    cal::full_redraw();
  }
  screen().set_cursor_visible(false);
  kit::set_help_category(saved_help);
  st.menu_active = false;
}

}  // namespace mv::setup
