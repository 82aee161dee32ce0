// Terminal input to BIOS key codes. Terminals send different byte sequences for one key
// (Home is ESC [ 1 ~ in tmux and screen, ESC [ H or ESC O H in xterm, ESC [ 7 ~ in rxvt);
// the decoder knows the common variants of every key rather than only what the terminal
// description names:
//
//   plain characters     ASCII and UTF-8, code page 437 byte with its US scan code
//   Ctrl+letter          01h-1Ah (09h is Tab, 0Dh Enter, 08h Ctrl+H or Backspace, 7Fh
//                        Backspace); 03h (Ctrl-C) is the break request
//   Alt+key              ESC prefix, or the meta bit on a byte that is not UTF-8
//   cursor and F keys    CSI and SS3 forms of xterm, VT220 / tmux / screen ("~" numbers),
//                        rxvt (lower-case SS3 and CSI letters, "$ ^ @" suffixes), the Linux
//                        console (ESC [ [ A .. E), with xterm modifier parameters
//                        (1 + Shift 1 + Alt 2 + Ctrl 4) and CSI u
//   mouse                xterm SGR reports ESC [ < b ; x ; y M/m and the older X10 form
//
// Focus reports, bracketed-paste marks and unknown sequences are dropped. A lone ESC stays
// pending until more bytes arrive or the reader calls flush() after a short wait.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace mv {

class KeyDecoder {
 public:
  // Backspace sends 08h on some terminals (their description says so); then 08h is
  // Backspace, else Ctrl+H.
  void set_backspace_is_ctrl_h(bool yes) { bs_is_ctrl_h_ = yes; }

  // Adds bytes read from the terminal and decodes every complete unit.
  void feed(std::string_view bytes);
  // Decodes what is pending as complete (a lone ESC becomes Esc).
  void flush();
  // True when bytes wait for the rest of a sequence.
  bool pending() const { return !buf_.empty(); }

  bool has_event() const { return !out_.empty(); }
  InputEvent next_event();

 private:
  // Tries to decode one unit at the front of buf_; returns the bytes used, 0 when more bytes
  // are needed (and !final), or drops an undecodable byte.
  std::size_t decode_one(bool final);
  std::size_t decode_escape(bool final);
  std::size_t decode_csi(std::size_t start, bool alt, bool final);
  std::size_t decode_ss3(std::size_t start, bool alt, bool final);
  void emit_key(int code);
  void emit_char(int cp437, bool alt);
  void emit_unicode(char32_t u, bool alt);
  std::string buf_;
  std::deque<InputEvent> out_;
  bool bs_is_ctrl_h_ = false;
  MouseButton last_pressed_ = MouseButton::left;
};

// The BIOS code of a plain character byte (ASCII or code page 437): scan code of its US key
// << 8 | the byte; bytes without a key have scan code 0.
int bios_code_for_char(std::uint8_t ch);

// The BIOS code of Alt + a character (Alt+X 2D00h, Alt+1 7800h), or 0 when there is none.
int bios_alt_code(std::uint8_t ch);

// Decodes a whole byte string (a test helper and the table's own check): every event, with
// a trailing lone ESC flushed.
std::deque<InputEvent> decode_all(std::string_view bytes, bool backspace_is_ctrl_h = false);

}  // namespace mv
