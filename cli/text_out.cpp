/*
 * Prepares text for output in two independent steps. utf8_line returns printable ASCII at once and
 * otherwise converts run by run, giving control bytes their glyphs itself; json_string then quotes
 * text that is UTF-8 already. Neither keeps state between calls.
 */
#include "cli/text_out.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

// Writes at most three bytes, so u must not exceed 0xFFFF. The arrow U+2190 becomes E2 86 90.
void put_utf8(char32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (u >> 6)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (u >> 12)));
    out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace

std::string utf8_line(std::string_view cp437) {
  // Most lines are printable ASCII, the same in both.
  bool ascii = true;
  for (char ch : cp437) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(cp437);
  std::string out;
  out.reserve(cp437.size() + 8);
  std::size_t run = 0;
  // Goes one step past the end so that the last run is written too. For "a", 1Bh, "b" the run "a"
  // goes out at i = 1 followed by the arrow, and "b" at i = 3.
  for (std::size_t i = 0; i <= cp437.size(); ++i) {
    const unsigned char c = i < cp437.size() ? static_cast<unsigned char>(cp437[i]) : 0;
    const bool control = i < cp437.size() && (c < 0x20 || c == 0x7F);
    if (i == cp437.size() || control) {
      out += cp437_to_utf8(cp437.substr(run, i - run));
      if (control) put_utf8(c == 0 ? U' ' : cp437_to_unicode(c), &out);
      run = i + 1;
    }
  }
  return out;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // c is unsigned, so bytes from 0x80 up do not land here and UTF-8 sequences pass
        // unchanged.
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace mv::cli
