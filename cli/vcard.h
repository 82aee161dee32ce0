// vCard text, version 3.0 (RFC 2426) and 4.0 (RFC 6350): a small reader and writer of cards
// as lists of properties. It knows the syntax only; what a card means to the phone list is
// phone_card.h's job.
//
// Reading (read_vcards):
//   - The text is UTF-8 without NUL bytes. Lines end in CR LF or in LF alone. A line that begins
//     with a blank or a tab continues the line before it: the line end and that one character go
//     (RFC 6350 3.2), so a fold may even fall inside a UTF-8 character.
//   - Each unfolded line is a content line:  [group "."] name *(";" param) ":" value
//     A name or group is letters, digits, '-' and '_'; names are case-insensitive and handed out
//     in upper case. A param is  name "=" value *("," value), a value in double quotes when it
//     holds ',', ';' or ':'; RFC 6868's ^n, ^^ and ^' are decoded in param values. A param
//     without '=' (TEL;CELL:...) is taken as TYPE=CELL, as older writers mean it.
//   - A card is BEGIN:VCARD ... END:VCARD holding VERSION:3.0 or VERSION:4.0 (blanks after
//     these three values do not count). Empty lines,
//     and lines of blanks and tabs alone, are passed over wherever they stand.
//   - Refused as a whole (false, *error "line N: why"): text that is not UTF-8 or holds a NUL, a
//     line that is no content line (no ':', an empty or bad name, a quote left open), any line
//     outside a card, BEGIN:VCARD inside a card, a card not ended, a card without VERSION or of
//     another version (2.1 is not read: it escapes and encodes differently), no card at all.
//   - Values are handed out as they stand, still escaped; text_value() and components() undo
//     the escaping of a text or a structured value (\\ \, \; \n \N; a backslash before any other
//     character stands for that character).
//
// Writing (write_vcard): BEGIN:VCARD, VERSION, the properties in their order, END:VCARD, each
// line folded at 75 octets on character boundaries and ended in CR LF (content_line.h). Values
// are written as given: escape_text() and structured_value() make them. Param values holding
// ',', ';' or ':' are quoted; a double quote or a control character in one becomes a blank.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv::cli {

struct VcardParam {
  std::string name;                 // upper case
  std::vector<std::string> values;  // unquoted, decoded
};

struct VcardProperty {
  std::string group;  // as written, empty when none
  std::string name;   // upper case
  std::vector<VcardParam> params;
  std::string value;  // raw (escaped) text after the ':'
  int line = 0;       // the line of the text it began on (reading), 0 otherwise

  // The values of param name (upper case), every one, in order; empty when it is not there.
  std::vector<std::string> param(std::string_view name) const;
  // True when a TYPE value (comma lists split, letter case ignored) is type.
  bool has_type(std::string_view type) const;
};

struct Vcard {
  std::string version = "3.0";            // "3.0" or "4.0"
  std::vector<VcardProperty> properties;  // without BEGIN, END and VERSION
  int line = 0;                           // the line of its BEGIN (reading)

  // The first property of that name (upper case), or null.
  const VcardProperty* first(std::string_view name) const;
  // Every property of that name, in order.
  std::vector<const VcardProperty*> all(std::string_view name) const;
};

// The cards of text, as above. False with *error and *out untouched on malformed text.
bool read_vcards(std::string_view text, std::vector<Vcard>* out, std::string* error);

// A text value's characters, escaping undone.
std::string text_value(std::string_view raw);
// A structured value (N, ADR): its components (split at unescaped ';'), each a list of values
// (split at unescaped ','), escaping undone.
std::vector<std::vector<std::string>> components(std::string_view raw);

// s escaped as a text value: '\' ',' ';' and line ends (LF, CR LF) as \\ \, \; \n.
std::string escape_text(std::string_view s);
// A structured value of one text per component, each escaped.
std::string structured_value(const std::vector<std::string>& parts);

// The card as text.
std::string write_vcard(const Vcard& card);

}  // namespace mv::cli
