// Helpers of the command line's tests: a fixture database in a directory of its own, and the
// real program run as a whole process.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mv::cli::testing {

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the calendar's database in dir (the six default holidays and the configuration
// record, as the calendar's first start makes it) and adds the notes (date "yyyymmdd" ->
// lines, each padded to 74 columns) and phone entries (name, three address lines, number).
struct PhoneFixture {
  std::string name, a1, a2, a3, phone;
};
void make_database(const std::string& dir,
                   const std::map<std::string, std::vector<std::string>>& notes,
                   const std::vector<PhoneFixture>& phones = {});

// The standard fixture of the query tests (see the .cpp for what it holds).
void make_fixture(const std::string& dir);

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs the built morvanda with args (no shell), in working directory cwd, its standard input
// from input, with the environment of the test plus env ("NAME=value"; "NAME=" removes NAME).
// A non-empty faketime ("2024-12-23 10:00:00") fixes its clock.
Result run_morvanda(const std::vector<std::string>& args, const std::string& cwd = ".",
                    const std::vector<std::string>& env = {}, const std::string& input = "",
                    const std::string& faketime = "");

// The path of the built program.
std::string morvanda_path();

// Checks text as folded content lines: every line ends in CR LF, none passes 75 octets, and a
// continuation line's first character after its blank is no UTF-8 continuation byte.
void expect_folded_lines(const std::string& text);

// Reads or writes a whole file.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace mv::cli::testing
