// The phone list's side of a sync pass: the phone entries against a vdir of .vcf files, by the
// table of sync_calendar.h (sync_decision.h), planned in memory.
//
// Own items: one per entry, with export-vcf's UIDs and cards (phone_transfer.h), each in the
// file UID.vcf. An entry has no identity of its own in the database, so the state knows it
// again: first by its whole text (unchanged), then by the text of its file (both changed
// alike), then by its name (changed); any other entry is new and gets the first UID of its
// name that no file or state entry has.
// A card changed on both sides, differently: the entry stays and the card's version is added
// as a second entry; the card keeps its UID and file, the entry gets a new UID and file.
//
// Foreign items (every other .vcf file): its cards are imported as import-vcf does (a card
// whose name and number an entry has already adds nothing) and remembered; a changed file's
// entries that still stand as it gave them are replaced (or removed), a deleted file's are
// removed, unless another file gave the same. An entry a foreign card gave is no own item
// while it stands as given. A file with a card without a name is passed over whole.
#pragma once

#include <vector>

#include "cli/sync_calendar.h"
#include "lists/phone_entry.h"

namespace mv::cli {

// Plans the phone list's side: entries (in the list's order) are changed as the database is
// to be; old is the state of the last pass with this vdir.
VdirPlan plan_contacts(std::vector<PhoneEntry>& entries, const VdirState& old, const Vdir& vdir,
                       const PlanOptions& options, SyncLog* log);

// The five parts of an entry, each without leading and trailing blanks: how the sync compares
// and remembers entries.
std::vector<std::string> entry_parts(const PhoneEntry& e);

}  // namespace mv::cli
