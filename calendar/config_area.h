// The calendar's configuration area: the 98 bytes kept as the Note field of the record with
// Switch "A" and Date "PARAMETR". It is read at start-up, stays in memory for the run, and is
// written back after a note save, after Setup and after a carry-forward (calendar_db.h).
//
// Layout (offsets in bytes; colour values are colour numbers 0 black .. 15 white, one per byte):
//
//   OFFSET SIZE NAME                          DESCRIPTION
//        0   40 Nag string                    reminder marker, blank-padded
//       40    8 Last carry date               "yyyymmdd" of the last carry-forward
//       48    8 Last note save date           "yyyymmdd" of the last note save; not read
//       56    4 reserved
//       60    1 reserved                      written as a blank
//       61    1 LCD display                   'Y' or 'N'
//       62    1 Calendar color                background
//       63    1 Calendar color                foreground
//       64    1 Spare color                   background (set by the palettes, not read)
//       65    1 Spare color                   foreground
//       66    1 Editor color                  background
//       67    1 Editor color                  foreground
//       68    1 Editor title color            FOREGROUND (note the order)
//       69    1 Editor title color            background
//       70    1 Editor highlight              FOREGROUND
//       71    1 Editor highlight              background
//       72    1 Editor frame color            FOREGROUND
//       73    1 Editor frame color            background
//       74    1 Menu color                    background
//       75    1 Menu color                    foreground
//       76    2 reserved                      written as blanks
//       78    1 Printer handles graphics      'Y' or 'N'
//       79    1 Calendar header color         background
//       80    1 Calendar header color         foreground
//       81    1 Menu hotkey color             foreground of hot letters (colour palette: the
//                                             whole attribute 34h)
//       82    1 Calendar highlight color      background
//       83    1 Calendar highlight color      foreground
//       84    1 Holiday Color                 background (colour palette: 20h, the blank fill)
//       85    1 Holiday Color                 foreground
//       86    1 Menu description color        FOREGROUND
//       87    1 Menu description color        background
//       88    1 Automatic Paragraph Format    'Y' or 'N'
//       89    7 reserved                      written as blanks
//       96    1 validity byte                 'c'; any other value makes the record invalid
//       97    1 terminator                    00h
//
// Storage rule: the area is stored as a zero-terminated field text, so every 00h of offsets
// 0..96 (a black colour) is stored as FFh, and every FFh read back becomes 00h again. The
// stored text is therefore always 97 bytes long. A record shorter than that has lost its
// validity byte and counts as invalid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline constexpr std::size_t kConfigAreaSize = 98;
inline constexpr std::size_t kConfigStoredSize = 97;  // the stored text, without the terminator

// Offsets of the single-byte and text fields.
namespace config_offset {
inline constexpr std::size_t nag_string = 0;
inline constexpr std::size_t nag_string_size = 40;
inline constexpr std::size_t last_carry_date = 40;
inline constexpr std::size_t last_note_save_date = 48;
inline constexpr std::size_t date_size = 8;
inline constexpr std::size_t lcd_display = 61;
inline constexpr std::size_t printer_handles_graphics = 78;
inline constexpr std::size_t menu_hotkey_color = 81;
inline constexpr std::size_t automatic_paragraph_format = 88;
inline constexpr std::size_t validity = 96;
inline constexpr std::size_t terminator = 97;
}  // namespace config_offset

inline constexpr std::uint8_t kConfigValid = 'c';

// The colour pairs of the area, by their setup labels.
enum class ColorField {
  calendar,              // `Calendar color`
  spare,                 // `Spare color`
  editor,                // `Editor color`
  editor_title,          // `Editor title color`
  editor_highlight,      // `Editor highlight`
  editor_frame,          // `Editor frame color`
  menu,                  // `Menu color`
  calendar_header,       // `Calendar header color`
  calendar_highlight,    // `Calendar highlight color`
  holiday,               // `Holiday Color`
  menu_description,      // `Menu description color`
};
inline constexpr int kColorFieldCount = 11;

// Where a pair's two bytes lie in the area.
struct ColorOffsets {
  std::size_t background;
  std::size_t foreground;
};
ColorOffsets color_offsets(ColorField f);

// The setup label of a pair, e.g. "Calendar color".
const char* color_label(ColorField f);

// A colour pair as stored: background and foreground colour numbers (normally 0..15; the colour
// palette's `Holiday Color` background is 32).
struct ColorPair {
  std::uint8_t background = 0;
  std::uint8_t foreground = 0;
  // foreground | background x 16, low 8 bits.
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>((foreground | (background << 4)) & 0xFF);
  }
  // The same pair with background and foreground swapped (menu selection bars).
  ColorPair reversed() const { return ColorPair{foreground, background}; }
  bool operator==(const ColorPair&) const = default;
};

enum class Palette { colour, monochrome };

// The 98-byte configuration area, held in memory with its real zero bytes.
class ConfigArea {
 public:
  // 98 blanks with a zero at offset 97 (not yet a valid area: see defaults()).
  ConfigArea();

  // A new area: blanks, `Nag string` "**", `LCD display`, `Printer handles graphics` and
  // `Automatic Paragraph Format` 'N', validity byte 'c', then the palette applied (the
  // monochrome palette also sets `LCD display` 'Y').
  static ConfigArea defaults(Palette p);

  // Sets every colour of the palette (and, for monochrome, `LCD display` 'Y'); Setup's answer Y
  // to `LCD display` calls this again with the monochrome palette.
  void apply_palette(Palette p);

  // The area from a stored Note field text (len bytes, no terminator needed). FFh becomes 00h;
  // bytes past len stay blank and offset 97 is 00h, so a cut record reads as invalid.
  static ConfigArea from_stored(const char* text, std::size_t len);
  static ConfigArea from_stored(std::string_view text) {
    return from_stored(text.data(), text.size());
  }

  // The text to store as the Note field: offsets 0..96 with every 00h written as FFh
  // (97 bytes, no zero inside).
  std::string stored() const;

  // True when the validity byte is 'c'.
  bool valid() const { return bytes_[config_offset::validity] == kConfigValid; }

  // Raw access by offset (0..97); the setup screen edits fields through these.
  std::uint8_t byte(std::size_t off) const { return bytes_[off]; }
  void set_byte(std::size_t off, std::uint8_t v) { bytes_[off] = v; }
  const std::array<std::uint8_t, kConfigAreaSize>& bytes() const { return bytes_; }

  // `Nag string`: the first 40 characters up to a zero byte, trailing white space removed.
  std::string nag_string() const;
  // Stores s (at most 40 characters kept), blank-padded.
  void set_nag_string(std::string_view s);

  // `Last carry date` and `Last note save date`: 8 characters as stored ("yyyymmdd", or blanks
  // in a new area). The setters take "yyyymmdd".
  std::string last_carry_date() const;
  void set_last_carry_date(std::string_view yyyymmdd);
  std::string last_note_save_date() const;
  void set_last_note_save_date(std::string_view yyyymmdd);

  // The Y/N options: true when the byte is 'Y'.
  bool lcd_display() const { return bytes_[config_offset::lcd_display] == 'Y'; }
  bool printer_handles_graphics() const {
    return bytes_[config_offset::printer_handles_graphics] == 'Y';
  }
  bool automatic_paragraph_format() const {
    return bytes_[config_offset::automatic_paragraph_format] == 'Y';
  }
  void set_lcd_display(bool y) { set_yn(config_offset::lcd_display, y); }
  void set_printer_handles_graphics(bool y) { set_yn(config_offset::printer_handles_graphics, y); }
  void set_automatic_paragraph_format(bool y) {
    set_yn(config_offset::automatic_paragraph_format, y);
  }

  // Colour pairs by setup label.
  ColorPair color(ColorField f) const;
  void set_color(ColorField f, ColorPair p);
  // color(f).attribute().
  std::uint8_t attribute(ColorField f) const { return color(f).attribute(); }

  // `Menu hotkey color`: the stored byte, and the attribute of hot letters in menus: the byte
  // combined with the `Menu color` background (low 8 bits of byte | background x 16).
  std::uint8_t menu_hotkey_color() const { return bytes_[config_offset::menu_hotkey_color]; }
  void set_menu_hotkey_color(std::uint8_t v) { bytes_[config_offset::menu_hotkey_color] = v; }
  std::uint8_t menu_hotkey_attribute() const;

  // Attribute of holiday names in the month view: the `Holiday Color` foreground on the
  // `Calendar color` background.
  std::uint8_t holiday_name_attribute() const;

  bool operator==(const ConfigArea&) const = default;

 private:
  void set_yn(std::size_t off, bool y) { bytes_[off] = y ? 'Y' : 'N'; }
  std::array<std::uint8_t, kConfigAreaSize> bytes_;
};

}  // namespace mv
