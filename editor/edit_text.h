// The note editor loop and its commands: every key and mouse action on the text buffer, the
// key help, Erase, the alarm from the current line, the error box and the header texts.
//
// edittext works on the one editing state (editstate()); its caller sets the block marks and
// view_only first (the day editor clears them; Find sets both marks to the found line and
// view_only). On return the state's modified and abort_find flags tell what happened; insert
// mode is off and the cursor has the overwrite shape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/text_buffer.h"
#include "platform/mouse.h"

namespace mv::ed {

// Runs the editor on area (capacity bytes) in window w, which is open and shown.
void edittext(TEXTWIN* w, std::uint8_t* area, int capacity);

// Handles one key in the editor's one-number form (kbread) as the key table says; the
// characters 20h..7Eh, and 80h..FFh as kEditorHighChar + the character, are typed. Returns true
// when the key asks to leave the editor.
bool edkey(EDITSTATE& s, int code);

// The mouse in one pass of the editor's wait: a left press places the cursor and starts a
// one-line block, dragging extends it; true when the right button was pressed (act as Esc,
// the buttons released). Keeps the drag between calls.
bool edmouse(EDITSTATE& s, const MouseState& m);

// The help category while the editor runs ("[ Editor ]").
inline constexpr int kHelpEditor = 40;

// F1: the key help window until a key is pressed; F1 there shows the help window (kit/help.h)
// over it, and the key list stays until another key.
void edhelp();
// F3: asks, and on y blanks the whole area. Sets modified whatever the answer.
void ederase(EDITSTATE& s);
// The error box with msg (and the bell); it stays until ederrclose().
void ederror(const char* msg);
void ederrclose();
bool ederroropen();

// The auto-format state text at row 1, column 20 of the calendar window, in header colours.
void edshowautoformat(char flag);
// ^F: toggles the configuration's `Automatic Paragraph Format` and the state's copy.
void edtoggleformat(EDITSTATE& s);

// ^A: what edalarm proposes from the text at byte offset pos: the time's five input
// characters ("hhmmA"), empty when no ':' lies within 80 bytes, and the message (40 bytes,
// trailing white space removed).
struct AlarmProposal {
  std::string time;
  std::string message;
};
AlarmProposal edproposealarm(const EDITSTATE& s, int pos);
// The alarm command as an argument vector for ringot: "ringot", "hh:mmx" (x the half of the
// day), then the message as typed (one argument, never through a shell).
std::vector<std::string> edalarmargs(const std::string& time5, const std::string& message);
// ^A: the whole alarm command. Returns true when the editor is to be left (no alarm program).
bool edalarm(EDITSTATE& s, int pos);

// What ^A needs of the alarm link: whether the resident alarm program is there, and handing
// it an alarm (the argument vector of edalarmargs; its output discarded). Tests replace them.
struct AlarmHooks {
  std::function<bool()> resident;
  std::function<void(const std::vector<std::string>&)> run;
};
AlarmHooks& edalarmhooks();

}  // namespace mv::ed
