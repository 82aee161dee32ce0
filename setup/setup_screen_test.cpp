#include "setup/setup_screen.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "calendar/holiday_table.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/key_reader.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::setup {
namespace {

// Headless screen; each idle moment of the key reader (a screen waiting with nothing typed)
// runs the next step.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb_flush();
    cal::ProgramState& st = cal::state();
    st.config = ConfigArea::defaults(Palette::colour);
    st.nag_string = st.config.nag_string();
    st.db = nullptr;
    st.menu_active = false;
    st.highlighted = cal::Date{2020, 8, 30};
    st.calendar_window.reset();
    holiday_tables().clear();
    screen().clear(0x07);
    cal::build_cell_table();
    cal::full_redraw();
    kit::set_help_category(1);
    hs.dev().set_idle_waits(1000);
    kit::set_idle([this] {
      if (steps_.empty()) return;
      auto f = steps_.front();
      steps_.pop_front();
      f();
    });
  }
  void TearDown() override {
    kit::set_idle(nullptr);
    cal::state().calendar_window.reset();
    kb_flush();
  }
  void keys(std::initializer_list<int> k) { hs.dev().push_keys(k); }
  void repeat(int k, int n) {
    for (int i = 0; i < n; ++i) hs.dev().push_key(k);
  }
  void then(std::function<void()> f) { steps_.push_back(std::move(f)); }

  HeadlessScope hs;
  std::deque<std::function<void()>> steps_;
};

// The picker alone at screen (2, 10): inside row r, column c is screen (3 + r, 11 + c).
TEST_F(SetupTest, PickerMovesWrapsAcceptsAndCancels) {
  struct Case {
    std::uint8_t start;
    std::vector<int> keys;
    bool accepted;
    std::uint8_t value;
  } cases[] = {
      {0x10, {key::Up, key::Enter}, true, 0x1F},             // Up on foreground 0 wraps to 15
      {0x0F, {key::Down, key::Enter}, true, 0x00},           // Down on 15 wraps to 0
      {0x70, {key::Right, key::Enter}, true, 0x00},          // Right on background 7 wraps to 0
      {0x07, {key::Left, 0x1C0A}, true, 0x77},               // Left on 0 wraps to 7; Ctrl+Enter
      {0x17, {key::Up, key::Right, key::Esc}, false, 0x17},  // Esc keeps the value
      {0x17, {'x', key::F3, key::Enter}, true, 0x17},        // other keys are ignored
      {0xC4, {key::Enter}, true, 0x44},                      // a blinking background has no sample
  };
  for (const Case& c : cases) {
    const std::vector<Cell> before = screen().save();
    for (int k : c.keys) hs.dev().push_key(k);
    std::uint8_t v = c.start;
    EXPECT_EQ(colour_picker(&v, 2, 10, "Calendar Color"), c.accepted) << int(c.start);
    EXPECT_EQ(v, c.value) << int(c.start);
    EXPECT_EQ(screen().save(), before);
  }
}

TEST_F(SetupTest, PickerDrawsTheSamplesOnceAndBoxesTheCurrentOne) {
  std::string title, row1, box_top, box_mid, box_bottom;
  std::uint8_t x_attr = 0, box_attr = 0, moved_attr = 0;
  std::vector<Cell> at_start, after_moves;
  then([&] {
    title = screen().text(2, 10, 30);
    row1 = screen().text(4, 11, 28);
    // Foreground 1, background 2 (value 21h): the box spans inside rows 1-3, columns 7-11.
    box_top = screen().text(4, 18, 5);
    box_mid = screen().text(5, 18, 5);
    box_bottom = screen().text(6, 18, 5);
    x_attr = screen().at(5, 20).attr;
    box_attr = screen().at(4, 19).attr;
    at_start = screen().save();
    keys({key::Right, key::Left});  // away and back: the same picture
  });
  then([&] {
    after_moves = screen().save();
    keys({key::Down});
  });
  then([&] {
    moved_attr = screen().at(5, 20).attr;  // the sample is no longer under the box's top line
    hs.dev().push_key(key::Esc);
  });
  std::uint8_t v = 0x21;
  colour_picker(&v, 2, 10, "Calendar Color");
  EXPECT_NE(title.find("[ Calendar Color ]"), std::string::npos) << title;
  // Inside row 1 holds foreground 0's samples; the box's top line covers columns 7-11.
  EXPECT_EQ(row1, "   X  X\xDA\xC4\xC4\xC4\xBFX  X  X  X  X   ");
  EXPECT_EQ(box_top, "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(box_mid, "\xB3 X \xB3");
  EXPECT_EQ(box_bottom, "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(x_attr, 0x21);
  EXPECT_EQ(box_attr, 0x2F);  // white on the background of the sample it covers
  EXPECT_EQ(after_moves, at_start);
  EXPECT_EQ(moved_attr, 0x2F);
}

TEST_F(SetupTest, LcdYesPassesTheColourFieldsAndAppliesTheMonochromePalette) {
  // Nag string, printer, LCD: "y", then the colour fields move on by themselves and the form
  // ends.
  keys({key::Down, key::Down, 'y', key::Down});
  setup_screen();
  cal::ProgramState& st = cal::state();
  EXPECT_TRUE(st.config.lcd_display());
  ConfigArea mono = ConfigArea::defaults(Palette::monochrome);
  for (int f = 0; f < kColorFieldCount; ++f)
    EXPECT_EQ(st.config.color(static_cast<ColorField>(f)), mono.color(static_cast<ColorField>(f)));
  EXPECT_EQ(st.config.menu_hotkey_color(), mono.menu_hotkey_color());
  EXPECT_EQ(hs.dev().pending(), 0u);
  EXPECT_FALSE(st.menu_active);
  // The calendar is drawn in the new calendar colour (white on black).
  EXPECT_EQ(screen().at(24, 40).attr, 0x07);
  EXPECT_EQ(kit::help_category(), 1);
}

TEST_F(SetupTest, BlackOnWhiteCalendarRedrawsAtOnceAndEscInPickersKeepsPairs) {
  cal::ProgramState& st = cal::state();
  std::string arrow, picker_title;
  int help_in_picker = 0;
  bool menu_active_in_form = false;
  // To the calendar colour field: its picker opens.
  keys({key::Down, key::Down, key::Down});
  then([&] {
    arrow = screen().text(5 + 1 + 4, 6 + 17, 22);
    picker_title = screen().text(5, 46, 30);
    help_in_picker = kit::help_category();
    menu_active_in_form = st.menu_active;
    // Calendar colour 1/7 (value 17h) to black on white (70h): Up 7 times, Right 6 times.
    repeat(key::Up, 7);
    repeat(key::Right, 6);
    keys({key::Enter});
    // Esc in each of the eight other pickers; after the last the form ends by itself.
    repeat(key::Esc, 8);
  });
  setup_screen();
  EXPECT_EQ(arrow, "--------------------->");
  EXPECT_NE(picker_title.find("[ Calendar Color ]"), std::string::npos) << picker_title;
  EXPECT_EQ(help_in_picker, 28);
  EXPECT_TRUE(menu_active_in_form);
  EXPECT_EQ(st.config.color(ColorField::calendar), (ColorPair{7, 0}));
  const ConfigArea colour = ConfigArea::defaults(Palette::colour);
  for (ColorField f : {ColorField::calendar_highlight, ColorField::calendar_header,
                       ColorField::menu, ColorField::editor, ColorField::editor_title,
                       ColorField::editor_highlight, ColorField::holiday})
    EXPECT_EQ(st.config.color(f), colour.color(f));
  EXPECT_EQ(st.config.menu_hotkey_color(), 0x34);  // Esc left the whole byte as it was
  EXPECT_FALSE(st.config.lcd_display());
  // The calendar window is black on white now, cleared and drawn again.
  EXPECT_EQ(st.calendar_window->attr(), 0x70);
  EXPECT_EQ(screen().at(24, 40).attr, 0x70);
  EXPECT_EQ(hs.dev().pending(), 0u);
}

TEST_F(SetupTest, HotkeyColourKeepsOnlyTheForeground) {
  cal::ProgramState& st = cal::state();
  std::string title;
  int start_attr = 0;
  keys({key::Down, key::Down, key::Down});
  then([&] {
    keys({key::Esc, key::Esc, key::Esc, key::Esc});  // calendar .. menu colours
  });
  then([&] {
    title = screen().text(5, 46, 30);
    start_attr = screen().at(5, 46).attr;  // the border in the picker's starting value
    keys({key::Right, key::Enter});        // foreground 4, background 3 + 1
    repeat(key::Esc, 4);
  });
  setup_screen();
  EXPECT_NE(title.find("[ Menu Hotkey Color ]"), std::string::npos) << title;
  EXPECT_EQ(start_attr, 0x34);  // red on the menu's cyan
  EXPECT_EQ(st.config.menu_hotkey_color(), 0x04);
  EXPECT_EQ(st.config.color(ColorField::menu),
            ConfigArea::defaults(Palette::colour).color(ColorField::menu));
}

TEST_F(SetupTest, AcceptStoresNagStringAndPrinterAnswer) {
  cal::ProgramState& st = cal::state();
  hs.dev().push_key(0x0E7F);  // Ctrl+Backspace: the nag string field emptied
  for (char c : std::string(">>todo")) hs.dev().push_key(static_cast<unsigned char>(c));
  keys({key::Down, 'y', key::Down, 'n', key::Down});
  repeat(key::Esc, 9);
  setup_screen();
  EXPECT_EQ(st.nag_string, ">>todo");
  EXPECT_EQ(st.config.nag_string(), ">>todo");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.config.bytes().data()), 40),
            ">>todo" + std::string(34, ' '));
  EXPECT_TRUE(st.config.printer_handles_graphics());
  EXPECT_FALSE(st.config.lcd_display());
}

TEST_F(SetupTest, EscCancelsAndStoresNothing) {
  cal::ProgramState& st = cal::state();
  const ConfigArea before = st.config;
  const std::vector<Cell> screen_before = screen().save();
  hs.dev().push_key('!');  // the nag string, the printer and the LCD answers changed ...
  keys({key::Down, 'y', key::Down, 'y', key::Esc});  // ... and the form left with Esc
  setup_screen();
  EXPECT_EQ(st.config, before);
  EXPECT_EQ(st.nag_string, "**");
  EXPECT_EQ(screen().save(), screen_before);
  EXPECT_FALSE(st.menu_active);
  EXPECT_EQ(kit::help_category(), 1);
}

// Up on the first field wraps round to the last colour field; that must not open its picker
// and end the form accepted, so Esc afterwards still cancels everything typed.
TEST_F(SetupTest, UpOnTheFirstFieldOpensNoPickerAndEscStillCancels) {
  cal::ProgramState& st = cal::state();
  const ConfigArea before = st.config;
  std::string over_form;
  hs.dev().push_key('!');
  keys({key::Up});
  then([&] {
    over_form = screen().text(5, 46, 30);
    keys({key::Esc});
  });
  setup_screen();
  EXPECT_EQ(over_form.find("Color ]"), std::string::npos) << over_form;
  EXPECT_EQ(st.config, before);
  EXPECT_EQ(st.nag_string, "**");
}

}  // namespace
}  // namespace mv::setup
