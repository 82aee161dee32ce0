// Ending the program: the one way out that every layer uses (Exit, Ctrl-Break, a database
// failure at start-up or in a feature). It lives below every feature, so that a feature can end
// the program without knowing the program's top.
#pragma once

namespace mv::cal {

// Ends the program with status: the record manager's exit routine closes whatever is still
// open, the terminal is handed back as it was found, and the process ends.
[[noreturn]] void end_program(int status);

// Closes the program's database when one is open.
void close_program_database();

// Changes to the start-up drive and directory recorded when the database was opened.
void restore_startup_directory();

// Test hook: instead of ending the process, end_program calls this with the exit status (it
// must not return; tests throw from it).
void set_program_end_hook(void (*hook)(int status));

}  // namespace mv::cal
