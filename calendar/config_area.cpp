/*
 * Keeps the configuration as one flat byte array and gives typed access to it. Two tables indexed
 * by ColorField drive the colours: one says where a pair's bytes lie, the other what each palette
 * puts there. New areas come from defaults, saved ones from from_stored, and stored is the way
 * back to a record. Setters write straight into the array, so a change reaches the database only
 * when the caller stores the area again.
 */
#include "calendar/config_area.h"

#include <algorithm>
#include <cctype>

namespace mv {

namespace {

// Keeps both offsets of a pair explicitly, because the order of the two bytes differs between
// pairs. Code that goes through color and set_color needn't know that order.
struct ColorFieldInfo {
  const char* label;
  std::size_t background;
  std::size_t foreground;
};

// Indexed by ColorField. Four pairs keep their foreground first.
constexpr ColorFieldInfo kColorFields[kColorFieldCount] = {
    {"Calendar color", 62, 63},
    {"Spare color", 64, 65},
    {"Editor color", 66, 67},
    {"Editor title color", 69, 68},
    {"Editor highlight", 71, 70},
    {"Editor frame color", 73, 72},
    {"Menu color", 74, 75},
    {"Calendar header color", 79, 80},
    {"Calendar highlight color", 82, 83},
    {"Holiday Color", 84, 85},
    {"Menu description color", 87, 86},
};

// The two colour choices for one field. The rows must stay in the order of ColorField, since
// apply_palette uses the same index for both tables.
struct PaletteEntry {
  ColorPair colour;
  ColorPair monochrome;
};

// Indexed by ColorField: {background, foreground}.
constexpr PaletteEntry kPalettes[kColorFieldCount] = {
    {{1, 7}, {0, 7}},      // Calendar color
    {{3, 14}, {7, 0}},     // Spare color
    {{3, 0}, {7, 0}},      // Editor color
    {{0, 15}, {0, 15}},    // Editor title color
    {{3, 6}, {0, 7}},      // Editor highlight
    {{1, 6}, {7, 0}},      // Editor frame color
    {{3, 0}, {0, 7}},      // Menu color
    {{3, 0}, {7, 0}},      // Calendar header color
    {{7, 6}, {7, 0}},      // Calendar highlight color
    {{0x20, 6}, {0, 7}},   // Holiday Color
    {{4, 14}, {7, 0}},     // Menu description color
};

// Already holds the background of the palette's menu colour in its high four bits, unlike the
// monochrome value.
constexpr std::uint8_t kHotkeyColour = 0x34;
constexpr std::uint8_t kHotkeyMonochrome = 15;

// Does no range check: f must be one of the named ColorField values, or the read goes past the
// table.
const ColorFieldInfo& info(ColorField f) { return kColorFields[static_cast<int>(f)]; }

}  // namespace

ColorOffsets color_offsets(ColorField f) { return {info(f).background, info(f).foreground}; }

const char* color_label(ColorField f) { return info(f).label; }

ConfigArea::ConfigArea() {
  // Blanks make the text fields and dates read as empty, and leave the validity byte unequal to
  // 'c'.
  bytes_.fill(' ');
  bytes_[config_offset::terminator] = 0;
}

ConfigArea ConfigArea::defaults(Palette p) {
  ConfigArea a;
  a.bytes_[config_offset::nag_string] = '*';
  a.bytes_[config_offset::nag_string + 1] = '*';
  a.set_lcd_display(false);
  a.set_printer_handles_graphics(false);
  a.set_automatic_paragraph_format(false);
  a.bytes_[config_offset::validity] = kConfigValid;
  // Must follow set_lcd_display(false): the monochrome palette turns that option on, and the
  // opposite order would switch it off again.
  a.apply_palette(p);
  return a;
}

void ConfigArea::apply_palette(Palette p) {
  for (int i = 0; i < kColorFieldCount; ++i) {
    const PaletteEntry& e = kPalettes[i];
    set_color(static_cast<ColorField>(i), p == Palette::colour ? e.colour : e.monochrome);
  }
  set_menu_hotkey_color(p == Palette::colour ? kHotkeyColour : kHotkeyMonochrome);
  // Works one way only: applying the colour palette later leaves `LCD display` as it is.
  if (p == Palette::monochrome) set_lcd_display(true);
}

ConfigArea ConfigArea::from_stored(const char* text, std::size_t len) {
  ConfigArea a;
  // Never copies more than 97 bytes, so longer input can't reach the terminator. With 50 bytes,
  // offsets 50 to 96 stay blank, and valid() is false.
  std::size_t n = std::min(len, kConfigStoredSize);
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<std::uint8_t>(text[i]);
    a.bytes_[i] = b == 0xFF ? 0 : b;
  }
  a.bytes_[config_offset::terminator] = 0;
  return a;
}

// Editor foreground 0, for example, goes out as FFh at offset 67 and from_stored turns it back
// into 0. A byte that is FFh in memory would also come back as 0, so FFh can't be kept as a value.
std::string ConfigArea::stored() const {
  std::string s(kConfigStoredSize, ' ');
  for (std::size_t i = 0; i < kConfigStoredSize; ++i) {
    std::uint8_t b = bytes_[i];
    s[i] = static_cast<char>(b == 0 ? 0xFF : b);
  }
  return s;
}

// Leading blanks are kept, since they count in the comparison with a note line. A field of blanks
// gives an empty string, which collect_nag_lines matches with every line.
std::string ConfigArea::nag_string() const {
  std::string s;
  for (std::size_t i = 0; i < config_offset::nag_string_size; ++i) {
    std::uint8_t b = bytes_[config_offset::nag_string + i];
    if (b == 0) break;
    s.push_back(static_cast<char>(b));
  }
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// Writes all 40 positions, so a shorter string leaves nothing of a longer earlier one behind.
void ConfigArea::set_nag_string(std::string_view s) {
  for (std::size_t i = 0; i < config_offset::nag_string_size; ++i)
    bytes_[config_offset::nag_string + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
}

namespace {
// Returns all eight characters untrimmed. Dates as "yyyymmdd" then compare correctly as strings,
// and a blank date comes before any real one.
std::string read_date(const std::array<std::uint8_t, kConfigAreaSize>& b, std::size_t off) {
  std::string s(config_offset::date_size, ' ');
  for (std::size_t i = 0; i < config_offset::date_size; ++i) s[i] = static_cast<char>(b[off + i]);
  return s;
}
// Fills exactly eight bytes: a shorter date is padded and a longer one cut, so the neighbouring
// field is never touched.
void write_date(std::array<std::uint8_t, kConfigAreaSize>& b, std::size_t off,
                std::string_view d) {
  for (std::size_t i = 0; i < config_offset::date_size; ++i)
    b[off + i] = i < d.size() ? static_cast<std::uint8_t>(d[i]) : ' ';
}
}  // namespace

std::string ConfigArea::last_carry_date() const {
  return read_date(bytes_, config_offset::last_carry_date);
}
void ConfigArea::set_last_carry_date(std::string_view d) {
  write_date(bytes_, config_offset::last_carry_date, d);
}
std::string ConfigArea::last_note_save_date() const {
  return read_date(bytes_, config_offset::last_note_save_date);
}
void ConfigArea::set_last_note_save_date(std::string_view d) {
  write_date(bytes_, config_offset::last_note_save_date, d);
}

ColorPair ConfigArea::color(ColorField f) const {
  return ColorPair{bytes_[info(f).background], bytes_[info(f).foreground]};
}

void ConfigArea::set_color(ColorField f, ColorPair p) {
  bytes_[info(f).background] = p.background;
  bytes_[info(f).foreground] = p.foreground;
}

// With the colour palette 34h combined with menu background 3 (30h) stays 34h; with the monochrome
// one 0Fh and background 0 give 0Fh.
std::uint8_t ConfigArea::menu_hotkey_attribute() const {
  return static_cast<std::uint8_t>((menu_hotkey_color() | (color(ColorField::menu).background << 4)) &
                                   0xFF);
}

// The colour palette gives background 1 and foreground 6, so 16h. The background byte of `Holiday
// Color` itself plays no part here.
std::uint8_t ConfigArea::holiday_name_attribute() const {
  return ColorPair{color(ColorField::calendar).background, color(ColorField::holiday).foreground}
      .attribute();
}

}  // namespace mv
