/*
 * Turns the sync state into text and back, and hashes bytes. save_state writes what state_text
 * builds section by section; load_state hands the file's text to parse_state, which splits it into
 * lines and fields and fills a fresh state. Both directions rely on the same field order and
 * escaping, so a change to one needs the matching change in the other. Since the maps are sorted,
 * equal states give equal text.
 */
#include "cli/sync_state.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/output_file.h"

namespace mv::cli {

namespace {

constexpr const char* kMagic = "morvanda-sync 1";
// 268,435,456 bytes, the limit load_state hands to read_input.
constexpr std::size_t kMostStateBytes = std::size_t{256} << 20;

// Leaves no blank or line feed inside a field, which the splitting in parse_state relies on. "a
// b%" becomes "a%20b%25"; as a real '%' turns into "%25", the lone "%" of an empty text cannot be
// mistaken for one.
std::string escape(std::string_view s) {
  if (s.empty()) return "%";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || u == '%') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On false, *out may hold the part read so far.
bool unescape(std::string_view s, std::string* out) {
  out->clear();
  if (s == "%") return true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      *out += s[i];
      continue;
    }
    // Two digits must follow: at i = 0, "%2" fails with 2 >= 2, while "%20" goes on with 2 < 3.
    if (i + 2 >= s.size()) return false;
    const int h = hex_digit(s[i + 1]), l = hex_digit(s[i + 2]);
    if (h < 0 || l < 0) return false;
    *out += static_cast<char>(h * 16 + l);
    i += 2;
  }
  return true;
}

std::string hex64(std::uint64_t v) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

void put_stamp(std::string* out, const FileStamp& f) {
  *out += ' ';
  *out += hex64(f.hash);
  *out += ' ' + std::to_string(f.size) + ' ' + std::to_string(f.mtime_ns) + ' ' +
          std::to_string(f.inode);
}

void put_section(std::string* out, const char* kind, const VdirState& v) {
  // Without a path the whole section is left out, and parse_state then gives back an empty one.
  if (v.path.empty()) return;
  *out += "vdir ";
  *out += kind;
  *out += ' ' + escape(v.path) + '\n';
  for (const auto& [uid, e] : v.own) {
    *out += "own " + escape(uid) + ' ' + hex64(e.db_hash);
    put_stamp(out, e.file);
    // Left out when empty, which is why parse_state takes 7 or 8 fields in an own line.
    if (!e.key.empty()) *out += ' ' + escape(e.key);
    *out += '\n';
  }
  for (const auto& [name, e] : v.foreign) {
    *out += "foreign " + escape(name);
    put_stamp(out, e.file);
    *out += ' ' + std::to_string(e.pieces.size()) + '\n';
    for (const ForeignPiece& p : e.pieces) {
      switch (p.kind) {
        case ForeignPiece::Kind::block:
          *out += "block " + escape(p.date) + ' ' + std::to_string(p.lines.size()) + '\n';
          for (const std::string& l : p.lines) *out += "line " + escape(l) + '\n';
          break;
        case ForeignPiece::Kind::fixed:
        case ForeignPiece::Kind::variable: {
          const bool fixed = p.kind == ForeignPiece::Kind::fixed;
          *out += fixed ? "fixed " : "variable ";
          *out += std::to_string(p.month) + ' ' + std::to_string(p.a);
          if (!fixed) *out += ' ' + std::to_string(p.b);
          // Missing texts are written as empty ones, so the number of fields stays what
          // parse_state demands.
          for (std::size_t i = 0; i < 2; ++i)
            *out += ' ' + escape(i < p.lines.size() ? p.lines[i] : std::string());
          *out += '\n';
          break;
        }
        case ForeignPiece::Kind::phone:
          *out += "phone";
          for (std::size_t i = 0; i < 5; ++i)
            *out += ' ' + escape(i < p.lines.size() ? p.lines[i] : std::string());
          *out += '\n';
          break;
      }
    }
  }
}

// The fields of one line.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> f;
  std::size_t i = 0;
  // The test is <= so that an empty line still gives one empty field and parse_state can read
  // f[0]. Two blanks in a row give an empty field between them.
  while (i <= line.size()) {
    std::size_t b = line.find(' ', i);
    if (b == std::string_view::npos) b = line.size();
    f.push_back(line.substr(i, b - i));
    i = b + 1;
  }
  return f;
}

// The whole of s must be the number: "12x" fails because from_chars stops early, a value too large
// for T fails with an error code, and an empty text is refused at the start.
template <typename T>
bool number(std::string_view s, T* out, int base = 10) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *out, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The size test comes first and guards the four indexes; at is 3 in an own line and 2 in a foreign
// one.
bool stamp_of(const std::vector<std::string_view>& f, std::size_t at, FileStamp* s) {
  return f.size() >= at + 4 && number(f[at], &s->hash, 16) && number(f[at + 1], &s->size) &&
         number(f[at + 2], &s->mtime_ns) && number(f[at + 3], &s->inode);
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // unsigned char keeps bytes from 80h up from being sign-extended into h, and the product wraps
  // modulo 2^64. The hashes are kept in the state file, so a change to this loop would make saved
  // ones differ from new ones.
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string state_text(const SyncState& s) {
  std::string out = std::string(kMagic) + '\n';
  put_section(&out, "calendar", s.calendar);
  put_section(&out, "contacts", s.contacts);
  out += "end\n";
  return out;
}

// Builds the state in s and moves it to *out at the very end, so *out is untouched on failure.
// section and foreign point to where the next line belongs; foreign stays valid because map
// elements do not move on insertion. pieces_left counts the pieces a foreign line promised, and no
// other record is accepted while some are due.
bool parse_state(std::string_view text, SyncState* out, std::string* error) {
  SyncState s;
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t nl = text.find('\n', i);
    if (nl == std::string_view::npos) {
      *error = "line " + std::to_string(lines.size() + 1) + ": not ended";
      return false;
    }
    lines.push_back(text.substr(i, nl - i));
    i = nl + 1;
  }
  std::size_t n = 0;
  // Captures n by reference, so the message names the line being read, counted from 1.
  auto bad = [&](const char* why) {
    *error = "line " + std::to_string(n + 1) + ": " + why;
    return false;
  };
  if (lines.empty() || lines[0] != kMagic) return bad("not a sync state (or of another version)");
  VdirState* section = nullptr;
  ForeignEntry* foreign = nullptr;
  std::size_t pieces_left = 0;
  bool ended = false;
  for (n = 1; n < lines.size(); ++n) {
    if (ended) return bad("text after the end");
    const std::vector<std::string_view> f = fields(lines[n]);
    const std::string_view kind = f[0];
    if (kind == "end") {
      if (f.size() != 1 || pieces_left != 0) return bad("the end comes too early");
      ended = true;
    } else if (kind == "vdir") {
      if (f.size() != 3 || pieces_left != 0) return bad("a bad vdir line");
      section = f[1] == "calendar" ? &s.calendar : f[1] == "contacts" ? &s.contacts : nullptr;
      if (section == nullptr || !section->path.empty()) return bad("a bad vdir line");
      if (!unescape(f[2], &section->path) || section->path.empty()) return bad("a bad path");
      foreign = nullptr;
    } else if (kind == "own") {
      OwnEntry e;
      std::string uid;
      if (section == nullptr || pieces_left != 0 || f.size() < 7 || f.size() > 8 ||
          !unescape(f[1], &uid) || !number(f[2], &e.db_hash, 16) || !stamp_of(f, 3, &e.file) ||
          (f.size() == 8 && !unescape(f[7], &e.key)))
        return bad("a bad own line");
      section->own[uid] = e;
    } else if (kind == "foreign") {
      std::string name;
      ForeignEntry e;
      if (section == nullptr || pieces_left != 0 || f.size() != 7 || !unescape(f[1], &name) ||
          !stamp_of(f, 2, &e.file) || !number(f[6], &pieces_left))
        return bad("a bad foreign line");
      foreign = &section->foreign[name];
      *foreign = e;
    } else if (kind == "block" || kind == "fixed" || kind == "variable" || kind == "phone") {
      if (foreign == nullptr || pieces_left == 0) return bad("a piece without its file");
      --pieces_left;
      ForeignPiece p;
      std::string t;
      if (kind == "block") {
        std::size_t count = 0;
        if (f.size() != 3 || !unescape(f[1], &p.date) || !number(f[2], &count))
          return bad("a bad block line");
        // Moves n itself past the text lines, so the outer loop goes on after the block; a count
        // larger than what is left ends at the first missing line.
        for (std::size_t k = 0; k < count; ++k) {
          ++n;
          if (n >= lines.size() || lines[n].rfind("line ", 0) != 0 ||
              !unescape(lines[n].substr(5), &t))
            return bad("a block line is missing");
          p.lines.push_back(t);
        }
      } else if (kind == "phone") {
        p.kind = ForeignPiece::Kind::phone;
        if (f.size() != 6) return bad("a bad phone line");
        for (std::size_t k = 1; k < 6; ++k) {
          if (!unescape(f[k], &t)) return bad("a bad phone line");
          p.lines.push_back(t);
        }
      } else {
        const bool fixed = kind == "fixed";
        p.kind = fixed ? ForeignPiece::Kind::fixed : ForeignPiece::Kind::variable;
        // Index of the first name: a fixed line has 3 + 2 = 5 fields, a variable one, with its
        // weekday, 4 + 2 = 6.
        const std::size_t names = fixed ? 3 : 4;
        if (f.size() != names + 2 || !number(f[1], &p.month) || !number(f[2], &p.a) ||
            (!fixed && !number(f[3], &p.b)))
          return bad("a bad holiday line");
        for (std::size_t k = names; k < names + 2; ++k) {
          if (!unescape(f[k], &t)) return bad("a bad holiday line");
          p.lines.push_back(t);
        }
      }
      foreign->pieces.push_back(std::move(p));
    } else {
      return bad("an unknown line");
    }
  }
  if (!ended) {
    // The loop left n one past the last line; stepping back makes the message name the last line
    // there is.
    n = lines.size() - 1;
    return bad("the file is cut short");
  }
  *out = std::move(s);
  return true;
}

SyncState load_state(const std::string& dir) {
  const std::string path = dir + "/" + kSyncStateName;
  struct stat st;
  // lstat does not follow links, so a link to a missing file is not taken for a first pass. Errors
  // other than ENOENT go on to read_input.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return SyncState{};
  const std::string text = read_input(path, kMostStateBytes);
  SyncState s;
  std::string error;
  if (!parse_state(text, &s, &error))
    fail(kUsage, path + ": " + error + "; remove it to start the sync afresh");
  return s;
}

void save_state(const std::string& dir, const SyncState& s) {
  write_output(dir + "/" + kSyncStateName, state_text(s));
}

}  // namespace mv::cli
