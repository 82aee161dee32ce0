/*
 * Converts between phone book entries and vCards. entry_card writes an entry's code page 437
 * fields as a 3.0 card in UTF-8. card_entry goes the other way: it picks one name, address and
 * number from the card, flattens each to single lines and passes them through fitted, which
 * converts and cuts them. What was lost on the way, characters without a counterpart and cut
 * texts, gathers in the CardEntry that is returned.
 */
#include "cli/phone_card.h"

#include "cli/calendar_items.h"
#include "cli/text_out.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

// One line of text: line ends ", ", other control characters blanks, trimmed.
std::string one_line(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The CR of a CR LF pair is skipped so that the pair counts as one line end: "a \r\nb" becomes
    // "a, b".
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (!out.empty()) out += ", ";
    } else {
      out += (c < 0x20 || c == 0x7F) ? ' ' : s[i];
    }
  }
  return trim_blanks(out);
}

// The non-empty texts of parts joined by sep.
std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const std::string& p : parts) {
    const std::string t = trim_blanks(p);
    if (t.empty()) continue;
    if (!out.empty()) out += sep;
    out += t;
  }
  return out;
}

// Component i of a structured value, its values joined with ", ".
std::string component(const std::vector<std::vector<std::string>>& c, std::size_t i) {
  // A component the card leaves out reads as empty, so callers may ask for any index without
  // checking how many there are.
  return i < c.size() ? one_line(joined(c[i], ", ")) : std::string();
}

// FN wins unless it is missing or blank. Otherwise the name is built from N, family name first:
// "Doe;Ann;Lee" gives "Doe, Ann Lee". Empty when neither gives a text.
std::string name_of(const Vcard& c) {
  if (const VcardProperty* fn = c.first("FN")) {
    const std::string name = one_line(text_value(fn->value));
    if (!name.empty()) return name;
  }
  if (const VcardProperty* n = c.first("N")) {
    const auto parts = components(n->value);
    const std::string family = component(parts, 0);
    const std::string given = joined({component(parts, 1), component(parts, 2)}, " ");
    return joined({family, given}, ", ");
  }
  return {};
}

// The first number in card order marked CELL or VOICE, or in a 3.0 card without a TYPE; failing
// that, the first number of whatever type. A fax listed before a mobile is thus passed over, but a
// fax alone is used. Null when the card has no TEL.
const VcardProperty* chosen_tel(const Vcard& c) {
  const std::vector<const VcardProperty*> tels = c.all("TEL");
  for (const VcardProperty* t : tels) {
    if (t->has_type("CELL") || t->has_type("VOICE")) return t;
    if (c.version == "3.0" && t->param("TYPE").empty()) return t;  // 3.0's default type is voice
  }
  return tels.empty() ? nullptr : tels.front();
}

// A 4.0 number is a tel: URI (VALUE=uri, or the text of one); a 3.0 number is text unless
// VALUE=uri says otherwise.
bool tel_uri(const Vcard& c, const VcardProperty& t, const std::string& v) {
  bool uri = c.version == "4.0";
  for (const std::string& value : t.param("VALUE")) uri = value == "uri" || value == "URI";
  // The prefix is required even in a 4.0 card, so a bare number there stays text; number_of counts
  // on it when it drops four characters.
  return uri && v.size() >= 4 && (v.compare(0, 4, "tel:") == 0 || v.compare(0, 4, "TEL:") == 0);
}

std::string number_of(const Vcard& c, const VcardProperty& t) {
  std::string v = one_line(text_value(t.value));
  if (tel_uri(c, t, v)) {
    v = v.substr(4);
    // A tel: URI's parameters: ;ext= is kept as words, the others go.
    std::string ext;
    const std::size_t semi = v.find(';');
    if (semi != std::string::npos) {
      // Each turn takes the parameter between two semicolons: "+1-555-0100;ext=12;phone-context=x"
      // ends as "+1-555-0100 ext. 12".
      for (std::size_t i = semi; i != std::string::npos;) {
        const std::size_t next = v.find(';', i + 1);
        const std::string p =
            v.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
        if (p.rfind("ext=", 0) == 0) ext = p.substr(4);
        i = next;
      }
      v = v.substr(0, semi);
      if (!ext.empty()) v += " ext. " + ext;
    }
  }
  return trim_blanks(v);
}

// text (UTF-8) in code page 437, cut to width; a cut is told in *cuts.
std::string fitted(const std::string& text, std::size_t width, const char* what, CardEntry* out) {
  std::size_t missing = 0;  // utf8_to_cp437 sets its count: each part's is added
  // Converted before it is measured, because in code page 437 a character is one byte; cutting the
  // UTF-8 text could split a character and would count accented letters twice.
  std::string s = utf8_to_cp437(text, &missing);
  out->unmapped += missing;
  if (s.size() > width) {
    std::string kept = trimmed(s.substr(0, width));
    out->cuts.push_back(std::string(what) + " \"" + text + "\" cut to " + std::to_string(width) +
                        " characters: \"" + utf8_line(kept) + "\"");
    s = kept;
  }
  return s;
}

}  // namespace

Vcard entry_card(const PhoneEntry& e, const std::string& uid) {
  Vcard c;
  c.version = "3.0";
  auto add = [&](const char* name, std::string value) {
    VcardProperty p;
    p.name = name;
    p.value = std::move(value);
    c.properties.push_back(std::move(p));
  };
  const std::string name = utf8_line(trim_blanks(trimmed(e.name)));
  // "Doe, Ann" splits into family and given name. Without a comma the whole name becomes the
  // family name.
  const std::size_t comma = name.find(',');
  const std::string family = trim_blanks(name.substr(0, comma));
  const std::string given =
      comma == std::string::npos ? std::string() : trim_blanks(name.substr(comma + 1));
  add("UID", escape_text(uid));
  add("FN", escape_text(name));
  add("N", structured_value({family, given, "", "", ""}));
  std::vector<std::string> lines;
  bool any = false;
  for (const std::string& l : e.address) {
    lines.push_back(utf8_line(trim_blanks(trimmed(l))));
    any = any || !lines.back().empty();
  }
  // The three lines go out as street, locality and region. card_entry puts exactly these first on
  // its three lines, so with postal code and country empty the address comes back line for line.
  // lines[2] needs e.address to have three lines.
  if (any) add("ADR", structured_value({"", "", lines[0], lines[1], lines[2], "", ""}));
  const std::string tel = utf8_line(trim_blanks(trimmed(e.phone)));
  if (!tel.empty()) add("TEL", escape_text(tel));
  return c;
}

CardEntry card_entry(const Vcard& c) {
  CardEntry out;
  out.entry.name = fitted(name_of(c), kPhoneTextWidth, "the name", &out);
  if (const VcardProperty* adr = c.first("ADR")) {
    const auto parts = components(adr->value);
    // Street, then the extended address; the post office box serves only when both are empty.
    // ";Apt 4;1 Main St;Springfield;IL;12345;USA" gives "1 Main St, Apt 4", "12345 Springfield"
    // and "IL, USA".
    std::string street = joined({component(parts, 2), component(parts, 1)}, ", ");
    if (street.empty()) street = component(parts, 0);
    const std::string lines[3] = {street, joined({component(parts, 5), component(parts, 3)}, " "),
                                  joined({component(parts, 4), component(parts, 6)}, ", ")};
    const char* what[3] = {"address line 1", "address line 2", "address line 3"};
    for (int k = 0; k < 3; ++k)
      out.entry.address[static_cast<std::size_t>(k)] =
          fitted(lines[k], kPhoneTextWidth, what[k], &out);
  }
  if (const VcardProperty* tel = chosen_tel(c))
    out.entry.phone = fitted(number_of(c, *tel), kPhoneNumberWidth, "the number", &out);
  return out;
}

}  // namespace mv::cli
