/*
 * Plans the contacts side of a pass: phone entries against a vdir of .vcf files. Foreign cards are
 * taken in first, so that own_items can tell the entries they gave from the user's own. The
 * remaining entries are then matched to own UIDs, and own_item settles each UID through decide().
 * Entries are addressed by index throughout, so a removal just sets a mark in removed_, and
 * compact drops the marked ones between the two stages and at the end. Entries change in place,
 * while files to write or remove are collected in plan_.
 */
#include "cli/sync_contacts.h"

#include <algorithm>
#include <optional>

#include "cli/calendar_items.h"
#include "cli/phone_card.h"
#include "cli/phone_match.h"
#include "cli/sync_decision.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/text_out.h"
#include "cli/uids.h"
#include "cli/vcard.h"

namespace mv::cli {

namespace {

constexpr const char* kExt = ".vcf";

// The reverse of entry_parts: name, three address lines, phone. Fewer than five parts make at()
// throw.
PhoneEntry entry_of(const std::vector<std::string>& p) {
  return PhoneEntry{p.at(0), {p.at(1), p.at(2), p.at(3)}, p.at(4)};
}

// True when name is the file of an own phone UID: "morvanda-phone-" 16 hex digits, and "-N"
// (N from 2, no leading zero) for a second entry of a name.
bool own_name(const std::string& name) {
  static const std::string kPrefix = "morvanda-phone-";
  // The shortest own name has the prefix, 16 digits and the four characters of kExt; the length is
  // tested first so that the indexing below stays in range.
  if (name.size() < kPrefix.size() + 16 + 4 || name.rfind(kPrefix, 0) != 0 ||
      name.compare(name.size() - 4, 4, kExt) != 0)
    return false;
  const std::string rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
  for (std::size_t i = 0; i < 16; ++i)
    if (!((rest[i] >= '0' && rest[i] <= '9') || (rest[i] >= 'a' && rest[i] <= 'f'))) return false;
  if (rest.size() == 16) return true;
  if (rest[16] != '-' || rest.size() < 18 || rest[17] < '1' || rest[17] > '9') return false;
  // "-1" is refused, as the first entry of a name has no number, but "-10" passes.
  if (rest.size() == 18 && rest[17] == '1') return false;
  for (std::size_t i = 17; i < rest.size(); ++i)
    if (rest[i] < '0' || rest[i] > '9') return false;
  // 22 characters are 16 digits, the dash and up to five digits, so the highest number is 99999.
  return rest.size() <= 22;
}

// One pass over the entries, used for a single run(). removed_ has to keep the length of entries_,
// and from own_items on claimed_ does too.
class ContactsPass {
 public:
  ContactsPass(std::vector<PhoneEntry>& entries, const VdirState& old, const Vdir& vdir,
               const PlanOptions& options, SyncLog* log)
      : entries_(entries),
        old_(old),
        vdir_(vdir),
        log_(log),
        files_(vdir, kExt, old, options.force_delete, log) {}

  // The first compact must come before own_items, which builds claimed_ and assigned_ on the
  // indices it leaves. The second drops what own_item marked, when those indices are no longer
  // needed. The plan is moved out, so the object is spent.
  VdirPlan run() {
    plan_.state.path = vdir_.path();
    removed_.assign(entries_.size(), false);
    foreign_files();
    compact();
    own_items();
    compact();
    return std::move(plan_);
  }

 private:
  // ---- Entries -----------------------------------------------------------------------------
  int find_entry(const std::vector<std::string>& parts, const std::vector<bool>* claimed) const {
    // Gives the first match. With claimed, entries already spoken for are passed over, so two
    // equal entries can be matched to two cards.
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!removed_[i] && (!claimed || !(*claimed)[i]) && entry_parts(entries_[i]) == parts)
        return static_cast<int>(i);
    return -1;
  }
  // For own_item alone, once claimed_ is sized; the new entry counts as claimed because its caller
  // records it under a UID. foreign_file adds entries without this, as own_items sizes claimed_
  // afresh.
  void append(const PhoneEntry& e) {
    entries_.push_back(e);
    removed_.push_back(false);
    claimed_.push_back(true);
  }
  void compact() {
    std::vector<PhoneEntry> kept;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!removed_[i]) kept.push_back(std::move(entries_[i]));
    entries_ = std::move(kept);
    removed_.assign(entries_.size(), false);
  }

  // The entries of the cards of the listed file name, read and parsed once; null when it
  // cannot be (a problem is logged).
  const std::vector<PhoneEntry>* cards(const std::string& name) {
    auto it = parsed_.find(name);
    // A failed file is remembered as an empty optional, so its problem is logged once however
    // often it is asked for.
    if (it != parsed_.end()) return it->second ? &*it->second : nullptr;
    std::optional<std::vector<PhoneEntry>> out;
    FileStamp stamp;
    std::vector<Vcard> cards;
    std::string error;
    const std::string shown = vdir_.file_path(name);
    if (const std::string* bytes = files_.bytes(name, &stamp)) {
      if (!read_vcards(*bytes, &cards, &error)) {
        log_->problems.push_back(shown + ": " + error + "; passed over");
      } else {
        out.emplace();
        ++log_->files_read;
        for (const Vcard& c : cards) {
          CardEntry ce = card_entry(c);
          log_->unmapped += ce.unmapped;
          if (trimmed(ce.entry.name).empty()) {
            log_->problems.push_back(shown + ": the card of line " + std::to_string(c.line) +
                                     " has no name (FN or N); passed over");
            // One card without a name drops the whole file, including the cards read before it, so
            // no part of it reaches the entries.
            out.reset();
            break;
          }
          for (const std::string& cut : ce.cuts)
            log_->notices.push_back(shown + ": \"" + utf8_line(ce.entry.name) + "\": " + cut);
          // Passing through entry_parts trims the fields, so a card's entry compares equal to one
          // from the database that differs in outer blanks alone.
          out->push_back(entry_of(entry_parts(ce.entry)));
        }
      }
    }
    it = parsed_.emplace(name, std::move(out)).first;
    return it->second ? &*it->second : nullptr;
  }

  // ---- Foreign files -----------------------------------------------------------------------
  bool claimed_elsewhere(const std::string& name, const ForeignPiece& p) const {
    for (const auto& [other, e] : old_.foreign) {
      // Files no longer in the vdir do not count; otherwise two deleted files that gave the same
      // entry would each keep it for the other.
      if (other == name || !files_.has(other)) continue;
      for (const ForeignPiece& q : e.pieces)
        if (q == p) return true;
    }
    return false;
  }

  void foreign_files() {
    std::set<std::string> names;
    for (const auto& [name, st] : files_.listed())
      if (!own_name(name)) names.insert(name);
    // Files known from the last pass but missing now are visited as well, so that the entries they
    // gave can be removed.
    for (const auto& [name, e] : old_.foreign)
      if (!own_name(name)) names.insert(name);
    for (const std::string& name : names) foreign_file(name);
  }

  void foreign_file(const std::string& name) {
    auto w = old_.foreign.find(name);
    const ForeignEntry* was = w == old_.foreign.end() ? nullptr : &w->second;
    auto keep = [&] {
      if (was) plan_.state.foreign[name] = *was;
    };
    static const std::vector<ForeignPiece> kNone;
    const std::vector<ForeignPiece>& old_pieces = was ? was->pieces : kNone;
    std::vector<PhoneEntry> now;
    FileStamp stamp;
    if (files_.has(name)) {
      if (was) {
        const std::optional<bool> same = files_.unchanged(name, was->file, &stamp);
        if (!same) return keep();
        if (*same) {
          plan_.state.foreign[name] = ForeignEntry{stamp, was->pieces};
          return;
        }
      }
      const std::vector<PhoneEntry>* c = cards(name);
      // cards() keeps its stamp to itself, so bytes() is called again here to fill the one that
      // goes into the state.
      if (c == nullptr || files_.bytes(name, &stamp) == nullptr) return keep();
      now = *c;
    }
    // Its old entries that stand take the new ones' place, or go.
    std::vector<bool> placed(now.size(), false);
    // Pairs old and new cards by position. With old A, B, C and new A, X, entry A is set to A
    // again, B becomes X and C is removed. If the user had edited B, it would not be found, and X
    // would be left for the loop below.
    for (std::size_t i = 0; i < old_pieces.size(); ++i) {
      const int at = find_entry(old_pieces[i].lines, nullptr);
      if (at < 0 || claimed_elsewhere(name, old_pieces[i])) continue;
      if (i < now.size()) {
        entries_[static_cast<std::size_t>(at)] = now[i];
        placed[i] = true;
      } else {
        removed_[static_cast<std::size_t>(at)] = true;
      }
    }
    // A deleted file gets no new entry in the state, so it is forgotten once its entries are gone.
    if (!files_.has(name)) return;
    ForeignEntry e{stamp, {}};
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (!placed[i]) {
        bool there = false;
        // An unplaced card adds nothing when same_phone_entry finds a match among the entries that
        // stand.
        for (std::size_t k = 0; k < entries_.size() && !there; ++k)
          there = !removed_[k] && same_phone_entry(entries_[k], now[i]);
        if (!there) {
          entries_.push_back(now[i]);
          removed_.push_back(false);
        }
      }
      // Recorded for every card, even one that added no entry, and in card order, because the next
      // pass pairs by position.
      ForeignPiece p;
      p.kind = ForeignPiece::Kind::phone;
      p.lines = entry_parts(now[i]);
      e.pieces.push_back(std::move(p));
    }
    plan_.state.foreign[name] = std::move(e);
  }

  // ---- Own items ---------------------------------------------------------------------------
  // The one card of an own file, or false (a problem logged).
  bool own_card(const std::string& name, std::vector<std::string>* parts) {
    const std::vector<PhoneEntry>* c = cards(name);
    if (c == nullptr) return false;
    if (c->size() != 1) {
      log_->problems.push_back(vdir_.file_path(name) + ": holds " + std::to_string(c->size()) +
                               " cards, not an entry's one; passed over");
      return false;
    }
    *parts = entry_parts((*c)[0]);
    return true;
  }

  std::string fresh_uid(const std::string& name) {
    // Counts up until the UID is free in the old state, in the vdir and among those given out in
    // this pass, so a new entry cannot take over another one's file.
    for (int n = 1;; ++n) {
      const std::string uid = phone_uid(name, n);
      if (!old_.own.count(uid) && !files_.has(uid + kExt) && !assigned_.count(uid)) return uid;
    }
  }

  void write_file(const std::string& uid, const PhoneEntry& e) {
    const std::string bytes = write_vcard(entry_card(e, uid));
    FileStamp s;
    s.hash = content_hash(bytes);
    plan_.writes[uid + kExt] = bytes;
    // The trimmed name is kept as the key, by which own_items finds the entry again after its
    // other fields were edited.
    plan_.state.own[uid] = OwnEntry{lines_hash(entry_parts(e)), s, trimmed(e.name)};
  }

  void own_items() {
    // The entries foreign cards gave, while they stand, are theirs.
    claimed_.assign(entries_.size(), false);
    // Matching with claimed_ lets one piece claim one entry; a second equal entry stays free for
    // the own items.
    for (const auto& [name, e] : plan_.state.foreign)
      for (const ForeignPiece& p : e.pieces) {
        const int at = find_entry(p.lines, &claimed_);
        if (at >= 0) claimed_[static_cast<std::size_t>(at)] = true;
      }
    std::set<std::string> uids;
    for (const auto& [uid, e] : old_.own) uids.insert(uid);
    for (const auto& [name, st] : files_.listed())
      if (own_name(name)) uids.insert(name.substr(0, name.size() - 4));
    auto claim = [&](const std::string& uid, std::size_t i) {
      assigned_[uid] = static_cast<int>(i);
      claimed_[i] = true;
    };
    // By the whole text, then by the text of its changed file, then by the name.
    for (const auto& [uid, e] : old_.own)
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!claimed_[i] && lines_hash(entry_parts(entries_[i])) == e.db_hash) {
          claim(uid, i);
          break;
        }
    for (const std::string& uid : uids) {
      if (assigned_.count(uid) || skipped_.count(uid) || !files_.has(uid + kExt)) continue;
      auto w = old_.own.find(uid);
      FileStamp now;
      if (w != old_.own.end()) {
        const std::optional<bool> same = files_.unchanged(uid + kExt, w->second.file, &now);
        if (!same) {
          skipped_.insert(uid);
          continue;
        }
        // An unchanged file says nothing new about its entry, so the UID waits for the match by
        // name.
        if (*same) continue;
      }
      std::vector<std::string> parts;
      if (!own_card(uid + kExt, &parts)) {
        skipped_.insert(uid);
        continue;
      }
      // Catches the case where the card and the entry were edited to the same text: the old hash
      // fits neither, but they fit each other.
      const int at = find_entry(parts, &claimed_);
      if (at >= 0) claim(uid, static_cast<std::size_t>(at));
    }
    for (const auto& [uid, e] : old_.own) {
      // An entry whose phone number was edited no longer has its old hash but still has its name.
      // Without this step it would get a new UID and the old one would look deleted. Skipped UIDs
      // are not left out, which keeps their entries from being given a second UID.
      if (assigned_.count(uid) || e.key.empty()) continue;
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!claimed_[i] && trimmed(entries_[i].name) == e.key) {
          claim(uid, i);
          break;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!claimed_[i] && !removed_[i]) {
        // What is left after the three matches counts as new. This has to come last, or it would
        // take entries that belong to a known UID.
        const std::string uid = fresh_uid(trimmed(entries_[i].name));
        claim(uid, i);
        uids.insert(uid);
      }
    for (const auto& [uid, i] : assigned_) uids.insert(uid);
    for (const std::string& uid : uids) own_item(uid);
  }

  void own_item(const std::string& uid) {
    const std::string name = uid + kExt;
    auto w = old_.own.find(uid);
    const OwnEntry* was = w == old_.own.end() ? nullptr : &w->second;
    auto pass_over = [&] {
      if (was) plan_.state.own[uid] = *was;
    };
    if (skipped_.count(uid)) return pass_over();
    auto a = assigned_.find(uid);
    // -1 means that no entry stands for this UID: it was deleted in the database, or the card is
    // new.
    const int at = a == assigned_.end() ? -1 : a->second;
    const std::vector<std::string> db =
        at < 0 ? std::vector<std::string>{} : entry_parts(entries_[static_cast<std::size_t>(at)]);
    ItemSides sides;
    sides.db_there = at >= 0;
    // A missing entry has an empty db, whose hash differs from the recorded one, so a deletion
    // counts as a change.
    sides.db_changed = was ? lines_hash(db) != was->db_hash : sides.db_there;
    sides.file_there = files_.has(name);
    // Stands for a file that is gone: known from the last pass means deleted, unknown means
    // nothing happened. A file that is there overrides it below.
    sides.file_changed = was != nullptr;
    FileStamp stamp;
    std::vector<std::string> file;
    if (sides.file_there) {
      if (was) {
        const std::optional<bool> same = files_.unchanged(name, was->file, &stamp);
        if (!same) return pass_over();
        sides.file_changed = !*same;
      } else {
        sides.file_changed = true;
        if (!files_.bytes(name, &stamp)) return pass_over();
      }
      if (sides.file_changed && !own_card(name, &file)) return pass_over();
    }
    // file stays empty unless the file changed, so an unchanged file is not reported as equal;
    // decide() has the two changed flags for that.
    sides.equal = sides.db_there && sides.file_there && db == file;
    const std::string key = sides.db_there ? db[0] : file.empty() ? std::string() : file[0];
    switch (decide(sides)) {
      case Decision::keep:
        if (was) plan_.state.own[uid] = OwnEntry{was->db_hash, stamp, was->key};
        break;
      case Decision::in_step:
        if (sides.db_there) plan_.state.own[uid] = OwnEntry{lines_hash(db), stamp, key};
        break;
      case Decision::write_file:
        write_file(uid, entries_[static_cast<std::size_t>(at)]);
        break;
      case Decision::remove_file:
        if (sides.file_there) plan_.removes.insert(name);
        break;
      case Decision::take_file:
        // An existing entry is overwritten where it stands and keeps its place in the list; a new
        // card's entry goes to the end.
        if (at >= 0)
          entries_[static_cast<std::size_t>(at)] = entry_of(file);
        else
          append(entry_of(file));
        plan_.state.own[uid] = OwnEntry{lines_hash(file), stamp, file[0]};
        break;
      case Decision::delete_item:
        // Marked, not erased: the indices in assigned_ for the UIDs still to come must hold.
        if (at >= 0) removed_[static_cast<std::size_t>(at)] = true;
        if (sides.file_there) plan_.removes.insert(name);
        break;
      case Decision::conflict: {
        // The card's version is a second entry under the card's UID; the entry moves on.
        const PhoneEntry mine = entries_[static_cast<std::size_t>(at)];
        // Adding to entries_ can move its elements, which is why mine is a copy and not a
        // reference.
        append(entry_of(file));
        plan_.state.own[uid] = OwnEntry{lines_hash(file), stamp, file[0]};
        // The current UID's file is listed, so fresh_uid has to give another. The loop in
        // own_items does not visit the new UID, so its file is planned right here; assigned_
        // records it so that a later conflict in this pass cannot draw it again.
        const std::string other = fresh_uid(trimmed(mine.name));
        assigned_[other] = at;
        write_file(other, mine);
        break;
      }
    }
  }

  std::vector<PhoneEntry>& entries_;
  const VdirState& old_;
  const Vdir& vdir_;
  SyncLog* log_;
  PassFiles files_;
  VdirPlan plan_;
  // Both run parallel to entries_. A claimed entry belongs to a foreign card or to a UID and is
  // not matched again.
  std::vector<bool> removed_, claimed_;
  // UID to index in entries_, valid until the final compact.
  std::map<std::string, int> assigned_;
  // UIDs whose file could not be read or used; own_item carries their old state over untouched.
  std::set<std::string> skipped_;
  std::map<std::string, std::optional<std::vector<PhoneEntry>>> parsed_;
};

}  // namespace

// Leading blanks are cut as well, and a field of blanks becomes empty, so padding does not show up
// as a change in hashes and comparisons. The order of the five parts must match entry_of, and the
// name must stay first, since own_item uses element 0 as the key.
std::vector<std::string> entry_parts(const PhoneEntry& e) {
  auto t = [](const std::string& s) {
    std::string x = trimmed(s);
    const std::size_t b = x.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : x.substr(b);
  };
  return {t(e.name), t(e.address[0]), t(e.address[1]), t(e.address[2]), t(e.phone)};
}

VdirPlan plan_contacts(std::vector<PhoneEntry>& entries, const VdirState& old, const Vdir& vdir,
                       const PlanOptions& options, SyncLog* log) {
  return ContactsPass(entries, old, vdir, options, log).run();
}

}  // namespace mv::cli
