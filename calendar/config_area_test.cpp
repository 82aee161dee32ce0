/*
 * Checks ConfigArea from two sides, through its typed accessors and through raw byte offsets, so
 * that a moved field fails even when its setter and getter still agree. Most tests start from one
 * of the two default palettes, change a few fields and read them back. The stored form is tested
 * as a round trip through stored() and from_stored(), including records that are too short or
 * altered. Each test builds its own areas, so the tests share no state but the constant palette
 * table.
 */
#include "calendar/config_area.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv {
namespace {

// One colour field with the pair expected from each default palette; both are checked in the same
// pass.
struct PaletteCase {
  ColorField field;
  ColorPair colour;
  ColorPair mono;
};

// The two palettes, field by field, as {background, foreground}.
const PaletteCase kPaletteCases[] = {
    {ColorField::calendar, {1, 7}, {0, 7}},
    {ColorField::spare, {3, 14}, {7, 0}},
    {ColorField::editor, {3, 0}, {7, 0}},
    {ColorField::editor_title, {0, 15}, {0, 15}},
    {ColorField::editor_highlight, {3, 6}, {0, 7}},
    {ColorField::editor_frame, {1, 6}, {7, 0}},
    {ColorField::menu, {3, 0}, {0, 7}},
    {ColorField::calendar_header, {3, 0}, {7, 0}},
    {ColorField::calendar_highlight, {7, 6}, {7, 0}},
    {ColorField::holiday, {0x20, 6}, {0, 7}},
    {ColorField::menu_description, {4, 14}, {7, 0}},
};

TEST(ConfigArea, PalettesSetEveryPair) {
  ConfigArea c = ConfigArea::defaults(Palette::colour);
  ConfigArea m = ConfigArea::defaults(Palette::monochrome);
  for (const auto& pc : kPaletteCases) {
    SCOPED_TRACE(color_label(pc.field));
    EXPECT_EQ(c.color(pc.field), pc.colour);
    EXPECT_EQ(m.color(pc.field), pc.mono);
  }
  // The hotkey value uses the attribute form, background in the high hex digit and foreground in
  // the low one: 0x34 is background 3, as in the menu pair, with foreground 4.
  EXPECT_EQ(c.menu_hotkey_color(), 0x34);
  EXPECT_EQ(c.menu_hotkey_attribute(), 0x34);
  EXPECT_EQ(m.menu_hotkey_color(), 15);
  EXPECT_EQ(m.menu_hotkey_attribute(), 0x0F);
  EXPECT_FALSE(c.lcd_display());
  EXPECT_TRUE(m.lcd_display());
}

// Four pairs keep the foreground at the lower offset; the rest the background.
TEST(ConfigArea, PairOffsetsFollowTheStoredOrder) {
  struct Off {
    ColorField f;
    std::size_t bg, fg;
  };
  const Off offs[] = {
      {ColorField::calendar, 62, 63},          {ColorField::spare, 64, 65},
      {ColorField::editor, 66, 67},            {ColorField::editor_title, 69, 68},
      {ColorField::editor_highlight, 71, 70},  {ColorField::editor_frame, 73, 72},
      {ColorField::menu, 74, 75},              {ColorField::calendar_header, 79, 80},
      {ColorField::calendar_highlight, 82, 83}, {ColorField::holiday, 84, 85},
      {ColorField::menu_description, 87, 86},
  };
  for (const auto& o : offs) {
    // A new blank area for each field keeps one field's bytes from hiding another's mistake. The
    // values 9 and 5 differ so that swapped offsets fail.
    ConfigArea a;
    a.set_color(o.f, ColorPair{9, 5});
    EXPECT_EQ(a.byte(o.bg), 9) << color_label(o.f);
    EXPECT_EQ(a.byte(o.fg), 5) << color_label(o.f);
  }
}

TEST(ConfigArea, DefaultsLeaveTheUnlistedBytesBlank) {
  ConfigArea a = ConfigArea::defaults(Palette::colour);
  EXPECT_EQ(a.nag_string(), "**");
  EXPECT_EQ(a.byte(0), '*');
  EXPECT_EQ(a.byte(1), '*');
  // Offsets 2 to 60 cover the rest of the nag string and the dates, which must be spaces, not
  // zeros, until they are set.
  for (std::size_t i = 2; i < 61; ++i) EXPECT_EQ(a.byte(i), ' ') << i;
  EXPECT_EQ(a.byte(61), 'N');
  EXPECT_EQ(a.byte(76), ' ');
  EXPECT_EQ(a.byte(77), ' ');
  EXPECT_EQ(a.byte(78), 'N');
  EXPECT_EQ(a.byte(88), 'N');
  for (std::size_t i = 89; i < 96; ++i) EXPECT_EQ(a.byte(i), ' ') << i;
  EXPECT_EQ(a.byte(96), 'c');
  EXPECT_EQ(a.byte(97), 0);
  EXPECT_TRUE(a.valid());
  // A default-constructed area has no palette or marker applied and must not pass as a usable
  // configuration.
  EXPECT_FALSE(ConfigArea().valid());
}

// A black colour is a zero byte: it is stored as FFh and comes back as 0.
TEST(ConfigArea, ZeroBytesAreStoredAsFFAndComeBack) {
  ConfigArea a = ConfigArea::defaults(Palette::monochrome);
  // Makes both bytes at offsets 82 and 83 zero, beside the zero that the monochrome palette
  // already puts at 62.
  a.set_color(ColorField::calendar_highlight, ColorPair{0, 0});
  std::string s = a.stored();
  ASSERT_EQ(s.size(), kConfigStoredSize);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\0'), 0);
  EXPECT_EQ(static_cast<unsigned char>(s[82]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(s[83]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(s[62]), 0xFF);  // Calendar color background 0
  ConfigArea b = ConfigArea::from_stored(s);
  // Comparing whole areas also catches a byte outside the colours that the FFh conversion changed.
  EXPECT_EQ(b, a);
  EXPECT_EQ(b.color(ColorField::calendar_highlight), (ColorPair{0, 0}));
  EXPECT_TRUE(b.valid());
}

TEST(ConfigArea, ACutRecordIsInvalid) {
  std::string s = ConfigArea::defaults(Palette::colour).stored();
  EXPECT_TRUE(ConfigArea::from_stored(s).valid());
  // The first 62 bytes end at offset 61, so every colour and the byte at 96 are lost.
  EXPECT_FALSE(ConfigArea::from_stored(s.substr(0, 62)).valid());
  EXPECT_FALSE(ConfigArea::from_stored("").valid());
  // The length stays right here; changing only the byte at 96, by default 'c', is enough to make
  // the record invalid.
  s[96] = 'x';
  EXPECT_FALSE(ConfigArea::from_stored(s).valid());
}

TEST(ConfigArea, NagStringIsTrimmedAndCut) {
  struct Case {
    std::string in, out;
  };
  // Trailing spaces and tabs go, leading spaces stay, and 45 characters are cut to the 40 that fit
  // at offsets 0 to 39.
  const Case cases[] = {
      {"**", "**"},
      {"", ""},
      {"  >> ", "  >>"},
      {"TODO\t", "TODO"},
      {std::string(45, '!'), std::string(40, '!')},
  };
  for (const auto& c : cases) {
    ConfigArea a = ConfigArea::defaults(Palette::colour);
    a.set_nag_string(c.in);
    EXPECT_EQ(a.nag_string(), c.out) << '"' << c.in << '"';
    EXPECT_EQ(a.byte(40), ' ');  // never runs into `Last carry date`
  }
  ConfigArea z = ConfigArea::defaults(Palette::colour);
  // A zero byte ends the string: with offset 1 cleared, "**" reads as "*".
  z.set_byte(1, 0);
  EXPECT_EQ(z.nag_string(), "*");
}

TEST(ConfigArea, DatesAndOptions) {
  ConfigArea a = ConfigArea::defaults(Palette::colour);
  EXPECT_EQ(a.last_carry_date(), "        ");
  a.set_last_carry_date("20261222");
  a.set_last_note_save_date("20261221");
  EXPECT_EQ(a.last_carry_date(), "20261222");
  EXPECT_EQ(a.last_note_save_date(), "20261221");
  // Writing the two dates must leave the neighbouring nag string as it was.
  EXPECT_EQ(a.nag_string(), "**");
  a.set_printer_handles_graphics(true);
  a.set_automatic_paragraph_format(true);
  // Options are kept as letters: 'N' by default at both offsets, 'Y' once switched on.
  EXPECT_EQ(a.byte(78), 'Y');
  EXPECT_EQ(a.byte(88), 'Y');
  ConfigArea b = ConfigArea::from_stored(a.stored());
  EXPECT_EQ(b.last_carry_date(), "20261222");
  EXPECT_TRUE(b.printer_handles_graphics());
  EXPECT_TRUE(b.automatic_paragraph_format());
}

TEST(ConfigArea, Attributes) {
  ConfigArea a = ConfigArea::defaults(Palette::colour);
  // An attribute is background * 16 + foreground, so {1, 7} gives 0x17 and {7, 6} gives 0x76.
  EXPECT_EQ(a.attribute(ColorField::calendar), 0x17);
  EXPECT_EQ(a.attribute(ColorField::calendar_highlight), 0x76);
  // The holiday pair holds background 0x20, but the name is expected on 1, the calendar's
  // background, with the holiday foreground 6.
  EXPECT_EQ(a.holiday_name_attribute(), 0x16);
  // The menu pair {3, 0} reversed is {0, 3}, hence 0x03.
  EXPECT_EQ(a.color(ColorField::menu).reversed().attribute(), 0x03);
  // Setup's Y to `LCD display` applies the monochrome palette again.
  a.apply_palette(Palette::monochrome);
  EXPECT_EQ(a.attribute(ColorField::calendar), 0x07);
  EXPECT_TRUE(a.lcd_display());
}

}  // namespace
}  // namespace mv
