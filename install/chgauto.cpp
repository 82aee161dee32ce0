// chgauto: adds the installation directory to the path line of the boot drive's
// AUTOEXEC.BAT and the line that loads the alarm program at boot.
//
// The files, on the boot drive D (the first letter of %bootdisk): D:\AUTOEXEC.BAT, the new
// text first written to D:\autoexec.T$P, the old one copied to D:\autoexec.bak. AUTOEXEC.BAT
// is replaced only at the end, by renaming the complete temporary file over it (one step)
// after the backup is complete; until then it is untouched, and a failure at any step leaves
// it as it was.
//
// Lines are kept whole, of any length, each with its own line end (CR LF or LF): lines that do
// not change are written back byte for byte. New lines get the file's line end (CR LF for a
// new file, as DOS text files have).
//
// The path line is the last line that sets the path (PATH followed by a blank, '=' or ';', or
// SET PATH=, in any letter case after leading blanks): the one in force when the machine has
// booted. It gets the directory unless it names it already; a second install adds nothing.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "install/interpreter.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "platform/screen.h"

namespace mv::install {

namespace {

struct Line {
  std::string body;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (the last line of a file without a final line end)
};

std::vector<Line> split_lines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find('\n', i);
    Line l;
    if (e == std::string::npos) e = text.size();
    l.body.assign(text, i, e - i);
    if (e < text.size()) l.end = "\n";
    i = e + 1;
    if (!l.end.empty() && !l.body.empty() && l.body.back() == '\r') {
      l.body.pop_back();
      l.end = "\r\n";
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }

// True when text at i begins with word (upper case) in any letter case.
bool word_at(const std::string& text, std::size_t i, std::string_view word) {
  if (text.size() - std::min(i, text.size()) < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (upper(text[i + k]) != word[k]) return false;
  return true;
}

// A line that sets the path: after leading blanks, PATH followed by a blank, '=' or ';', or
// SET, blanks and PATH=, in any letter case. Returns where the path's value begins (after
// PATH and its blanks and '=', or after SET PATH=), or npos for any other line (PATHOLOGY.EXE,
// a PATH that only shows the path, SET PATH =X, which names another variable).
std::size_t path_value_start(const std::string& body) {
  std::size_t i = 0;
  while (i < body.size() && blank(body[i])) ++i;
  if (word_at(body, i, "SET") && i + 3 < body.size() && blank(body[i + 3])) {
    std::size_t j = i + 3;
    while (j < body.size() && blank(body[j])) ++j;
    return word_at(body, j, "PATH=") ? j + 5 : std::string::npos;
  }
  if (!word_at(body, i, "PATH") || i + 4 >= body.size()) return std::string::npos;
  const char next = body[i + 4];
  if (!blank(next) && next != '=' && next != ';') return std::string::npos;
  std::size_t j = i + 4;
  while (j < body.size() && (blank(body[j]) || body[j] == '=')) ++j;
  return j;
}

// A directory as the path compares it: upper case, without a final backslash (but "C:").
std::string directory_key(std::string d) {
  while (!d.empty() && blank(d.back())) d.pop_back();
  std::size_t i = 0;
  while (i < d.size() && blank(d[i])) ++i;
  d.erase(0, i);
  if (d.size() > 3 && d.back() == '\\') d.pop_back();
  for (char& c : d) c = upper(c);
  return d;
}

// True when the path value (entries separated by ';') names directory dir.
bool names_directory(const std::string& value, const std::string& dir) {
  const std::string want = directory_key(dir);
  std::size_t i = 0;
  while (i <= value.size()) {
    std::size_t e = value.find(';', i);
    if (e == std::string::npos) e = value.size();
    if (directory_key(value.substr(i, e - i)) == want) return true;
    i = e + 1;
  }
  return false;
}

// The path line with dir added at the end of its value: trailing blanks and one final ';'
// dropped, then ";dir;" (or "dir;" when the value is empty).
std::string with_directory(std::string body, std::size_t value_start, const std::string& dir) {
  while (body.size() > value_start && blank(body.back())) body.pop_back();
  if (body.size() > value_start && body.back() == ';') body.pop_back();
  if (body.size() > value_start) return body + ";" + dir + ";";
  // No value ("PATH;", "SET PATH="): the keyword and its separator, then the directory.
  body.resize(value_start);
  if (!body.empty() && body.back() != '=' && !blank(body.back())) body += ' ';
  return body + dir + ";";
}

bool same_line(const std::string& a, const std::string& b) {
  return directory_key(a) == directory_key(b);
}

bool is_yes(const std::string& v) { return !v.empty() && v[0] == 'Y'; }

// Reads the whole file; false on a failure.
bool read_all(File& f, std::string* text) {
  std::int64_t n = f.size();
  if (n < 0) return false;
  text->assign(static_cast<std::size_t>(n), '\0');
  std::size_t got = 0;
  while (got < text->size()) {
    long r = f.read_at(got, text->data() + got, text->size() - got);
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  text->resize(got);
  return true;
}

}  // namespace

void Interpreter::st_chgauto() {
  next_line();
  const bool chgpath = is_yes(vars_.chgpath);
  const bool autostart = is_yes(vars_.autostart);
  // Nothing to add: AUTOEXEC.BAT stays exactly as it is, and no other file is written.
  if (!chgpath && !autostart) return;

  const std::string d = vars_.bootdisk.empty() ? std::string() : vars_.bootdisk.substr(0, 1);
  const std::string bat = d + ":\\AUTOEXEC.BAT";
  const std::string tmp = d + ":\\autoexec.T$P";
  const std::string bak = d + ":\\autoexec.bak";
  std::string host_bat, host_tmp, host_bak;
  const bool drive_ok =
      dos_to_host(bat, &host_bat) && dos_to_host(tmp, &host_tmp) && dos_to_host(bak, &host_bak);
  FileSystem& fs = file_system();

  const std::string ringot =
      vars_.outdir + (!vars_.outdir.empty() && vars_.outdir.back() == '\\' ? "RINGOT" : "\\RINGOT");
  const std::string path_line = "path " + vars_.outdir + ";";

  // Writes lines to f from *off; false on a failure.
  auto write_lines = [](File& f, std::uint64_t* off, const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      std::string s = l.body + l.end;
      if (s.empty()) continue;
      if (f.write_at(*off, s.data(), s.size()) != static_cast<long>(s.size())) return false;
      *off += s.size();
    }
    return true;
  };

  // No AUTOEXEC.BAT: a new one with the new lines, and no backup.
  if (!drive_ok || !fs.exists(host_bat)) {
    std::unique_ptr<File> f;
    if (drive_ok) f = fs.open(host_bat, OpenMode::create);
    if (!f) {
      close_windows(-1);
      out_ += "Could not create " + bat;
      screen().set_cursor(24, 0);
      stop(Ending::error);
    }
    std::vector<Line> lines;
    if (chgpath) lines.push_back({path_line, "\r\n"});
    if (autostart) lines.push_back({ringot, "\r\n"});
    std::uint64_t off = 0;
    if (!write_lines(*f, &off, lines) || f->sync() != 0)
      fail(-1, std::string(chgpath ? "" : "\n") + "Error writing " + bat);
    return;
  }

  std::unique_ptr<File> in = fs.open(host_bat, OpenMode::read_only);
  std::string old_text;
  if (!in || !read_all(*in, &old_text)) fail(-1, "\nCannot open " + bat);
  in.reset();
  const std::vector<Line> old_lines = split_lines(old_text);
  const std::string eol = old_lines.empty() || old_lines[0].end.empty() ? "\r\n" : old_lines[0].end;

  // The new text. The last path line is the one in force at boot: it gets the directory at the
  // end of its value, unless it names the directory already; without a path line a new one
  // comes first. The alarm line is last, unless the file has it already. Every other line
  // stays byte for byte, so a second install changes nothing.
  std::vector<Line> lines = old_lines;
  if (chgpath) {
    std::size_t in_force = lines.size(), value_start = std::string::npos;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::size_t v = path_value_start(lines[i].body);
      if (v != std::string::npos) {
        in_force = i;
        value_start = v;
      }
    }
    if (in_force == lines.size()) {
      lines.insert(lines.begin(), Line{path_line, eol});
    } else if (!names_directory(lines[in_force].body.substr(value_start), vars_.outdir)) {
      Line& l = lines[in_force];
      l.body = with_directory(l.body, value_start, vars_.outdir);
      if (l.end.empty()) l.end = eol;
    }
  }
  bool has_alarm = false;
  for (const Line& l : lines) has_alarm = has_alarm || same_line(l.body, ringot);
  std::vector<Line> alarm;
  if (autostart && !has_alarm) {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
    alarm.push_back({ringot, eol});
  }

  std::unique_ptr<File> t = fs.open(host_tmp, OpenMode::create);
  if (!t) fail(-1, "\n  Could not open " + tmp);
  std::uint64_t off = 0;
  bool ok = write_lines(*t, &off, lines);
  if (!ok || !write_lines(*t, &off, alarm) || t->sync() != 0) {
    t.reset();
    fs.remove(host_tmp);
    fail(-1, std::string(!ok && chgpath ? "" : "\n") + "Error writing " + tmp);
  }
  t.reset();

  // The backup holds the old AUTOEXEC.BAT line for line before anything replaces it.
  std::unique_ptr<File> b = fs.open(host_bak, OpenMode::create);
  if (!b) fail(-1, "\nCannot open " + bak);
  if (b->write_at(0, old_text.data(), old_text.size()) != static_cast<long>(old_text.size()) ||
      b->sync() != 0) {
    fail(-1, "\nError writing " + bak);
  }
  b.reset();

  if (fs.rename(host_tmp, host_bat) != 0)
    fail(-1, "\nCould not rename " + tmp + " to " + bat + "\nAUTOEXEC.BAT is unchanged");
}

}  // namespace mv::install
