/*
 * Converts whole texts between code page 437 and UTF-8, one character at a time, with no state
 * kept between calls. On the way out each byte becomes a code point that put_utf8 encodes. On the
 * way in decode_utf8 yields one code point per step, and compose joins an accent to the letter
 * before it. The validity check runs the same decoder, so both directions agree on what counts as
 * malformed.
 */
#include "platform/cp437_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace mv {

namespace {

// The lead byte holds the length mark and the top bits, each further byte six bits: U+00EB gives
// C3h (EBh >> 6 = 3) and ABh (low bits 2Bh).
void put_utf8(char32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (u >> 18)));
    out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// Decodes the sequence at s[i]: its length, or 0 when it is not well-formed.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t* cp) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c = b(i);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // min is the smallest value that needs this length; it exposes overlong forms after decoding.
  // C0h AFh yields 2Fh, below 80h, and is refused.
  std::size_t len;
  char32_t u, min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, u = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, u = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, u = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to s[i + len - 1].
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    u = (u << 6) | (b(i + k) & 0x3F);
  }
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  *cp = u;
  return len;
}

// The composed letter of base + combining accent, for the letters code page 437 holds.
char32_t compose(char32_t base, char32_t mark) {
  struct Pair {
    char32_t base, mark, composed;
  };
  static const Pair kPairs[] = {
      {'a', 0x300, 0xE0}, {'a', 0x301, 0xE1}, {'a', 0x302, 0xE2}, {'a', 0x308, 0xE4},
      {'a', 0x30A, 0xE5}, {'a', 0x303, 0xE3}, {'A', 0x308, 0xC4}, {'A', 0x30A, 0xC5},
      {'c', 0x327, 0xE7}, {'C', 0x327, 0xC7}, {'e', 0x300, 0xE8}, {'e', 0x301, 0xE9},
      {'e', 0x302, 0xEA}, {'e', 0x308, 0xEB}, {'E', 0x301, 0xC9}, {'i', 0x300, 0xEC},
      {'i', 0x301, 0xED}, {'i', 0x302, 0xEE}, {'i', 0x308, 0xEF}, {'n', 0x303, 0xF1},
      {'N', 0x303, 0xD1}, {'o', 0x300, 0xF2}, {'o', 0x301, 0xF3}, {'o', 0x302, 0xF4},
      {'o', 0x308, 0xF6}, {'O', 0x308, 0xD6}, {'u', 0x300, 0xF9}, {'u', 0x301, 0xFA},
      {'u', 0x302, 0xFB}, {'u', 0x308, 0xFC}, {'U', 0x308, 0xDC}, {'y', 0x308, 0xFF},
  };
  for (const Pair& p : kPairs) {
    if (p.base == base && p.mark == mark) return p.composed;
  }
  return 0;
}

}  // namespace

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (char ch : cp437) {
    // char may be signed; without the cast bytes from 80h up would turn negative.
    auto b = static_cast<std::uint8_t>(ch);
    put_utf8(b < 0x20 || b == 0x7F ? b : cp437_to_unicode(b), &out);
  }
  return out;
}

// Empty text is valid, since the loop never runs.
bool is_valid_utf8(std::string_view bytes) {
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = decode_utf8(bytes, i, &cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_to_cp437(std::string_view utf8, std::size_t* unmapped) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t missing = 0;
  char32_t prev = 0;  // the last character written, while it may take an accent
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t u;
    std::size_t len = decode_utf8(utf8, i, &u);
    // Skips one byte, not the whole broken sequence, so decoding picks up again at the next byte
    // and a good character there is kept.
    if (len == 0) {
      out.push_back('?');
      ++missing;
      prev = 0;
      ++i;
      continue;
    }
    i += len;
    if (u >= 0x300 && u <= 0x36F) {
      // A nonzero prev means out ends with that very letter, so out.back() exists and is the byte
      // to replace.
      if (char32_t c = prev ? compose(prev, u) : 0) {
        out.back() = static_cast<char>(unicode_to_cp437(c));
        prev = 0;
        continue;
      }
      out.push_back('?');
      ++missing;
      prev = 0;
      continue;
    }
    int b = u < 0x20 || u == 0x7F ? static_cast<int>(u) : unicode_to_cp437(u);
    if (b < 0) {
      out.push_back('?');
      ++missing;
      prev = 0;
      continue;
    }
    out.push_back(static_cast<char>(b));
    // Only an ASCII character can take an accent next; a mark after an already composed letter
    // finds prev 0 and becomes '?'.
    prev = u < 0x80 ? u : 0;
  }
  // Overwrites the caller's value rather than adding to it.
  if (unmapped) *unmapped = missing;
  return out;
}

}  // namespace mv
