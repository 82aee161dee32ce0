// The interpreter loop, the text rules, set statements, conditions, jumps and endings.
#include "install/interpreter.h"

#include <cstdlib>
#include <utility>

#include "install/critical_prompt.h"
#include "kit/key_reader.h"
#include "platform/critical_error.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::install {

namespace {

// Folds only A to Z, independent of the locale; other bytes compare as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// The limits that set() cuts to and st_set passes to read_quoted: a text of 300 characters for
// %string keeps its first 255, one for %chgpath its first 80.
std::size_t capacity(Var v) {
  switch (v) {
    case Var::string:
      return 255;
    case Var::outdir:
    case Var::indir:
      return 128;
    default:
      return 80;
  }
}

// The keyword order decides between prefixes ("endif" before "end", "getmenu" before
// "getstring"); the set statements' variable names are keywords too.
const Interpreter::Keyword Interpreter::kKeywords[] = {
    {"banner", &Interpreter::st_banner},   {"chdir", &Interpreter::st_chdir},
    {"ask", &Interpreter::st_ask},         {"copy", &Interpreter::st_copy},
    {"hello", &Interpreter::st_hello},     {"display", &Interpreter::st_display},
    {"menu", &Interpreter::st_menu},       {"chgauto", &Interpreter::st_chgauto},
    {"getmenu", &Interpreter::st_getmenu}, {"posmenu", &Interpreter::st_posmenu},
    {"if", &Interpreter::st_if},           {"else", &Interpreter::st_else},
    {"label", &Interpreter::st_label},     {"goto", &Interpreter::st_goto},
    {"endif", &Interpreter::st_endif},     {"pause", &Interpreter::st_pause},
    {"%string", &Interpreter::st_set},     {"%bannerstart", &Interpreter::st_set},
    {"%hellostart", &Interpreter::st_set}, {"%bootdisk", &Interpreter::st_set},
    {"%outdir", &Interpreter::st_set},     {"%indir", &Interpreter::st_set},
    {"%chgpath", &Interpreter::st_set},    {"%autostart", &Interpreter::st_set},
    {"end", &Interpreter::st_end},         {"call", &Interpreter::st_call},
    {"return", &Interpreter::st_return},   {"getstring", &Interpreter::st_getstring},
};

// With no NUL left inside the text, the '\0' that at() returns past the end can only mean the end,
// and the scanning loops rely on that.
Interpreter::Interpreter(std::string_view script, Options opt) : opt_(opt) {
  // The text ends at its first NUL, as the buffer's text does.
  std::size_t n = script.find('\0');
  text_ = std::string(script.substr(0, n == std::string_view::npos ? script.size() : n));
}

// Windows can outlive run(): fail(0, ...) leaves them open, and so does an exception other than
// Stop, which passes through run() uncaught. They are closed here at the latest.
Interpreter::~Interpreter() { close_windows(-1); }

Ending Interpreter::run() {
  // The prompt is the installer's for the run, also when the run ends by an exception.
  struct HandlerScope {
    CriticalHandler previous = set_critical_handler(critical_prompt);
    ~HandlerScope() { set_critical_handler(std::move(previous)); }
  } scope;
  Ending ending = Ending::script_end;
  try {
    prepare_screen();
    for (;;) {
      // Statements normally leave the position at the start of a line, so a line feed here is an
      // empty line. Only one is skipped; a second one stays at the position, matches no keyword
      // and fails below. A comment line goes back to the top of the loop, so one empty line may
      // follow it too.
      if (cur() == '\n') ++pos_;
      skip_blanks();
      if (cur() == ';') {
        next_line();
        continue;
      }
      if (pos_ >= text_.size()) end_with_clear(-1, Ending::script_end);
      // Counted before the statement runs: with a limit of 3000 the 3001st statement stops the run
      // unexecuted. Comment lines do not count.
      if (opt_.max_statements > 0 && ++statements_ > opt_.max_statements) stop(Ending::limit);
      start_ = pos_;
      // The first match in table order wins. The position stays on the keyword, so each handler
      // steps over the word itself and must also move on to the next statement, or the loop would
      // run the same one again.
      const Keyword* k = nullptr;
      for (const Keyword& kw : kKeywords) {
        if (starts_with_nocase(pos_, kw.name)) {
          k = &kw;
          break;
        }
      }
      if (k == nullptr) fail(0, "\nUndefined command:\n     " + statement_text());
      (this->*(k->run))();
    }
  } catch (const Stop& s) {
    // Handlers end the script by throwing Stop from any depth. Other exceptions leave run(), and
    // HandlerScope still restores the previous handler.
    ending = s.ending;
  }
  return ending;
}

// ---- text ----

bool Interpreter::starts_with_nocase(std::size_t i, std::string_view word) const {
  // Past the end at() gives '\0', which equals no character of a keyword, so a word cut off by the
  // end of the script does not match.
  for (std::size_t k = 0; k < word.size(); ++k)
    if (lower(at(i + k)) != lower(word[k])) return false;
  return true;
}

void Interpreter::skip_blanks() {
  while (cur() == ' ' || cur() == '\t') ++pos_;
}

void Interpreter::skip_spaces() {
  while (cur() == ' ') ++pos_;
}

// Gives the index of the line feed itself, or the text's size on a last line without one;
// next_line adds one only in the first case, so the position never passes the size from here.
std::size_t Interpreter::line_end(std::size_t i) const {
  std::size_t e = text_.find('\n', i);
  return e == std::string::npos ? text_.size() : e;
}

void Interpreter::next_line() {
  std::size_t e = line_end(pos_);
  pos_ = e < text_.size() ? e + 1 : e;
}

// Characters beyond max are dropped but still passed over, so the position ends behind the closing
// quote even when the text was cut. A line feed is left unread, so that a following next_line
// moves just past this line and not the one after it.
std::string Interpreter::read_quoted(std::size_t max) {
  std::string t;
  while (cur() != '"' && cur() != '\n' && cur() != '\0') {
    if (t.size() < max) t += cur();
    ++pos_;
  }
  if (cur() == '"') ++pos_;
  return t;
}

// Works on the caller's index and leaves pos_ alone, so a search can read candidates while the
// position still marks the statement. The closing quote is not consumed. Spaces after an unquoted
// name belong to it: "goto a " looks for "a ".
std::string Interpreter::read_name(std::size_t& i, std::size_t max, bool* hit_end) const {
  while (at(i) == ' ') ++i;
  if (at(i) == '"') ++i;
  std::string name;
  while (at(i) != '"' && at(i) != '\n' && at(i) != '\0') {
    if (name.size() < max) name += at(i);
    ++i;
  }
  if (hit_end != nullptr) *hit_end = i >= text_.size();
  return name;
}

long Interpreter::read_number() {
  // The standard conversion: leading white space, an optional sign, digits.
  std::size_t e = line_end(pos_);
  // Only the rest of this line is converted. strtol skips line feeds as white space, so on the
  // whole text a missing number would be taken from a later line. Without digits the result is 0
  // and the position does not move.
  std::string s = text_.substr(pos_, e - pos_);
  const char* b = s.c_str();
  char* end = nullptr;
  long v = std::strtol(b, &end, 10);
  pos_ += static_cast<std::size_t>(end - b);
  return v;
}

// ---- endings ----

void Interpreter::stop(Ending e) { throw Stop{e}; }

// The count says how many windows the error takes down: 0 leaves them all standing, 1 closes the
// latest, -1 closes everything. The message goes to the output, not to the screen.
void Interpreter::fail(int close, const std::string& message) {
  close_windows(close);
  out_ += message;
  stop(Ending::error);
}

// A negative n is never counted down, so the loop runs until no window is left; an n larger than
// the number of open windows also just empties the list.
void Interpreter::close_windows(int n) {
  while (!windows_.empty() && n != 0) {
    close_window(windows_.back().get());
    if (n > 0) --n;
  }
}

// The raw pointers to the banner, display and menu windows are cleared before the erase, because
// the erase destroys the window and would leave them dangling. A pointer that is not in the list
// is ignored.
void Interpreter::close_window(kit::Window* w) {
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() != w) continue;
    if (banner_ == w) banner_ = nullptr;
    if (display_ == w) display_ = nullptr;
    if (menu_window_ == w) menu_window_ = nullptr;
    windows_.erase(it);  // the window closes as it is destroyed
    return;
  }
}

// Does not return, since stop() throws; callers may rely on nothing after it being run.
void Interpreter::end_with_clear(int close, Ending e) {
  close_windows(close);
  screen().clear(0x07);
  screen().set_cursor(0, 0);
  stop(e);
}

// The list owns the window and the returned pointer only borrows it, until close_window erases it.
// Opening further windows may move the unique_ptrs but not the windows, so earlier pointers stay
// valid.
kit::Window* Interpreter::open(int top, int left, int bottom, int right, int border,
                               std::uint8_t battr, std::uint8_t attr, bool shadow) {
  kit::WindowSpec ws;
  ws.top = top;
  ws.left = left;
  ws.bottom = bottom;
  ws.right = right;
  ws.border = border;
  ws.border_attr = battr;
  ws.attr = attr;
  ws.shadow = shadow;
  windows_.push_back(std::make_unique<kit::Window>(ws));
  return windows_.back().get();
}

int Interpreter::wait_enter_or_esc() {
  for (;;) {
    int k = kit::read_key();
    if (k == key::Enter || k == key::Esc) return k;
  }
}

// ---- variables ----

std::string* Interpreter::var(Var v) {
  switch (v) {
    case Var::string:
      return &vars_.string;
    case Var::bannerstart:
      return &vars_.bannerstart;
    case Var::hellostart:
      return &vars_.hellostart;
    case Var::bootdisk:
      return &vars_.bootdisk;
    case Var::outdir:
      return &vars_.outdir;
    case Var::indir:
      return &vars_.indir;
    case Var::chgpath:
      return &vars_.chgpath;
    case Var::autostart:
      return &vars_.autostart;
  }
  return &vars_.string;
}

// Cuts the value to the target's capacity: 100 characters of %string copied to %bootdisk keep the
// first 80.
void Interpreter::set(Var v, std::string_view value) {
  *var(v) = std::string(value.substr(0, capacity(v)));
}

// The first name in list order wins. A miss returns -1 and leaves *len untouched, so callers start
// it at 0; the position is not moved.
int Interpreter::match_name(std::size_t i, const std::vector<std::string_view>& names,
                            std::size_t* len) const {
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (starts_with_nocase(i, names[k])) {
      *len = names[k].size();
      return static_cast<int>(k);
    }
  }
  return -1;
}

std::string Interpreter::value_of(std::string_view name) const {
  if (equal_nocase(name, "%choice")) return vars_.choice;
  if (equal_nocase(name, "%autostart")) return vars_.autostart;
  if (equal_nocase(name, "%chgpath")) return vars_.chgpath;
  if (equal_nocase(name, "%bootdisk")) return vars_.bootdisk;
  if (equal_nocase(name, "%outdir")) return vars_.outdir;
  if (equal_nocase(name, "%indir")) return vars_.indir;
  if (equal_nocase(name, "%string")) return vars_.string;
  return {};
}

// ---- set statements ----

void Interpreter::st_set() {
  // The two arrays run in parallel: the index found in targets picks the variable in target_vars,
  // so an entry added to one needs its partner at the same place. A match is certain here, because
  // each keyword that kKeywords sends to this handler is also in targets.
  static const std::vector<std::string_view> targets = {"%string",   "%bannerstart", "%hellostart",
                                                        "%bootdisk", "%outdir",      "%indir",
                                                        "%chgpath",  "%autostart"};
  static const Var target_vars[] = {Var::string, Var::bannerstart, Var::hellostart, Var::bootdisk,
                                    Var::outdir, Var::indir,       Var::chgpath,    Var::autostart};
  std::size_t len = 0;
  int t = match_name(pos_, targets, &len);
  pos_ += len;
  Var target = target_vars[t];
  skip_spaces();
  if (cur() != '=') fail(0, "\nMissing = on set variable expression");
  ++pos_;
  skip_spaces();
  if (cur() == '"') {
    ++pos_;
    set(target, read_quoted(capacity(target)));
  } else if (cur() == '%') {
    // %string takes a copy of one of the others; every other variable a copy of %string.
    std::vector<std::string_view> sources;
    // "%outdir = %indir" therefore fails as an undefined variable; it takes two statements, by way
    // of %string.
    if (target == Var::string)
      sources = {"%bootdisk", "%indir", "%outdir", "%autostart", "%chgpath"};
    else
      sources = {"%string"};
    std::size_t n = 0;
    int s = match_name(pos_, sources, &n);
    if (s < 0) fail(0, "\nUndefined variable:\n     " + statement_text());
    set(target, value_of(sources[static_cast<std::size_t>(s)]));
  } else {
    fail(0, "\nMissing start quote on set variable expression");
  }
  next_line();
}

// ---- conditions ----

void Interpreter::st_if() {
  // Steps over the two letters of "if".
  pos_ += 2;
  skip_spaces();
  if (cur() == '(') ++pos_;
  skip_spaces();
  // Stays empty when the condition does not begin with a variable; a literal there, as in "x" ==
  // "x", then fails at the operator check.
  std::string left;
  if (cur() == '%') {
    static const std::vector<std::string_view> names = {
        "%choice", "%autostart", "%chgpath", "%bootdisk", "%outdir", "%indir", "%string"};
    std::size_t n = 0;
    int k = match_name(pos_, names, &n);
    if (k < 0) fail(1, "\nUndefined variable:\n     " + statement_text());
    left = value_of(names[static_cast<std::size_t>(k)]);
    pos_ += n;
  }
  skip_spaces();
  enum { eq, ne, lt, gt } op;
  if (cur() == '=' && at(pos_ + 1) == '=') {
    op = eq;
    pos_ += 2;
  } else if (cur() == '!' && at(pos_ + 1) == '=') {
    op = ne;
    pos_ += 2;
  } else if (cur() == '<') {
    op = lt;
    ++pos_;
  } else if (cur() == '>') {
    op = gt;
    ++pos_;
  } else {
    fail(1, "\nUndefined operator:\n     " + statement_text());
  }
  skip_spaces();
  std::string right;
  if (cur() == '%') {
    // Fewer names than on the left: %outdir, %indir and %string are undefined variables on this
    // side.
    static const std::vector<std::string_view> names = {"%choice", "%autostart", "%chgpath",
                                                        "%bootdisk"};
    std::size_t n = 0;
    int k = match_name(pos_, names, &n);
    if (k < 0) fail(1, "\nUndefined variable:\n     " + statement_text());
    right = value_of(names[static_cast<std::size_t>(k)]);
  } else if (cur() == '\'') {
    // Takes the one character after the quote; a closing quote is not checked.
    if (at(pos_ + 1) != '\0') right = std::string(1, at(pos_ + 1));
  } else if (cur() == '"') {
    ++pos_;
    right = read_quoted(80);
  }
  // Compared over the left text's length, letters without regard to case; the right text's
  // end compares below any character.
  int cmp = 0;
  // "Y" against "Yes" compares one character and is equal, while "Yes" against "Y" meets the end
  // of the right text at 'e' and is greater. An empty left text leaves cmp at 0, and as == also
  // demands a non-empty left, all four operators are then false.
  for (std::size_t i = 0; i < left.size() && cmp == 0; ++i) {
    unsigned char a = static_cast<unsigned char>(lower(left[i]));
    unsigned char b = i < right.size() ? static_cast<unsigned char>(lower(right[i])) : 0;
    cmp = (a > b) - (a < b);
  }
  bool truth = false;
  switch (op) {
    case eq:
      truth = !left.empty() && cmp == 0;
      break;
    case ne:
      truth = cmp != 0;
      break;
    case lt:
      truth = cmp < 0;
      break;
    case gt:
      truth = cmp > 0;
      break;
  }
  next_line();
  if (!truth) skip_to_line({"else", "endif"});
}

// Reached when the lines of a true condition have run down to their else, so the other branch is
// skipped. A false condition does not come here, as its skip has already passed the else line.
void Interpreter::st_else() {
  next_line();
  skip_to_line({"endif"});
}

void Interpreter::st_endif() { next_line(); }

// Skips lines up to and including the first that begins, after spaces and tabs, with one of
// words. There is no nesting: the first such line ends the skip.
void Interpreter::skip_to_line(std::initializer_list<std::string_view> words) {
  while (pos_ < text_.size()) {
    std::size_t i = pos_;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    bool hit = false;
    for (std::string_view w : words) hit = hit || starts_with_nocase(i, w);
    // Moves past the matching line before returning. Were the position left on an else, st_else
    // would run next and skip the very branch that should be executed.
    next_line();
    if (hit) return;
  }
  fail(-1, "\nUnexpected end of file\n" + statement_text());
}

// ---- jumps ----

void Interpreter::st_label() { next_line(); }

void Interpreter::st_goto() {
  std::size_t i = pos_ + 4;
  std::string name = read_name(i, 81, nullptr);
  // Searches from the first line, so jumps go backward as well as forward and the first of two
  // equal labels wins. "label" has to stand at the very start of its line, without blanks before
  // it.
  for (std::size_t line = 0; line < text_.size();) {
    if (starts_with_nocase(line, "label")) {
      std::size_t j = line + 5;
      bool hit_end = false;
      std::string candidate = read_name(j, 81, &hit_end);
      // A label whose name runs into the end of the script ends the search before it is compared;
      // a line feed or a closing quote must follow the name for the label to be found.
      if (hit_end) break;
      if (equal_nocase(candidate, name)) {
        pos_ = line;
        next_line();
        return;
      }
    }
    std::size_t e = line_end(line);
    if (e >= text_.size()) break;
    line = e + 1;
  }
  fail(-1, "\nUnexpected end of file");
}

void Interpreter::st_call() {
  std::size_t i = pos_ + 4;
  std::string name = read_name(i, 81, nullptr);
  for (std::size_t line = 0; line < text_.size();) {
    std::size_t j = line;
    while (at(j) == ' ') ++j;
    if (starts_with_nocase(j, "subroutine")) {
      j += 10;
      std::string candidate = read_name(j, 255, nullptr);
      if (equal_nocase(candidate, name)) {
        // The return position is the line after the call, so it must be taken before pos_ moves to
        // the subroutine. There is one slot only: a call made inside a subroutine overwrites it.
        // "subroutine" is no keyword, so a script that runs into such a line instead of calling it
        // ends with an undefined command.
        next_line();
        return_pos_ = pos_;
        return_set_ = true;
        pos_ = line;
        next_line();
        return;
      }
    }
    std::size_t e = line_end(line);
    if (e >= text_.size()) break;
    line = e + 1;
  }
  fail(-1, "\nUnexpected end of file\n" + statement_text());
}

// The one return position stays after a return (so a second return goes to the same place);
// before the first call there is none.
void Interpreter::st_return() {
  if (!return_set_) fail(-1, "\nreturn without call:\n     " + statement_text());
  pos_ = return_pos_;
}

// ---- ending statements ----

void Interpreter::st_pause() {
  screen().set_cursor_visible(false);
  // Esc closes up to four of the latest windows and ends the run; Enter goes on with the next
  // line.
  if (wait_enter_or_esc() == key::Esc) end_with_clear(4, Ending::escape);
  next_line();
}

void Interpreter::st_end() {
  // The screen is cleared here; no command interpreter is started for it.
  end_with_clear(3, Ending::script_end);
}

}  // namespace mv::install
