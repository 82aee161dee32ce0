// The text an unbuilt script buffer holds: shorter than 100 characters and found nowhere else
// in the program file, so that the builder finds the buffer by it. Only script_buffer.cpp uses
// it in the program (as the buffer's initial value); tests use it to look for it in files.
#pragma once

#define MORVANDA_SCRIPT_MARKER "<<Morvanda install script buffer: not built - 7C1E5B09>>"
