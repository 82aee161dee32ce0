// The import conversion: the input is the file imported. Properties: the text is whole lines
// of 74 characters up to its last character, never longer than the limit, holds no NUL, tab
// or line end (the conversion turns them into blanks), and a file that fits gives every one of
// its characters except the line ends.
#include <string>

#include "fuzz/fuzz_target.h"
#include "transfer/note_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const mv::transfer::ImportedText t = mv::transfer::import_text(bytes);
  FUZZ_CHECK(t.text.size() <= mv::transfer::kImportMax, std::to_string(t.text.size()));
  FUZZ_CHECK(t.text.find_first_of(std::string("\0\t\n\x1a", 4)) == std::string::npos,
             "a NUL, tab, line feed or 1Ah kept");
  if (!t.too_long) {
    // Every character before the end of the file (1Ah) that is not a line end is there, in order.
    std::string want;
    const std::string_view file = bytes.substr(0, bytes.find('\x1a'));
    for (std::size_t i = 0; i < file.size(); ++i) {
      const char c = file[i];
      if (c == '\n' || (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n')) continue;
      want += (c == '\t' || c == '\0') ? ' ' : c;
    }
    const std::string& got = t.text;
    std::size_t at = 0;
    for (char c : want) {
      at = got.find(c, at);
      FUZZ_CHECK(at != std::string::npos, "a character of the file is missing");
      ++at;
    }
  }
  return 0;
}
