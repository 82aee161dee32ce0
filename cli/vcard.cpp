/*
 * Reads and writes vCard text. On reading, unfold joins the physical lines into logical ones,
 * parse_line cuts each into group, name, parameters and raw value, and read_vcards gathers them
 * into cards while checking the BEGIN, VERSION and END structure. Values stay escaped throughout,
 * so callers use text_value or components on them after reading, and escape_text or
 * structured_value before write_vcard.
 */
#include "cli/vcard.h"

#include "cli/content_line.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 characters stay as they
// are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A logical line with the number of the physical line it began on, counted from 1, for error
// messages.
struct Line {
  std::string text;
  int number;
};

// The logical lines of text: line ends taken off, folds undone, empty lines dropped.
std::vector<Line> unfold(std::string_view text) {
  std::vector<Line> lines;
  std::size_t i = 0;
  int number = 0;
  while (i < text.size()) {
    std::size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view l = text.substr(i, nl - i);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    ++number;
    i = nl + 1;
    // A line of blanks alone (some writers end a file so) holds nothing.
    if (l.find_first_not_of(" \t") == std::string_view::npos) continue;
    // An indented line with nothing before it is kept as a line of its own, which parse_line then
    // refuses because it starts with no name.
    if ((l[0] == ' ' || l[0] == '\t') && !lines.empty()) {
      lines.back().text.append(l.substr(1));
    } else {
      lines.push_back(Line{std::string(l), number});
    }
  }
  return lines;
}

// RFC 6868: ^n a line end, ^^ a caret, ^' a double quote; any other caret stands as it is.
std::string caret_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Goes left to right and consumes both characters of a pair, so "^^n" yields "^n" and not a
    // caret and a line end.
    if (s[i] == '^' && i + 1 < s.size() &&
        (s[i + 1] == 'n' || s[i + 1] == '^' || s[i + 1] == '\'')) {
      out += s[i + 1] == 'n' ? '\n' : s[i + 1] == '^' ? '^' : '"';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Parses one content line. False with *why.
bool parse_line(const Line& l, VcardProperty* p, std::string* why) {
  const std::string& s = l.text;
  std::size_t i = 0;
  // Takes the longest name at i and moves i past it; false when there is none.
  auto name_at = [&](std::string* out) {
    const std::size_t b = i;
    while (i < s.size() && name_char(s[i])) ++i;
    *out = s.substr(b, i - b);
    return i > b;
  };
  std::string name;
  if (!name_at(&name)) {
    *why = "not a vCard line";
    return false;
  }
  // The first name turns out to be a group only when a dot follows: "item1.TEL:5" has group
  // "item1" and name "TEL".
  if (i < s.size() && s[i] == '.') {
    p->group = name;
    ++i;
    if (!name_at(&name)) {
      *why = "not a vCard line (nothing after the group)";
      return false;
    }
  }
  p->name = upper(name);
  p->line = l.number;
  while (i < s.size() && s[i] == ';') {
    ++i;
    std::string pname;
    if (!name_at(&pname)) {
      *why = p->name + ": a parameter without a name";
      return false;
    }
    VcardParam param;
    if (i >= s.size() || s[i] != '=') {
      param.name = "TYPE";
      param.values.push_back(pname);
      p->params.push_back(std::move(param));
      continue;
    }
    param.name = upper(pname);
    ++i;
    // One round per comma-separated value, so TYPE=HOME,WORK is one parameter with two values, and
    // "TYPE=" has one empty value.
    for (;;) {
      std::string v;
      // Separators inside quotes belong to the value. After the closing quote only ',', ';' or ':'
      // can follow; other text ends the parameters and fails the ':' check below.
      if (i < s.size() && s[i] == '"') {
        const std::size_t close = s.find('"', i + 1);
        if (close == std::string::npos) {
          *why = p->name + ": a quote left open in parameter " + param.name;
          return false;
        }
        v = s.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t b = i;
        while (i < s.size() && s[i] != ',' && s[i] != ';' && s[i] != ':') ++i;
        v = s.substr(b, i - b);
      }
      param.values.push_back(caret_decoded(v));
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    p->params.push_back(std::move(param));
  }
  if (i >= s.size() || s[i] != ':') {
    *why = p->name + ": no ':' before the value";
    return false;
  }
  // The first ':' outside quotes ends the name part; later ones stay in the value.
  p->value = s.substr(i + 1);
  return true;
}

// Splits raw at the unescaped separator sep.
std::vector<std::string_view> split_unescaped(std::string_view raw, char sep) {
  std::vector<std::string_view> parts;
  std::size_t b = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Skips the escaped character but keeps the backslash for text_value: "a\,b,c" splits into
    // "a\,b" and "c". The parts are views into raw, which must outlive them, and an empty raw
    // gives one empty part.
    if (raw[i] == '\\') {
      ++i;
    } else if (raw[i] == sep) {
      parts.push_back(raw.substr(b, i - b));
      b = i + 1;
    }
  }
  parts.push_back(raw.substr(b));
  return parts;
}

void append_param_value(std::string_view v, std::string* out) {
  std::string clean;
  // Whether quotes are needed is known only after the whole value has been seen, hence the
  // separate copy.
  bool quote = false;
  for (char c : v) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || u < 0x20 || u == 0x7F) c = ' ';
    if (c == ',' || c == ';' || c == ':') quote = true;
    clean += c;
  }
  if (quote) *out += '"';
  *out += clean;
  if (quote) *out += '"';
}

}  // namespace

std::vector<std::string> VcardProperty::param(std::string_view pname) const {
  std::vector<std::string> out;
  for (const VcardParam& p : params)
    if (p.name == pname) out.insert(out.end(), p.values.begin(), p.values.end());
  return out;
}

// A quoted TYPE="cell,voice" arrives from the parser as one value, so it is split here to match
// either word.
bool VcardProperty::has_type(std::string_view type) const {
  for (const std::string& v : param("TYPE"))
    for (std::string_view t : split_unescaped(v, ','))
      if (same_letters(t, type)) return true;
  return false;
}

// The pointer goes into properties and holds only while that list is unchanged.
const VcardProperty* Vcard::first(std::string_view pname) const {
  for (const VcardProperty& p : properties)
    if (p.name == pname) return &p;
  return nullptr;
}

std::vector<const VcardProperty*> Vcard::all(std::string_view pname) const {
  std::vector<const VcardProperty*> out;
  for (const VcardProperty& p : properties)
    if (p.name == pname) out.push_back(&p);
  return out;
}

bool read_vcards(std::string_view text, std::vector<Vcard>* out, std::string* error) {
  if (text.find('\0') != std::string_view::npos) {
    *error = "holds a NUL byte; not vCard text";
    return false;
  }
  // Filled locally and moved to *out only at the end, which keeps *out untouched on every failure.
  std::vector<Vcard> cards;
  bool in_card = false;
  bool has_version = false;
  auto at = [](int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
  };
  for (const Line& l : unfold(text)) {
    // After the unfolding: a fold may fall inside a character.
    if (!is_valid_utf8(l.text)) {
      *error = at(l.number, "not UTF-8 text; not vCard");
      return false;
    }
    VcardProperty p;
    std::string why;
    if (!parse_line(l, &p, &why)) {
      *error = at(l.number, why);
      return false;
    }
    // The values of BEGIN, END and VERSION without blanks a writer left after them.
    const std::string_view word =
        std::string_view(p.value).substr(0, p.value.find_last_not_of(" \t") + 1);
    // word is a view into p.value, so it must not be used once p is moved into the card.
    if (p.name == "BEGIN" && same_letters(word, "VCARD")) {
      if (in_card) {
        *error = at(l.number,
                    "BEGIN:VCARD inside the card of line " + std::to_string(cards.back().line));
        return false;
      }
      in_card = true;
      has_version = false;
      cards.emplace_back();
      cards.back().line = l.number;
      continue;
    }
    // Past this check a card is open, so cards.back() below is that card.
    if (!in_card) {
      *error = at(l.number, p.name == "END" ? "END without BEGIN:VCARD"
                                            : "outside BEGIN:VCARD and END:VCARD");
      return false;
    }
    Vcard& card = cards.back();
    if (p.name == "END") {
      if (!same_letters(word, "VCARD")) {
        *error = at(l.number, "END:" + p.value + " in a card");
        return false;
      }
      // Checked at the end because VERSION may stand anywhere in the card; the error names the
      // line of its BEGIN.
      if (!has_version) {
        *error = at(card.line, "the card has no VERSION");
        return false;
      }
      in_card = false;
      continue;
    }
    if (p.name == "BEGIN") {
      *error = at(l.number, "BEGIN:" + p.value + " in a card");
      return false;
    }
    if (p.name == "VERSION") {
      if (word != "3.0" && word != "4.0") {
        *error = at(l.number, "vCard version " + p.value + " (3.0 and 4.0 are read)");
        return false;
      }
      card.version = std::string(word);
      has_version = true;
      continue;
    }
    card.properties.push_back(std::move(p));
  }
  if (in_card) {
    *error = at(cards.back().line, "the card is not ended (no END:VCARD)");
    return false;
  }
  if (cards.empty()) {
    *error = "no BEGIN:VCARD; not vCard";
    return false;
  }
  *out = std::move(cards);
  return true;
}

std::string text_value(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const char c = raw[++i];
    out += (c == 'n' || c == 'N') ? '\n' : c;
  }
  return out;
}

std::vector<std::vector<std::string>> components(std::string_view raw) {
  std::vector<std::vector<std::string>> out;
  // Splits first and unescapes last; the other way round, an escaped ';' or ',' would pass for a
  // separator. "Doe;Ann,Bea" gives {"Doe"} and {"Ann", "Bea"}.
  for (std::string_view c : split_unescaped(raw, ';')) {
    std::vector<std::string> values;
    for (std::string_view v : split_unescaped(c, ',')) values.push_back(text_value(v));
    out.push_back(std::move(values));
  }
  return out;
}

std::string escape_text(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      // Only the CR is dropped here; the LF in the next round writes the "\n".
      continue;  // CR LF is one line end
    } else {
      out += c;
    }
  }
  return out;
}

std::string structured_value(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Empty parts keep their separator, so later components stay in position: "Doe", "", "X"
    // becomes "Doe;;X".
    if (i > 0) out += ';';
    out += escape_text(parts[i]);
  }
  return out;
}

std::string write_vcard(const Vcard& card) {
  std::string out;
  append_folded("BEGIN:VCARD", &out);
  append_folded("VERSION:" + card.version, &out);
  for (const VcardProperty& p : card.properties) {
    std::string line;
    if (!p.group.empty()) line += p.group + ".";
    line += p.name;
    for (const VcardParam& param : p.params) {
      line += ";" + param.name + "=";
      for (std::size_t i = 0; i < param.values.size(); ++i) {
        if (i > 0) line += ',';
        append_param_value(param.values[i], &line);
      }
    }
    line += ':';
    // Added without escaping, since the value must be escaped already; doing it here would double
    // the backslashes.
    line += p.value;
    // The line is folded only once complete, as the fold positions depend on its whole length.
    append_folded(line, &out);
  }
  append_folded("END:VCARD", &out);
  return out;
}

}  // namespace mv::cli
