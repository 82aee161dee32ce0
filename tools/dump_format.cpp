// Quoting and parsing of the dump's lines (dump_format.h).
#include <cstdio>
#include <cstdlib>

#include "tools/dump_format.h"

namespace mvdb {

// Appends without clearing out, so a caller can put a word first and then several quoted texts on
// the same line.
void quote(const std::string& bytes, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back('"');
  for (unsigned char c : bytes) {
    // A backslash goes in front of these two, so that parse_line can tell a quote inside a text
    // from the one that closes it.
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out->push_back(static_cast<char>(c));
    } else {
      out->append("\\x");
      // c is unsigned, so c >> 4 stays within 0 to 15 for high bytes too: 0xB3 gives kHex[11] and
      // kHex[3], written \xB3.
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
  out->push_back('"');
}

namespace {

// Gives 0 to 15 for a hex digit of either case, else -1, which parse_line tests for before it uses
// the value.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Texts and the number may follow the word in either order. *number stays -1 when the line has
// none, which a caller can tell from a written 0.
bool parse_line(const std::string& line, std::string* word, std::vector<std::string>* texts,
                long* number, std::string* err) {
  word->clear();
  texts->clear();
  *number = -1;
  std::size_t i = 0, n = line.size();
  while (i < n && line[i] != ' ' && line[i] != '"') word->push_back(line[i++]);
  while (i < n) {
    if (line[i] == ' ' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] != '"') {
      std::size_t start = i;
      while (i < n && line[i] != ' ' && line[i] != '\r') ++i;
      std::string tok = line.substr(start, i - start);
      char* end = nullptr;
      long v = std::strtol(tok.c_str(), &end, 10);
      // At most one number, whole and not negative: "12a" leaves end on the a, and a second number
      // finds *number already at 0 or more.
      if (tok.empty() || *end != '\0' || *number >= 0 || v < 0) {
        *err = "unexpected text \"" + tok + "\"";
        return false;
      }
      *number = v;
      continue;
    }
    ++i;
    std::string t;
    bool closed = false;
    while (i < n) {
      char c = line[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        // A dump writes every control byte as \xHH: a raw one is no part of a valid dump.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
          *err = std::string("a raw control byte ") + hex + "h inside a quoted text (a dump writes it \\x" + hex + ")";
          return false;
        }
        t.push_back(c);
        continue;
      }
      // A backslash as the last byte has nothing to escape; closed is still false, so the line is
      // refused as an unclosed text.
      if (i >= n) break;
      char e = line[i++];
      if (e == '\\' || e == '"') {
        t.push_back(e);
      } else if (e == 'x' && i + 1 < n && hexval(line[i]) >= 0 && hexval(line[i + 1]) >= 0) {
        t.push_back(static_cast<char>(hexval(line[i]) * 16 + hexval(line[i + 1])));
        i += 2;
      } else {
        *err = "bad escape in a quoted text";
        return false;
      }
    }
    if (!closed) {
      *err = "a quoted text is not closed";
      return false;
    }
    texts->push_back(t);
  }
  return true;
}

}  // namespace mvdb
