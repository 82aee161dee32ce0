// Leaving the calendar: the Exit command and the Ctrl-Break handler. Both close the database,
// change back to the start-up drive and directory, and hand the terminal back as it was found.
#pragma once

namespace mv::cal {

// Exit (e, E, Ctrl+E, Alt+E, Alt+X, menu "Exit"). With the in-calendar flag set it first asks
// "Exit to DOS? (Y or N) Y" (rows 11-13, columns 27-53, border type 1, colours 04h / 0Fh):
// Y or Enter ends the program, N stays, Esc stays and clears the menu-active flag, anything
// else asks again. Ends the program with status 0; returns only when the user stays.
void exit_command();

// The Ctrl-Break handler (Ctrl-C, SIGINT, SIGTERM, SIGHUP): on SIGHUP and SIGTERM first runs
// the editor's store of the open note (ProgramState::store_open_note); then closes the database, restores
// the start-up directory, shows the cursor at row 23, column 0 of the active window and ends
// the program with status 1.
void ctrl_break_handler();

}  // namespace mv::cal
