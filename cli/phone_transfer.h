// export-vcf and import-vcf's data steps: the phone list as vCards and vCards into it.
//
// Out: every entry in name order as a card (phone_card.h), the UIDs of uids.h (an entry's
// number among those of the same name counted in the list's order, so the UIDs stay while the
// list does not change).
// In: every card as an entry (phone_card.h). A card that gives no name refuses the whole file
// before anything is stored. A card whose entry is the same (phone_match.h) as an entry of the
// list, or as one a card before it in the file gives, is skipped, so that a second import adds
// nothing. The others are added; DatabaseAccess::finish flushes them.
#pragma once

#include <string>
#include <vector>

#include "cli/database_access.h"
#include "cli/vcard.h"

namespace mv::cli {

// The cards of the whole phone list as text; *count the number of entries.
std::string phone_list_cards(const DatabaseAccess& a, int* count);

struct CardCounts {
  int added = 0;
  int already_there = 0;
  std::vector<std::string> warnings;  // a part cut, per card ("card of line N ...: ...")
  std::size_t unmapped = 0;
};

// Adds the cards' entries as above. name names the file in a refusal (CommandError, status 2).
CardCounts import_cards(DatabaseAccess& a, const std::vector<Vcard>& cards,
                        const std::string& name);

}  // namespace mv::cli
