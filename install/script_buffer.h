// The script buffer: kScriptBuffer bytes of the program's initialised data, holding one
// NUL-terminated text. In the builder (KITWEAVE.EXE) it holds the marker of script_marker.h
// followed by zero bytes; in a built installer (INSTALL.EXE) the builder has put the install
// script in its place, in the program file itself. A text of fewer than kBuiltMin characters
// means that the buffer is not built.
#pragma once

#include <string>
#include <string_view>

#include "install/interpreter.h"

namespace mv::install {

inline constexpr std::size_t kBuiltMin = 100;

// The buffer's text (up to its first NUL).
std::string_view buffer_text();
bool buffer_built();

// Reads a script file into text as a text-mode read does: carriage returns dropped, the text
// ending at a Ctrl-Z or a NUL. False with *message set when the file cannot be opened
// ("\nCould not open <name>", errno in *err) or holds more than kScriptMax characters (nothing
// is taken then).
bool read_script_file(const std::string& dos_name, std::string* text, std::string* message,
                      int* err = nullptr);

// Replaces the buffer's text by text (at most kScriptMax characters; the rest of the buffer
// becomes zero bytes).
void set_buffer_text(std::string_view text);

}  // namespace mv::install
