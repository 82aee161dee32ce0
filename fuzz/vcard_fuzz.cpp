// The vCard reader of import-vcf and the card's phone entry: the input is the file imported.
// Properties: it ends; every card's entry fits the phone list's form (30 characters for the
// name and each address line, 20 for the number, no control character); and that entry written
// as a card and read back is the same entry.
#include <string>

#include "cli/phone_card.h"
#include "cli/vcard.h"
#include "fuzz/fuzz_target.h"

namespace {

bool fits(const std::string& s, std::size_t width) {
  if (s.size() > width) return false;
  for (char c : s)
    if (c == '\0' || c == '\n' || c == '\r' || c == '\t') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<cli::Vcard> cards;
  std::string error;
  if (!cli::read_vcards(text, &cards, &error)) {
    FUZZ_CHECK(!error.empty() && cards.empty(), "a refusal without a reason");
    return 0;
  }
  FUZZ_CHECK(!cards.empty(), "no card and no refusal");
  for (const cli::Vcard& c : cards) {
    const cli::CardEntry ce = cli::card_entry(c);
    const PhoneEntry& e = ce.entry;
    FUZZ_CHECK(fits(e.name, kPhoneTextWidth), e.name);
    for (const std::string& l : e.address) FUZZ_CHECK(fits(l, kPhoneTextWidth), l);
    FUZZ_CHECK(fits(e.phone, kPhoneNumberWidth), e.phone);
    const std::string again = cli::write_vcard(cli::entry_card(e, "uid"));
    std::vector<cli::Vcard> back;
    FUZZ_CHECK(cli::read_vcards(again, &back, &error) && back.size() == 1, error + "\n" + again);
    FUZZ_CHECK(cli::card_entry(back[0]).entry == e, again);
  }
  return 0;
}
