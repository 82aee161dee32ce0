// The script language: keywords, text rules, set statements, conditions, jumps, endings and
// its error messages.
#include "install/interpreter.h"

#include <gtest/gtest.h>

#include "install/install_testutil.h"
#include "platform/keys.h"

namespace mv::install {
namespace {

// A row is one whole script with the three results it must give. The run gets no keys, so a row
// cannot hold a statement that waits for one. A script starts from the initial values of the
// variables: %chgpath is "N", which is why false_condition_runs_the_else_part reaches its else
// part without a set statement.
struct LangCase {
  // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits and
  // underscores.
  const char* name;
  const char* script;
  // script_end covers both an end statement and running past the last line, as in
  // one_empty_line_is_allowed.
  Ending ending;
  // Many messages quote the script from the failing statement to its very end, so a line added
  // after that statement changes the expected text too. Others, such as the one for a missing =,
  // quote nothing.
  const char* output;  // exactly
  // nullptr differs from "", which does check that the variable is empty.
  const char* string;  // %string afterwards (nullptr: not checked)
};

// Every case's script sets %string on the paths it takes, so the flow shows in one variable.
const LangCase kLangCases[] = {
    {"keywords_in_any_case", "%STRING = \"a\"\nGOTO x\n%string = \"skipped\"\nLaBeL x\nEND\n",
     Ending::script_end, "", "a"},
    {"one_empty_line_is_allowed", "%string = \"a\"\n\n%string = \"b\"\n", Ending::script_end, "",
     "b"},
    {"two_empty_lines_are_an_undefined_command", "%string = \"a\"\n\n\n%string = \"b\"\n",
     Ending::error, "\nUndefined command:\n     \n%string = \"b\"\n", "a"},
    {"a_line_of_spaces_is_an_undefined_command", "%string = \"a\"\n   \nend\n", Ending::error,
     "\nUndefined command:\n     \nend\n", "a"},
    {"comments_and_leading_blanks", "; note\n\t  %string = \"a\"\n  ; another\nend\n",
     Ending::script_end, "", "a"},
    {"undefined_command_shows_the_rest", "%string = \"a\"\nfrobnicate 1\nend\n", Ending::error,
     "\nUndefined command:\n     frobnicate 1\nend\n", "a"},
    {"keyword_is_a_prefix", "%string = \"a\"\nendless\n%string = \"b\"\n", Ending::script_end, "",
     "a"},
    {"missing_closing_quote_takes_the_line", "%string = \"abc\n", Ending::script_end, "", "abc"},
    {"missing_equals", "%outdir \"x\"\n", Ending::error, "\nMissing = on set variable expression",
     nullptr},
    {"missing_start_quote", "%outdir = x\n", Ending::error,
     "\nMissing start quote on set variable expression", nullptr},
    {"set_from_a_variable", "%outdir = \"C:\\M\"\n%string = %outdir\n%indir = %string\n",
     Ending::script_end, "", "C:\\M"},
    {"set_from_a_disallowed_variable", "%outdir = %indir\n", Ending::error,
     "\nUndefined variable:\n     %outdir = %indir\n", nullptr},
    {"condition_with_parentheses",
     "%chgpath = \"Y\"\nif (%chgpath == \"Y\")\n%string = \"t\"\nelse\n%string = \"f\"\nendif\n",
     Ending::script_end, "", "t"},
    {"condition_without_parentheses",
     "%chgpath = \"Y\"\nif %chgpath == \"Y\"\n%string = \"t\"\nelse\n%string = \"f\"\nendif\n",
     Ending::script_end, "", "t"},
    {"false_condition_runs_the_else_part",
     "if (%chgpath == \"Y\")\n%string = \"t\"\nelse\n%string = \"f\"\nendif\n", Ending::script_end,
     "", "f"},
    {"YES_against_Y_compares_the_left_length",
     "%chgpath = \"Y\"\nif (%chgpath == \"YES\")\n%string = \"t\"\nendif\n", Ending::script_end, "",
     "t"},
    {"letters_compare_without_case",
     "%chgpath = \"y\"\nif (%chgpath == 'Y')\n%string = \"t\"\nendif\n", Ending::script_end, "",
     "t"},
    {"empty_left_equal_is_false",
     "%chgpath = \"\"\n%string = \"n\"\nif (%chgpath == \"Y\")\n"
     "%string = \"t\"\nendif\n",
     Ending::script_end, "", "n"},
    {"empty_left_not_equal_is_false_too",
     "%chgpath = \"\"\n%string = \"n\"\n"
     "if (%chgpath != \"Y\")\n%string = \"t\"\nendif\n",
     Ending::script_end, "", "n"},
    {"not_equal", "if (%chgpath != \"Y\")\n%string = \"t\"\nendif\n", Ending::script_end, "", "t"},
    {"less_and_greater",
     "%outdir = \"B\"\nif %outdir < \"C\"\n%string = \"lt\"\nendif\n"
     "if %outdir > \"C\"\n%string = \"gt\"\nendif\n",
     Ending::script_end, "", "lt"},
    {"else_if_shares_one_endif",
     "%autostart = \"Y\"\nif (%chgpath == \"Y\")\n%string = \"p\"\nelse\nif (%autostart == "
     "\"Y\")\n%string = \"a\"\nendif\n%outdir = \"after\"\n",
     Ending::script_end, "", "a"},
    {"conditions_do_not_nest",
     "if (%chgpath == \"Y\")\nif (%autostart == \"Y\")\n%string = \"inner\"\nendif\n"
     "%string = \"outer\"\nendif\n",
     Ending::script_end, "", "outer"},
    {"undefined_variable_in_condition", "if (%nothing == \"Y\")\nendif\n", Ending::error,
     "\nUndefined variable:\n     if (%nothing == \"Y\")\nendif\n", nullptr},
    {"outdir_is_no_right_operand", "if (%chgpath == %outdir)\nendif\n", Ending::error,
     "\nUndefined variable:\n     if (%chgpath == %outdir)\nendif\n", nullptr},
    {"undefined_operator", "if (%chgpath = \"Y\")\nendif\n", Ending::error,
     "\nUndefined operator:\n     if (%chgpath = \"Y\")\nendif\n", nullptr},
    {"if_without_else_or_endif", "if (%chgpath == \"Y\")\n%string = \"t\"\n", Ending::error,
     "\nUnexpected end of file\nif (%chgpath == \"Y\")\n%string = \"t\"\n", nullptr},
    {"else_without_endif", "%chgpath = \"Y\"\nif (%chgpath == \"Y\")\nelse\n%string = \"x\"\n",
     Ending::error, "\nUnexpected end of file\nelse\n%string = \"x\"\n", nullptr},
    {"goto_forward_and_back", "goto two\nlabel one\n%string = \"done\"\nend\nlabel two\ngoto one\n",
     Ending::script_end, "", "done"},
    {"goto_to_an_indented_label_is_not_found", "goto x\n  label x\nend\n", Ending::error,
     "\nUnexpected end of file", nullptr},
    {"goto_to_a_missing_label", "goto nowhere\n", Ending::error, "\nUnexpected end of file",
     nullptr},
    {"call_and_return",
     "call \"sub\"\n%string = %outdir\nend\nsubroutine \"sub\"\n%outdir = \"back\"\nreturn\n",
     Ending::script_end, "", "back"},
    {"call_of_a_missing_subroutine", "call \"nothing\"\nend\n", Ending::error,
     "\nUnexpected end of file\ncall \"nothing\"\nend\n", nullptr},
    // One return position: the outer return goes back to the line after the inner call.
    {"call_inside_a_subroutine",
     "call \"outer\"\n%string = \"main\"\nend\n"
     "subroutine \"outer\"\ncall \"inner\"\nif (%outdir == \"1\")\n%string = \"second\"\nend\n"
     "endif\n%outdir = \"1\"\nreturn\n"
     "subroutine \"inner\"\nreturn\n",
     Ending::script_end, "", "second"},
    // Before any call there is no return position: the script would start over for ever.
    {"return_without_a_call", "%string = \"a\"\nreturn\n%string = \"b\"\n", Ending::error,
     "\nreturn without call:\n     return\n%string = \"b\"\n", "a"},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LangCase.
// Without it a failure would print the struct as raw bytes instead of the row's name.
void PrintTo(const LangCase& c, std::ostream* os) { *os << c.name; }

class Language : public ::testing::TestWithParam<LangCase> {};

// In conditions_do_not_nest %chgpath is "N", so the first if skips to the nearest endif, the inner
// one, and "outer" is set. In call_inside_a_subroutine the inner return lands on the if while
// %outdir is empty; %outdir then becomes "1", the outer return lands on the same if, and this time
// "second" is set.
TEST_P(Language, Runs) {
  const LangCase& c = GetParam();
  Options opt;
  // A jump to the wrong place then fails the comparison of endings instead of hanging the test
  // program.
  opt.max_statements = 1000;  // a script that loops for ever ends as Ending::limit
  RunResult r = run_script(c.script, {}, opt);
  // True would mean that the script stopped at a wait for a key, so the other results would
  // describe a run cut short.
  EXPECT_FALSE(r.out_of_keys);
  EXPECT_EQ(r.ending, c.ending);
  EXPECT_EQ(r.output, c.output);
  // Comparing a std::string with a null pointer is undefined, so the check has to be skipped.
  if (c.string != nullptr) {
    EXPECT_EQ(r.vars.string, c.string);
  }
}

// The prefix puts the rows into a suite named Scripts/Language, apart from the plain Language
// tests below. gtest does not accept two fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Scripts, Language, ::testing::ValuesIn(kLangCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Language, InitialValuesAndCapacities) {
  RunResult r = run_script("end\n");
  EXPECT_EQ(r.vars.bannerstart, "2");
  EXPECT_EQ(r.vars.hellostart, "7");
  EXPECT_EQ(r.vars.chgpath, "N");
  EXPECT_EQ(r.vars.autostart, "N");
  EXPECT_EQ(r.vars.string, "");
  EXPECT_EQ(r.vars.choice, "");

  // Longer than the largest capacity checked here, 255, so each of the assignments has something
  // to cut.
  const std::string long_text(300, 'x');
  // Text beyond a variable's capacity is dropped without an error. %indir is set last, from a
  // %string already cut to 255, and is cut again to its own 128: the target's capacity decides,
  // not the source's.
  r = run_script("%string = \"" + long_text + "\"\n%outdir = \"" + long_text +
                 "\"\n%bootdisk = \"" + long_text + "\"\n%indir = %string\n");
  EXPECT_EQ(r.vars.string, std::string(255, 'x'));
  EXPECT_EQ(r.vars.outdir, std::string(128, 'x'));
  EXPECT_EQ(r.vars.indir, std::string(128, 'x'));
  EXPECT_EQ(r.vars.bootdisk, std::string(80, 'x'));
}

TEST(Language, ScriptEndsAtItsFirstNul) {
  // The length must be given, since a string built from the bare literal would stop at the NUL and
  // never hold the second statement. 30 is 14 + 1 + 14 characters plus the literal's own
  // terminator.
  RunResult r = run_script(std::string("%string = \"a\"\n\0%string = \"b\"\n", 30));
  EXPECT_EQ(r.ending, Ending::script_end);
  EXPECT_EQ(r.vars.string, "a");
}

TEST(Language, PauseWaitsForEnterOrEsc) {
  // Other keys are ignored; Enter goes on.
  RunResult r = run_script("pause\n%string = \"on\"\n", {'x', key::Up, key::Enter});
  // The script has no end statement; it runs on after the pause and off its last line.
  EXPECT_EQ(r.ending, Ending::script_end);
  EXPECT_EQ(r.vars.string, "on");
  // Esc ends the installation with the screen cleared.
  r = run_script("pause\n%string = \"on\"\n", {key::Esc});
  EXPECT_EQ(r.ending, Ending::escape);
  // Still the initial value: the statement after the pause was not run.
  EXPECT_EQ(r.vars.string, "");
  EXPECT_EQ(r.screen_rows[0], std::string(80, ' '));
}

TEST(Language, StatementLimitEndsAnEndlessLoop) {
  Options opt;
  // The loop waits for no key and has no way out, so the statement count is what stops it.
  opt.max_statements = 50;
  RunResult r = run_script("label a\ngoto a\n", {}, opt);
  EXPECT_EQ(r.ending, Ending::limit);
}

}  // namespace
}  // namespace mv::install
