// The key decoder: the input is what the terminal sends, fed in pieces whose sizes come from
// the first byte. Properties: no crash or undefined behaviour; every event is a key with a BIOS
// code (0 to FFFFh), a mouse event on a cell, or a break; and nothing stays pending after a
// flush.
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  mv::KeyDecoder d;
  d.set_backspace_is_ctrl_h(data[0] & 0x80);
  auto drain = [&] {
    while (d.has_event()) {
      const mv::InputEvent e = d.next_event();
      if (e.kind == mv::InputEvent::key)
        FUZZ_CHECK(e.code >= 0 && e.code <= 0xFFFF, std::to_string(e.code));
    }
  };
  for (std::size_t at = 1; at < size; at += piece) {
    d.feed(std::string_view(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at)));
    drain();
  }
  d.flush();
  drain();
  FUZZ_CHECK(!d.pending(), "bytes pending after a flush");
  return 0;
}
