/*
 * Compiles the help text into topics in one pass over its lines, followed by a check of the
 * cross-references. Text goes to the last page of the last topic; a page mark, a new category or
 * the end of the source closes that page, which trims and measures it. Faults are collected and
 * the pass goes on, so one run can report many. Cross-references wait until all names are known,
 * so they may point forward.
 */
#include "setup/help/help_source.h"

#include <charconv>
#include <map>

namespace mv::setup {

namespace {

// One use of a cross-reference, kept with its line until the whole source has been read.
struct RefUse {
  int line;
  std::string name;
};

// "@ <number> <name>" into its parts; false when malformed.
bool parse_header(std::string_view rest, int* number, std::string* name) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  std::size_t j = i;
  while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
  // A blank must follow the digits. "@ 1 " still passes with an empty name, which the caller then
  // reports as a fault of the name's length.
  if (j == i || j >= rest.size() || rest[j] != ' ') return false;
  long v = 0;
  // A number too big for long leaves v at 0, which the range test below refuses. The limit of five
  // digits also refuses "000001".
  std::from_chars(rest.data() + i, rest.data() + j, v);
  if (j - i > 5 || v < 1 || v > 65535) return false;
  *number = static_cast<int>(v);
  while (j < rest.size() && rest[j] == ' ') ++j;
  std::string_view n = rest.substr(j);
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  *name = std::string(n);
  return true;
}

}  // namespace

std::vector<kit::HelpTopic> compile_help_source(std::string_view source, const HelpLimits& limits,
                                                std::vector<HelpSourceError>* errors) {
  std::vector<kit::HelpTopic> topics;
  std::vector<int> topic_lines;
  std::map<int, int> number_line;
  std::map<std::string, int> name_line;
  std::vector<RefUse> refs;
  // errors is used at the first fault, so the caller must pass a real vector.
  auto fault = [&](int line, std::string msg) { errors->push_back({line, std::move(msg)}); };

  // Drops the blank lines at the end of the current page; an empty page is a fault.
  int page_line = 0;
  auto close_page = [&](int at) {
    if (topics.empty()) return;
    std::vector<std::string>& page = topics.back().pages.back();
    while (!page.empty() && page.back().find_first_not_of(' ') == std::string::npos)
      page.pop_back();
    if (page.empty()) fault(at, "empty page in category \"" + topics.back().name + "\"");
    if (static_cast<int>(page.size()) > limits.rows)
      fault(page_line, "page of " + std::to_string(page.size()) + " lines, the help window shows " +
                           std::to_string(limits.rows));
  };

  // A faulty text line still counts as text, so that it is reported once.
  auto keep = [&](std::string_view line) {
    if (!topics.empty()) topics.back().pages.back().emplace_back(line);
  };

  int lineno = 0;
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t lf = source.find('\n', pos);
    // A last line without LF runs to the end of the source, and a final LF does not produce an
    // extra empty line.
    std::string_view line = source.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    pos = lf == std::string_view::npos ? source.size() : lf + 1;
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The length and character tests come before the '@' tests, so they apply to comment lines as
    // well.
    if (line.size() > kit::kHelpLineMax) {
      fault(lineno, "line of " + std::to_string(line.size()) + " characters, at most " +
                        std::to_string(kit::kHelpLineMax));
      keep(line);
      continue;
    }
    bool bad_char = false;
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      // A tab counts as a control character here, and 0x7F is refused too.
      if (u < 0x20 || u >= 0x7F) bad_char = true;
    }
    if (bad_char) {
      fault(lineno, "control or non-ASCII character");
      keep(line);
      continue;
    }
    // Must come before the general '@' test, which would report a comment as an unknown line.
    if (line.starts_with("@#")) continue;
    if (line.starts_with("@")) {
      int number = 0;
      std::string name;
      if (!line.starts_with("@ ") || !parse_header(line.substr(1), &number, &name)) {
        fault(lineno, "unknown '@' line (a category starts with \"@ <number> <name>\")");
        continue;
      }
      if (name.empty() || name.size() >= kit::kHelpNameSize) {
        fault(lineno, "category name must have 1 to " + std::to_string(kit::kHelpNameSize - 1) +
                          " characters");
        continue;
      }
      if (name.find('^') != std::string::npos) {
        fault(lineno, "category name with '^'");
        continue;
      }
      // Has to run before the new topic is added, because close_page works on the last topic.
      close_page(lineno);
      if (auto it = number_line.find(number); it != number_line.end())
        fault(lineno, "category " + std::to_string(number) + " given twice (first on line " +
                          std::to_string(it->second) + ")");
      if (auto it = name_line.find(name); it != name_line.end())
        fault(lineno, "category name \"" + name + "\" given twice (first on line " +
                          std::to_string(it->second) + ")");
      // emplace keeps an existing entry, so a third use of a number or name still points to the
      // line of the first.
      number_line.emplace(number, lineno);
      name_line.emplace(name, lineno);
      // Each topic starts with one empty page, so pages.back() is valid from here on.
      topics.push_back(kit::HelpTopic{number, name, {{}}});
      topic_lines.push_back(lineno);
      page_line = lineno + 1;
      continue;
    }
    if (topics.empty()) {
      if (line.find_first_not_of(' ') != std::string_view::npos)
        fault(lineno, "text before the first category");
      continue;
    }
    // Only the exact line "*P" ends a page. Other lines that read as a page or category end, such
    // as "*Page", are faults below.
    if (line == "*P") {
      close_page(lineno);
      topics.back().pages.emplace_back();
      page_line = lineno + 1;
      continue;
    }
    if (kit::help_page_end(line) || kit::help_category_end(line)) {
      fault(lineno, "a text line may not begin with \"*P\" or \"*E\"");
      keep(line);
      continue;
    }
    // The width is measured without the '^' marks, while the page keeps the line with its marks.
    const std::string shown = kit::shown_help_line(line);
    if (static_cast<int>(shown.size()) > limits.width) {
      fault(lineno, "text " + std::to_string(shown.size()) +
                        " characters wide, the help window shows " + std::to_string(limits.width));
      keep(line);
      continue;
    }
    for (const kit::HelpSpan& sp : kit::split_help_line(line))
      if (sp.xref) refs.push_back({lineno, sp.text});
    topics.back().pages.back().emplace_back(line);
  }
  // The last page has no mark after it, so it is closed here; with no topics this does nothing.
  close_page(lineno);
  if (topics.empty()) fault(0, "no category");

  // Names must match exactly: "^help^" does not find the category "Help".
  for (const RefUse& r : refs)
    if (!name_line.count(r.name))
      fault(r.line, "cross-reference to \"" + r.name + "\", which no category has");
  return topics;
}

}  // namespace mv::setup
