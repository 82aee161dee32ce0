// The install script interpreter: one script text, nine variables, and the statements that
// draw the installer's windows, ask the user and install the package.
//
// The language. A script is one text of at most kScriptMax characters, lines ended by a line
// feed. Each statement is one line: optional spaces and tabs, then a keyword compared without
// regard to case and as a prefix (the first keyword of kKeywords that the text begins with
// decides; nothing is tested after it). A ";" starts a comment line; one empty line between
// statements is allowed, a second one (or a line of spaces) is an undefined command.
//   %var = "text"     set a variable (or %var = %string; %string = %outdir and the like)
//   banner "t"        the title window           hello "t" / display "t"  text windows
//   posmenu r c       menu position              menu 1 "item"  a menu block (measured, shown)
//   getmenu "4"       choose from the menu       getstring n / ask "prompt" n  read %string
//   copy NAME         %indir\NAME to %outdir     chdir %outdir / chgauto
//   if %v == "x"      also != < >, with or without parentheses; else / endif; no nesting
//   label / goto      jumps from the script's first line; call "s" / subroutine "s" / return
//   pause / end
// Quoted texts end at the next double quote, a line feed or the end of the script. Values
// longer than their variable's capacity are cut to it.
//
// Ending. The installation ends by `end`, the end of the script, Esc at a pause, hello or menu,
// Abort in the critical-error prompt, or a script error. Every ending closes the windows it
// names and leaves its message (if any) in output(), which the program prints on the plain
// terminal; nothing is undone (copied files stay). Statements never run a host shell.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/window.h"

namespace mv::install {

// The script's largest length in characters (its buffer holds one more, the terminating NUL).
inline constexpr std::size_t kScriptBuffer = 5000;
inline constexpr std::size_t kScriptMax = kScriptBuffer - 1;

// The variables and their capacities.
enum class Var { string, bannerstart, hellostart, bootdisk, outdir, indir, chgpath, autostart };
std::size_t capacity(Var v);

struct Variables {
  std::string string;
  std::string bannerstart = "2";
  std::string hellostart = "7";
  std::string bootdisk;
  std::string outdir;
  std::string indir;
  std::string chgpath = "N";
  std::string autostart = "N";
  std::string choice;  // one character after a getmenu, empty before
};

// How an installation ended.
enum class Ending {
  script_end,  // end of the script or `end`
  escape,      // Esc at a pause, hello or menu
  error,       // a script or file error (its message is in output())
  abort,       // Abort in the critical-error prompt
  limit,       // the statement limit of Options was reached
};

struct Options {
  // Statements run before the installation is stopped (Ending::limit); 0: no limit. Tests that
  // run random scripts use it so that a script's endless loop ends.
  long max_statements = 0;
};

class Interpreter {
 public:
  explicit Interpreter(std::string_view script, Options opt = {});
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Prepares the installer's screen and runs the script to its end. Registers the installer's
  // critical-error prompt for the run and puts the previous handler back afterwards.
  Ending run();

  // What the installation printed: its error messages, as they appear on the terminal after it.
  const std::string& output() const { return out_; }
  const Variables& vars() const { return vars_; }
  Variables& vars() { return vars_; }
  int open_windows() const { return static_cast<int>(windows_.size()); }

 private:
  struct Stop {
    Ending ending;
  };
  using Handler = void (Interpreter::*)();
  struct Keyword {
    const char* name;
    Handler run;
  };
  static const Keyword kKeywords[];

  // Script text.
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  char cur() const { return at(pos_); }
  bool starts_with_nocase(std::size_t i, std::string_view word) const;
  void skip_blanks();  // spaces and tabs
  void skip_spaces();  // spaces only
  void next_line();    // to the start of the next line (or the end)
  std::size_t line_end(std::size_t i) const;
  std::string rest_from(std::size_t i) const { return i < text_.size() ? text_.substr(i) : ""; }
  std::string statement_text() const { return rest_from(start_); }
  // A quoted text from the position (just after its opening quote): up to the next double
  // quote, line feed or end; the position is left after the closing quote when there is one.
  std::string read_quoted(std::size_t max);
  // A name after a keyword: spaces, an optional opening quote, then up to a quote, a line
  // feed or the end, at most max characters. Sets *hit_end when the end of the script came
  // first.
  std::string read_name(std::size_t& i, std::size_t max, bool* hit_end) const;
  long read_number();

  // Endings.
  [[noreturn]] void stop(Ending e);
  // Closes close windows (-1: all), adds message to the output and ends with a script error.
  [[noreturn]] void fail(int close, const std::string& message);
  void close_windows(int n);  // the n most recent ones; -1 all
  void end_with_clear(int close, Ending e);

  // Variables.
  std::string* var(Var v);
  void set(Var v, std::string_view value);
  // Matches a variable name at position i among names; returns its index or -1, and the
  // length matched.
  int match_name(std::size_t i, const std::vector<std::string_view>& names, std::size_t* len) const;
  std::string value_of(std::string_view name) const;

  // Statements (interpreter.cpp).
  void st_set();
  void st_if();
  void st_else();
  void st_endif();
  void st_label();
  void st_goto();
  void st_call();
  void st_return();
  void st_pause();
  void st_end();
  void skip_to_line(std::initializer_list<std::string_view> words);
  // Statements on the screen (screen_commands.cpp).
  void prepare_screen();
  void st_banner();
  void st_hello();
  void st_display();
  void text_block(bool display);
  std::string substitute_line(std::size_t* width);
  void st_posmenu();
  void st_menu();
  void st_getmenu();
  void st_getstring();
  void st_ask();
  void read_field(int row, int col, int n, int top, int left, int bottom, int right,
                  std::string_view prompt);
  // Statements on files (file_commands.cpp, chgauto.cpp).
  void st_copy();
  void st_chdir();
  void st_chgauto();

  // Windows.
  kit::Window* open(int top, int left, int bottom, int right, int border, std::uint8_t battr,
                    std::uint8_t attr, bool shadow);
  void close_window(kit::Window* w);
  int wait_enter_or_esc();

  std::string text_;
  Options opt_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::size_t return_pos_ = 0;
  bool return_set_ = false;  // a call has set return_pos_
  long statements_ = 0;
  Variables vars_;
  std::string out_;

  // Screen state.
  std::vector<std::unique_ptr<kit::Window>> windows_;  // in the order of opening
  kit::Window* banner_ = nullptr;
  kit::Window* display_ = nullptr;
  kit::Window* menu_window_ = nullptr;
  int menu_row_ = 0;
  int menu_col_ = 0;
  struct MenuItem {
    char tag;
    std::string text;
  };
  std::vector<MenuItem> menu_items_;
  std::size_t menu_widest_ = 0;
  char default_tag_ = 0;
  bool menu_defined_ = false;
};

}  // namespace mv::install
