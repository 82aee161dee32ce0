/*
 * Turns the phone list into vCards and stores vCards as phone entries. The import first checks
 * every card and collects the new entries, then stores them in a second loop, so a nameless card
 * is refused while the database is still unchanged.
 */
#include "cli/phone_transfer.h"

#include <map>

#include "calendar/calendar_db.h"
#include "cli/calendar_items.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/phone_card.h"
#include "cli/phone_match.h"
#include "cli/text_out.h"
#include "cli/uids.h"

namespace mv::cli {

std::string phone_list_cards(const DatabaseAccess& a, int* count) {
  const std::vector<PhoneEntry> entries = read_phone_entries(a, "");
  std::map<std::string, int> seen;
  std::string out;
  for (const PhoneEntry& e : entries) {
    const std::string name = trimmed(e.name);
    // The counter starts at 0, so the first entry of a name gets 1 and the next of the same
    // trimmed name 2.
    out += write_vcard(entry_card(e, phone_uid(name, ++seen[name])));
  }
  *count = static_cast<int>(entries.size());
  return out;
}

CardCounts import_cards(DatabaseAccess& a, const std::vector<Vcard>& cards,
                        const std::string& name) {
  CardCounts counts;
  PhoneEntrySet known;
  for (const PhoneEntry& e : read_phone_entries(a, "")) known.add(e);
  std::vector<PhoneEntry> adds;
  for (const Vcard& c : cards) {
    CardEntry ce = card_entry(c);
    const std::string card = "card of line " + std::to_string(c.line);
    if (trimmed(ce.entry.name).empty())
      fail(kUsage, name + ": " + card + ": no name (FN or N); nothing imported");
    counts.unmapped += ce.unmapped;
    const std::string shown = card + " \"" + utf8_line(ce.entry.name) + "\"";
    for (const std::string& cut : ce.cuts)
      counts.warnings.push_back(name + ": " + shown + ": " + cut);
    if (known.contains(ce.entry)) {
      ++counts.already_there;
      continue;
    }
    // Must come before the move below takes the entry's texts; it also makes a later equal card
    // count as already there.
    known.add(ce.entry);
    adds.push_back(std::move(ce.entry));
  }
  // With nothing new, no change is begun.
  if (adds.empty()) return counts;
  a.begin_change();
  for (const PhoneEntry& e : adds) {
    if (cal::add_record(a.db(), nullptr, phone_record(e)) != ISAM_OK) a.damaged();
    ++counts.added;
  }
  return counts;
}

}  // namespace mv::cli
