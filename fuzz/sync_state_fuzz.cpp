// The sync's state file (MORVANDA.SYN, cli/sync_state.h): the input is the file as a pass
// reads it. Properties: the parser ends; a text it takes is a state whose own text reads back
// as the same state, so that what one pass writes the next reads unchanged.
#include <string>

#include "cli/sync_state.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mv;
  const std::string text(reinterpret_cast<const char*>(data), size);
  cli::SyncState s;
  std::string error;
  if (!cli::parse_state(text, &s, &error)) {
    FUZZ_CHECK(error.rfind("line ", 0) == 0, error);
    return 0;
  }
  cli::SyncState again;
  FUZZ_CHECK(cli::parse_state(cli::state_text(s), &again, &error), error);
  FUZZ_CHECK(again == s, "the state's text reads back as another state");
  return 0;
}
