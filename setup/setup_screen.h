// Setup (any T key, the main menu's "seTup"): the options and colours of the configuration
// area, each colour chosen in the colour picker.
//
// The setup window (rows 5-22, columns 5-75, border type 1, colours 07h, "[ Morvanda Setup ]")
// holds a form of twelve fields at column 31: the nag string, "Printer handles graphics",
// "LCD display" (its answer counts as soon as the field is left), and nine colour fields.
// Entering a colour field draws its arrow, runs the picker on its pair and stores the choice at
// once, then moves on by itself (a Down key put into the keyboard buffer, an Enter after the
// last one, which accepts the form); with the LCD answer Y the colour fields are passed by
// without pickers.
//
// Accepting stores the answers and the nag string (padded to 40 characters; the program's nag
// string is taken from it again), applies the monochrome palette when the LCD answer is Y,
// saves the configuration record and redraws the calendar in its new colours. Esc cancels:
// nothing is saved, and the colours chosen in pickers are put back as they were before Setup
// opened. A Y/N field left blank keeps its setting.
#pragma once

#include <cstdint>
#include <string>

namespace mv::setup {

inline constexpr int kHelpSetup = 39;

// The colour picker: a 20 x 30 window at screen (row, col), border type 0 and title
// "[ title ]" in the colour *value, over the 16 x 8 samples of every foreground on every
// background; the arrows move the box round the current sample (wrapping at the edges), a
// left click on a sample moves it there. Enter accepts: *value becomes foreground + 16 x
// background and true is returned. Esc (or a right click) leaves *value unchanged.
bool colour_picker(std::uint8_t* value, int row, int col, const std::string& title);

// Runs Setup (modal). Sets the menu-active flag while it runs.
void setup_screen();

}  // namespace mv::setup
