// A phone entry as a vCard, and a vCard as a phone entry (vcard.h has the syntax).
//
// Out (version 3.0), from an entry's parts in code page 437, written in UTF-8:
//   FN   the name as typed;
//   N    from it: the part before the first comma the family name, the rest the given names
//        (each trimmed); a name without a comma is all family name;
//   ADR  ;;line 1;line 2;line 3;; (street, locality, region), when an address line is not empty;
//   TEL  the number, when it is not empty;
//   UID  the entry's phone UID (uids.h).
// In, from a card of version 3.0 or 4.0:
//   the name     FN; without one (or when it is empty) N as "Family, Given Additional"
//                (without a family name "Given Additional"; prefixes and suffixes left out);
//   the address  the first ADR as three lines: the street with the extended address after it
//                (the post office box when both are empty); the postal code and the locality;
//                the region and the country (each line its non-empty parts, "," between);
//   the number   the first TEL of the type CELL or VOICE (a 3.0 TEL without a type is a voice
//                number), else the first TEL; a tel: URI (a 4.0 number, or one with
//                VALUE=uri) loses its scheme and ";ext=N" reads " ext. N".
//   Line ends become ", ", other control characters blanks, leading and trailing blanks go. The
//   texts become code page 437 (a character without a form is '?', counted) and are cut to the
//   form's widths, 30 for the name and each address line and 20 for the number; each cut is one
//   message in cuts.
#pragma once

#include <string>
#include <vector>

#include "cli/vcard.h"
#include "lists/phone_entry.h"

namespace mv::cli {

// The card of entry e; uid is its UID.
Vcard entry_card(const PhoneEntry& e, const std::string& uid);

struct CardEntry {
  PhoneEntry entry;               // code page 437, trimmed, within the widths
  std::vector<std::string> cuts;  // one message (UTF-8) per part that was cut
  std::size_t unmapped = 0;       // characters taken in as '?'
};

// The entry of card c. An empty name is left empty: the caller decides.
CardEntry card_entry(const Vcard& c);

}  // namespace mv::cli
