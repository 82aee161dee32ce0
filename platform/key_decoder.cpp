/*
 * Turns raw terminal bytes into a queue of input events whose key codes hold a scan code in the
 * high byte and a character in the low byte. feed() appends to a buffer and decodes units from its
 * front; a decoder that returns 0 leaves its bytes there for the next feed(), while flush() forces
 * a result. Units that begin with ESC go to the escape, CSI and SS3 decoders, the others to the
 * character emitters. Keys pass through emit_key(), which drops code 0; mouse and break events
 * join the queue directly.
 */
#include "platform/key_decoder.h"

#include <cctype>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace mv {

namespace {

// US scan codes of the printable ASCII characters 20h-7Eh.
int ascii_scan(std::uint8_t ch) {
  // Each entry holds the plain character, the shifted one and the scan code of the key they share,
  // so '1' and '!' both give 02h.
  static const char* const rows[] = {
      "1!\x02", "2@\x03", "3#\x04", "4$\x05", "5%\x06", "6^\x07", "7&\x08", "8*\x09",
      "9(\x0A", "0)\x0B", "-_\x0C", "=+\x0D", "[{\x1A", "]}\x1B", ";:\x27", "'\"\x28",
      "`~\x29", "\\|\x2B", ",<\x33", ".>\x34", "/?\x35"};
  static const char letters[] = "qwertyuiopasdfghjklzxcvbnm";
  // Runs parallel to letters, so the two must keep the same order: 'a' is at index 10 in both and
  // gives 1Eh.
  static const int letter_scan[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                    0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                    0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  if (ch == ' ') return 0x39;
  int lower = std::tolower(ch);
  for (int i = 0; letters[i]; ++i)
    if (letters[i] == lower) return letter_scan[i];
  for (const char* r : rows)
    if (static_cast<std::uint8_t>(r[0]) == ch || static_cast<std::uint8_t>(r[1]) == ch)
      return static_cast<std::uint8_t>(r[2]);
  return 0;
}

// A key without a character and its codes with Shift, Ctrl and Alt.
struct Special {
  int plain, shift, ctrl, alt;
};
constexpr Special kUp{0x4800, 0x4800, 0x8D00, 0x9800};
constexpr Special kDown{0x5000, 0x5000, 0x9100, 0xA000};
constexpr Special kRight{0x4D00, 0x4D00, 0x7400, 0x9D00};
constexpr Special kLeft{0x4B00, 0x4B00, 0x7300, 0x9B00};
constexpr Special kHome{0x4700, 0x4700, 0x7700, 0x9700};
constexpr Special kEnd{0x4F00, 0x4F00, 0x7500, 0x9F00};
constexpr Special kPgUp{0x4900, 0x4900, 0x8400, 0x9900};
constexpr Special kPgDn{0x5100, 0x5100, 0x7600, 0xA100};
constexpr Special kIns{0x5200, 0x5200, 0x9200, 0xA200};
constexpr Special kDel{0x5300, 0x5300, 0x9300, 0xA300};
constexpr Special kCenter{0x4C00, 0x4C00, 0x8F00, 0x4C00};
constexpr Special kTab{0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr Special kEnter{0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
constexpr Special kEsc{0x011B, 0x011B, 0x011B, 0x0100};
constexpr Special kBackspace{0x0E08, 0x0E08, 0x0E7F, 0x0E00};

Special fkey(int n) {  // n = 1..12
  // F1 to F10 are consecutive in each column, F11 and F12 start new runs: plain F10 is 4400h,
  // plain F11 8500h.
  if (n <= 10) {
    int i = n - 1;
    return Special{(0x3B + i) << 8, (0x54 + i) << 8, (0x5E + i) << 8, (0x68 + i) << 8};
  }
  int i = n - 11;
  return Special{(0x85 + i) << 8, (0x87 + i) << 8, (0x89 + i) << 8, (0x8B + i) << 8};
}

// Modifier bits of the xterm parameter (1 + bits): 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
int special_code(const Special& s, int mods) {
  // A code has room for one modifier, so Alt outranks Ctrl and Ctrl outranks Shift: Alt+Shift+Up
  // (bits 3) gives 9800h.
  if (mods & (2 | 8)) return s.alt;
  if (mods & 4) return s.ctrl;
  if (mods & 1) return s.shift;
  return s.plain;
}

bool is_final(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace

int bios_code_for_char(std::uint8_t ch) { return (ascii_scan(ch) << 8) | ch; }

int bios_alt_code(std::uint8_t ch) {
  if (std::isalpha(ch)) return ascii_scan(ch) << 8;
  // Alt+digit has a range of its own, unrelated to the scan codes of the digits: Alt+3 is 7A00h.
  if (ch >= '1' && ch <= '9') return (0x78 + (ch - '1')) << 8;
  switch (ch) {
    case '0': return 0x8100;
    case '-': return 0x8200;
    case '=': return 0x8300;
    case ' ': return 0x3920;
    case '[': case ']': case ';': case '\'': case '`': case '\\': case ',': case '.': case '/':
      return ascii_scan(ch) << 8;
    default: return 0;
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  buf_.append(bytes);
  while (!buf_.empty()) {
    std::size_t used = decode_one(false);
    // The front unit still lacks bytes; they stay in buf_, and what follows must wait behind them.
    if (used == 0) break;
    buf_.erase(0, used);
  }
}

void KeyDecoder::flush() {
  while (!buf_.empty()) {
    std::size_t used = decode_one(true);
    // Guarantees progress, so the loop ends even if a decoder asks for more.
    if (used == 0) used = 1;
    buf_.erase(0, used);
  }
}

// The queue must not be empty; check has_event() first.
InputEvent KeyDecoder::next_event() {
  InputEvent e = out_.front();
  out_.pop_front();
  return e;
}

void KeyDecoder::emit_key(int code) {
  // Zero marks a combination without a code. Callers pass it on unchecked and rely on its being
  // dropped here.
  if (code == 0) return;
  InputEvent e;
  e.kind = InputEvent::key;
  e.code = code;
  out_.push_back(e);
}

void KeyDecoder::emit_char(int ch, bool alt) {
  // Tested before alt is looked at, so ESC followed by 03h is a break request too.
  if (ch == 0x03) {
    InputEvent e;
    e.kind = InputEvent::brk;
    out_.push_back(e);
    return;
  }
  if (ch < 0x20 || ch == 0x7F) {
    switch (ch) {
      case 0x00: emit_key(alt ? 0 : 0x0300); return;
      // 08h is ambiguous: with the flag set it is Backspace, otherwise Ctrl+H, that is scan code
      // 23h with character 08h.
      case 0x08: emit_key(bs_is_ctrl_h_ ? (alt ? kBackspace.alt : kBackspace.plain)
                                        : (alt ? key::AltH : 0x2308));
        return;
      case 0x09: emit_key(alt ? kTab.alt : kTab.plain); return;
      // A line feed takes the Ctrl+Enter code, not one built from the letter J.
      case 0x0A: emit_key(alt ? kEnter.alt : 0x1C0A); return;
      case 0x0D: emit_key(alt ? kEnter.alt : kEnter.plain); return;
      case 0x1B: emit_key(alt ? kEsc.alt : kEsc.plain); return;
      case 0x1C: emit_key(alt ? 0 : 0x2B1C); return;
      case 0x1D: emit_key(alt ? 0 : 0x1B1D); return;
      case 0x1E: emit_key(alt ? 0 : 0x071E); return;
      case 0x1F: emit_key(alt ? 0 : 0x0C1F); return;
      case 0x7F: emit_key(alt ? kBackspace.alt : kBackspace.plain); return;
      default: {
        // The remaining control codes are Ctrl+letter: 01h maps back to 'a', whose scan code 1Eh
        // gives 1E01h. With alt set, the letter's Alt code is used and Ctrl is lost.
        std::uint8_t letter = static_cast<std::uint8_t>('a' + ch - 1);
        emit_key(alt ? bios_alt_code(letter) : (ascii_scan(letter) << 8) | ch);
        return;
      }
    }
  }
  if (alt) {
    emit_key(ch < 0x80 ? bios_alt_code(static_cast<std::uint8_t>(ch)) : 0);
    return;
  }
  emit_key(bios_code_for_char(static_cast<std::uint8_t>(ch)));
}

void KeyDecoder::emit_unicode(char32_t u, bool alt) {
  if (u < 0x80) {
    emit_char(static_cast<int>(u), alt);
    return;
  }
  // A character whose byte is a control code (the smiley is 01h) would act as that Ctrl key:
  // like one that code page 437 lacks, it gives no key.
  int b = unicode_to_cp437(u);
  if (b < 0x20 || b == 0x7F || alt) return;
  // Bytes from 80h up have no US key, so their scan code is 0: U+00EB becomes byte 89h and code
  // 0089h.
  emit_key(bios_code_for_char(static_cast<std::uint8_t>(b)));
}

std::size_t KeyDecoder::decode_one(bool final) {
  std::uint8_t c = static_cast<std::uint8_t>(buf_[0]);
  if (c == 0x1B) return decode_escape(final);
  if (c < 0x80) {
    emit_char(c, false);
    return 1;
  }
  // UTF-8, or a byte with the meta bit.
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // The byte cannot start a UTF-8 character, so its top bit is read as Alt: F8h is 78h, 'x', and
  // gives Alt+X, 2D00h.
  if (len == 0) {
    emit_char(c & 0x7F, true);
    return 1;
  }
  if (buf_.size() < static_cast<std::size_t>(len)) {
    bool prefix_ok = true;
    for (std::size_t i = 1; i < buf_.size(); ++i)
      if ((static_cast<std::uint8_t>(buf_[i]) & 0xC0) != 0x80) prefix_ok = false;
    // Waits only while the bytes so far could still form a character. E1h followed by 'b' cannot,
    // so it is Alt+A at once and 'b' is decoded by itself.
    if (!final && prefix_ok) return 0;
    emit_char(c & 0x7F, true);
    return 1;
  }
  // The mask strips the length bits of the lead byte. For C3h ABh it leaves 03h, and adding the
  // six bits 2Bh gives U+00EB.
  char32_t u = c & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    std::uint8_t k = static_cast<std::uint8_t>(buf_[i]);
    if ((k & 0xC0) != 0x80) {
      emit_char(c & 0x7F, true);
      // Uses up the lead byte alone, so the bytes after it are decoded anew.
      return 1;
    }
    u = (u << 6) | (k & 0x3F);
  }
  emit_unicode(u, false);
  return len;
}

std::size_t KeyDecoder::decode_escape(bool final) {
  if (buf_.size() == 1) {
    // A lone ESC may be the Esc key or the start of a sequence; only flush() settles it.
    if (!final) return 0;
    emit_key(kEsc.plain);
    return 1;
  }
  std::uint8_t c1 = static_cast<std::uint8_t>(buf_[1]);
  if (c1 == '[') {
    std::size_t n = decode_csi(2, false, final);
    if (n == 0 && final) {
      emit_key(kEsc.plain);
      return 1;
    }
    return n;
  }
  if (c1 == 'O') {
    if (buf_.size() == 2) {
      if (!final) return 0;
      // With nothing after it, ESC O is Alt+O, not an unfinished SS3 sequence.
      emit_key(bios_alt_code('O'));
      return 2;
    }
    return decode_ss3(2, false, final);
  }
  if (c1 == 0x1B) {
    // ESC ESC [ ... : Alt with a cursor or function key (rxvt); else two Esc keys.
    if (buf_.size() == 2) {
      if (!final) return 0;
      emit_key(kEsc.plain);
      return 1;
    }
    std::uint8_t c2 = static_cast<std::uint8_t>(buf_[2]);
    if (c2 == '[') {
      std::size_t n = decode_csi(3, true, final);
      if (n == 0 && final) {
        emit_key(kEsc.plain);
        return 1;
      }
      return n;
    }
    if (c2 == 'O' && buf_.size() > 3) return decode_ss3(3, true, final);
    if (c2 == 'O' && !final) return 0;
    // Only the first ESC is used; the second opens the next unit, so ESC ESC x gives Esc and then
    // Alt+X.
    emit_key(kEsc.plain);
    return 1;
  }
  if (c1 < 0x80) {
    emit_char(c1, true);
    return 2;
  }
  // ESC + UTF-8 character: Alt with a national character has no BIOS code; drop both.
  int len = (c1 & 0xE0) == 0xC0 ? 2 : (c1 & 0xF0) == 0xE0 ? 3 : (c1 & 0xF8) == 0xF0 ? 4 : 1;
  if (buf_.size() < static_cast<std::size_t>(1 + len) && !final) return 0;
  return std::min<std::size_t>(buf_.size(), 1 + len);
}

std::size_t KeyDecoder::decode_ss3(std::size_t p, bool alt, bool final) {
  // ESC O [digits] final
  int mods = 0;
  std::size_t q = p;
  while (q < buf_.size() && std::isdigit(static_cast<unsigned char>(buf_[q]))) {
    mods = mods * 10 + (buf_[q] - '0');
    if (mods > 100000) mods = 100000;  // capped, as the CSI numbers are
    ++q;
  }
  if (q >= buf_.size()) return final ? buf_.size() : 0;
  // The number is 1 plus the modifier bits: ESC O 5 A leaves 4, so Up becomes Ctrl+Up, 8D00h. A
  // missing number or 0 means no modifier.
  int m = mods > 0 ? mods - 1 : 0;
  if (alt) m |= 2;
  char f = buf_[q];
  std::size_t used = q + 1;
  switch (f) {
    case 'A': emit_key(special_code(kUp, m)); break;
    case 'B': emit_key(special_code(kDown, m)); break;
    case 'C': emit_key(special_code(kRight, m)); break;
    case 'D': emit_key(special_code(kLeft, m)); break;
    case 'H': emit_key(special_code(kHome, m)); break;
    case 'F': emit_key(special_code(kEnd, m)); break;
    case 'E': emit_key(special_code(kCenter, m)); break;
    case 'P': emit_key(special_code(fkey(1), m)); break;
    case 'Q': emit_key(special_code(fkey(2), m)); break;
    case 'R': emit_key(special_code(fkey(3), m)); break;
    case 'S': emit_key(special_code(fkey(4), m)); break;
    // rxvt: Ctrl + cursor keys.
    case 'a': emit_key(special_code(kUp, m | 4)); break;
    case 'b': emit_key(special_code(kDown, m | 4)); break;
    case 'c': emit_key(special_code(kRight, m | 4)); break;
    case 'd': emit_key(special_code(kLeft, m | 4)); break;
    // The keypad in application mode.
    case 'M': emit_key(special_code(kEnter, m)); break;
    case 'j': emit_key(0x372A); break;  // Grey *
    case 'k': emit_key(0x4E2B); break;  // Grey +
    case 'm': emit_key(0x4A2D); break;  // Grey -
    // Keypad characters go through emit_char() and so get the code of the same character on the
    // main keyboard, not a keypad scan code.
    case 'n': emit_char('.', false); break;
    case 'o': emit_char('/', false); break;
    case 'X': emit_char('=', false); break;
    default:
      // 'p' to 'y' stand for keypad 0 to 9, so 'r' types '2'.
      if (f >= 'p' && f <= 'y') emit_char('0' + (f - 'p'), false);
      break;  // anything else is dropped
  }
  return used;
}

// p is the index just after the '[': 2, or 3 when a doubled ESC has set alt. The result counts
// from the start of the buffer, ESC included. An unfinished sequence returns 0 to wait for more,
// but when final is set it is swallowed whole without an event.
std::size_t KeyDecoder::decode_csi(std::size_t p, bool alt, bool final) {
  std::size_t size = buf_.size();
  if (p >= size) return final ? size : 0;
  std::uint8_t first = static_cast<std::uint8_t>(buf_[p]);
  // X10 mouse report: ESC [ M cb cx cy.
  if (first == 'M') {
    if (p + 4 > size) return final ? size : 0;
    // X10 adds 32 to each value to keep it printable, and coordinates also count from 1. Taking
    // off 33 makes '!' (21h) row or column 0.
    int cb = static_cast<std::uint8_t>(buf_[p + 1]) - 32;
    int col = static_cast<std::uint8_t>(buf_[p + 2]) - 33;
    int row = static_cast<std::uint8_t>(buf_[p + 3]) - 33;
    // Motion (32) and wheel (64) reports give no event, but their bytes are still used up below.
    if (!(cb & (32 | 64))) {
      InputEvent e;
      e.row = row;
      e.col = col;
      // An X10 release does not name its button, so the last one pressed is reported.
      if ((cb & 3) == 3) {
        e.kind = InputEvent::mouse_release;
        e.button = last_pressed_;
      } else {
        e.kind = InputEvent::mouse_press;
        e.button = (cb & 3) == 0 ? MouseButton::left
                   : (cb & 3) == 1 ? MouseButton::middle : MouseButton::right;
        last_pressed_ = e.button;
      }
      out_.push_back(e);
    }
    return p + 4;
  }
  // Linux console F1-F5: ESC [ [ A .. E.
  if (first == '[') {
    if (p + 1 >= size) return final ? size : 0;
    char f = buf_[p + 1];
    if (f >= 'A' && f <= 'E') emit_key(special_code(fkey(f - 'A' + 1), alt ? 2 : 0));
    return p + 2;
  }
  char prefix = 0;
  std::size_t q = p;
  if (first == '<' || first == '?' || first == '>' || first == '=') {
    prefix = static_cast<char>(first);
    ++q;
  }
  std::vector<int> params;
  // -1 marks an omitted number, which param() replaces by its default; a typed 0 stays 0.
  int cur = -1;
  char fin = 0;
  for (; q < size; ++q) {
    std::uint8_t c = static_cast<std::uint8_t>(buf_[q]);
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      // The cap keeps the next multiplication by ten within int, however many digits arrive.
      if (cur > 100000) cur = 100000;
    } else if (c == ';' || c == ':') {
      params.push_back(cur);
      cur = -1;
    } else if (c == '$' || is_final(c)) {
      // '$' belongs to the intermediate bytes, but rxvt ends shifted keys with it, so it must be
      // tested before that range: ESC [ 3 $ is complete.
      fin = static_cast<char>(c);
      break;
    } else if (c >= 0x20 && c <= 0x2F) {
      // intermediate bytes: keep going
    } else {
      // Not a sequence after all: drop the ESC [ and decode the rest anew.
      return p;
    }
    if (q - p > 32) return q;  // runaway: drop it
  }
  if (fin == 0) return final ? size : 0;
  params.push_back(cur);
  std::size_t used = q + 1;
  auto param = [&](std::size_t i, int def) {
    return i < params.size() && params[i] >= 0 ? params[i] : def;
  };
  // ESC [ 1 ; 5 C has second parameter 5, which leaves 4, Ctrl, and gives Ctrl+Right, 7400h.
  int mods = param(1, 1) - 1;
  // A parameter of 0 would give -1, which has every modifier bit set.
  if (mods < 0) mods = 0;
  if (alt) mods |= 2;

  if (prefix == '<') {
    if (fin != 'M' && fin != 'm') return used;
    int b = param(0, 0);
    if (b & (32 | 64)) return used;  // motion and wheel
    InputEvent e;
    // SGR reports name the button on release as well and tell the two apart by the case of the
    // final letter, so last_pressed_ is not needed.
    e.kind = fin == 'M' ? InputEvent::mouse_press : InputEvent::mouse_release;
    e.button = (b & 3) == 0 ? MouseButton::left
               : (b & 3) == 1 ? MouseButton::middle : MouseButton::right;
    e.col = param(1, 1) - 1;
    e.row = param(2, 1) - 1;
    out_.push_back(e);
    return used;
  }
  if (prefix != 0) return used;  // terminal replies and reports

  if (fin == '~' || fin == '^' || fin == '$' || fin == '@') {
    // rxvt puts the modifier in the final byte instead of a parameter: ESC [ 5 ^ is Ctrl+PgUp,
    // 8400h.
    if (fin == '^') mods |= 4;
    if (fin == '$') mods |= 1;
    if (fin == '@') mods |= 4 | 1;
    int n = param(0, 0);
    switch (n) {
      case 1: case 7: emit_key(special_code(kHome, mods)); break;
      case 2: emit_key(special_code(kIns, mods)); break;
      case 3: emit_key(special_code(kDel, mods)); break;
      case 4: case 8: emit_key(special_code(kEnd, mods)); break;
      case 5: emit_key(special_code(kPgUp, mods)); break;
      case 6: emit_key(special_code(kPgDn, mods)); break;
      case 11: case 12: case 13: case 14: case 15:
        emit_key(special_code(fkey(n - 10), mods)); break;
      // The numbers skip 16 and 22, so the offset grows by one after each gap: 15 is F5, 17 is F6,
      // 21 is F10 and 23 is F11.
      case 17: case 18: case 19: case 20: case 21:
        emit_key(special_code(fkey(n - 11), mods)); break;
      case 23: case 24: emit_key(special_code(fkey(n - 12), mods)); break;
      // rxvt: Shift + F3 .. F10.
      case 25: case 26: emit_key(special_code(fkey(n - 22), mods | 1)); break;
      // 27 and 30 are not in the shifted run, so the offset shifts again: 26 is F4, 28 is F5, 29
      // is F6 and 31 is F7.
      case 28: case 29: emit_key(special_code(fkey(n - 23), mods | 1)); break;
      case 31: case 32: case 33: case 34: emit_key(special_code(fkey(n - 24), mods | 1)); break;
      case 27: {  // xterm modifyOtherKeys: ESC [ 27 ; mods ; code ~
        int m = param(1, 1) - 1;
        int code = param(2, 0);
        // Reorders the parameters into the CSI u form and changes fin, so that control falls
        // through to the branch below. ESC [ 27 ; 5 ; 97 ~ becomes code 97 with Ctrl and yields
        // 1E01h.
        params = {code, m + 1};
        fin = 'u';
        mods = m < 0 ? 0 : m;
        break;
      }
      default: break;  // 200 / 201 (paste marks) and unknown numbers are dropped
    }
    if (fin != 'u') return used;
  }
  if (fin == 'u') {  // CSI code ; mods u
    int code = param(0, 0);
    bool a = (mods & (2 | 8)) != 0;
    // These keys are handled by name to keep their modifiers: as a plain control character,
    // Ctrl+Enter would come out as Enter and not as 1C0Ah.
    if (code == 13) { emit_key(special_code(kEnter, mods)); return used; }
    if (code == 9) { emit_key(special_code(kTab, mods)); return used; }
    if (code == 27) { emit_key(special_code(kEsc, mods)); return used; }
    if (code == 127 || code == 8) { emit_key(special_code(kBackspace, mods)); return used; }
    if (code >= 0x20 && code < 0x7F) {
      int ch = code;
      if (mods & 1) ch = std::toupper(ch);
      // Ctrl+letter is folded to its control code, so Ctrl+C (99) becomes 03h and still ends as a
      // break request. With Alt held too, the Alt code wins.
      if ((mods & 4) && std::isalpha(ch) && !a) {
        emit_char(std::tolower(ch) - 'a' + 1, false);
      } else {
        emit_char(ch, a);
      }
    } else if (code >= 0x80) {
      emit_unicode(static_cast<char32_t>(code), a);
    }
    return used;
  }
  switch (fin) {
    case 'A': emit_key(special_code(kUp, mods)); break;
    case 'B': emit_key(special_code(kDown, mods)); break;
    case 'C': emit_key(special_code(kRight, mods)); break;
    case 'D': emit_key(special_code(kLeft, mods)); break;
    case 'H': emit_key(special_code(kHome, mods)); break;
    case 'F': emit_key(special_code(kEnd, mods)); break;
    case 'E': emit_key(special_code(kCenter, mods)); break;
    case 'G': emit_key(special_code(kCenter, mods)); break;
    case 'P': emit_key(special_code(fkey(1), mods)); break;
    case 'Q': emit_key(special_code(fkey(2), mods)); break;
    case 'R': emit_key(special_code(fkey(3), mods)); break;
    case 'S': emit_key(special_code(fkey(4), mods)); break;
    // Back-tab carries no Shift parameter of its own, so Shift is added here: ESC [ Z gives 0F00h.
    case 'Z': emit_key(special_code(kTab, mods | 1)); break;
    // rxvt: Shift + cursor keys.
    case 'a': emit_key(special_code(kUp, mods | 1)); break;
    case 'b': emit_key(special_code(kDown, mods | 1)); break;
    case 'c': emit_key(special_code(kRight, mods | 1)); break;
    case 'd': emit_key(special_code(kLeft, mods | 1)); break;
    default: break;  // focus reports (I, O) and the rest are dropped
  }
  return used;
}

std::deque<InputEvent> decode_all(std::string_view bytes, bool backspace_is_ctrl_h) {
  KeyDecoder d;
  // Must come before feed(), which decodes at once and reads the flag for each 08h.
  d.set_backspace_is_ctrl_h(backspace_is_ctrl_h);
  d.feed(bytes);
  d.flush();
  std::deque<InputEvent> v;
  while (d.has_event()) v.push_back(d.next_event());
  return v;
}

}  // namespace mv
