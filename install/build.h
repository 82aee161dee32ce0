// The builder: KITWEAVE.EXE started with B writes INSTALL.EXE, a copy of its own file in which
// the script buffer holds the text of INSTALL.SCR.
//
// INSTALL.EXE is byte for byte KITWEAVE.EXE, except that the buffer's bytes from its start hold
// the script and its terminating NUL (the rest of the buffer keeps its zero bytes), followed by
// zero bytes up to the next multiple of 16: a file of L bytes gives L/16 + 1 units of 16 bytes,
// so 1 to 16 bytes are added. INSTALL.EXE gets the owner's execute bit. The buffer is found by
// comparing the text that starts at each offset of the file, its NUL included, with the
// running program's own buffer text (the marker), so only an unchanged builder can build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv::install {

// The first offset of image[0, length) at which the NUL-terminated text marker (its NUL
// included) starts, or npos.
std::size_t find_marker(const std::vector<unsigned char>& image, std::size_t length,
                        std::string_view marker);

// The length of the built file for a builder of length bytes.
inline std::size_t padded_length(std::size_t length) { return (length / 16 + 1) * 16; }

// Builds INSTALL.EXE in the current directory from KITWEAVE.EXE and INSTALL.SCR there, with
// marker as the buffer's text. Returns what the build prints ("\nBuilding INSTALL.EXE", or a
// failure's message); a failure that finds no buffer also writes the image to "debug".
std::string build_installer(std::string_view marker);

}  // namespace mv::install
