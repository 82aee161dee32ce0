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
#include <string>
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

bool is_path_line(const std::string& body) {
  std::size_t i = body.find_first_not_of(" \t");
  if (i == std::string::npos || body.size() - i < 4) return false;
  std::string w = body.substr(i, 4);
  for (char& c : w)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return w == "path";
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

  // The new text: every path line gets the directory appended once at its end (a final ";"
  // is not doubled); without a path line a new one comes first. The alarm line is last.
  std::vector<Line> lines;
  if (chgpath) {
    bool has_path = false;
    for (const Line& l : old_lines) has_path = has_path || is_path_line(l.body);
    if (!has_path) lines.push_back({path_line, eol});
    for (Line l : old_lines) {
      if (is_path_line(l.body)) {
        if (!l.body.empty() && l.body.back() == ';') l.body.pop_back();
        l.body += ";" + vars_.outdir + ";";
        if (l.end.empty()) l.end = eol;
      }
      lines.push_back(std::move(l));
    }
  } else {
    lines = old_lines;
  }
  std::vector<Line> alarm;
  if (autostart) {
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
