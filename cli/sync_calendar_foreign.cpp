/*
 * Takes the vdir's files that are not the calendar's own into the notes and holidays, and spreads
 * own note files that moved over the days they now fall on. Both paths turn events into blocks per
 * day and hand them to take_pieces, which edits the notes. What a foreign file gave is recorded in
 * plan_.state.foreign, while a moved own file leaves its UID in moved_, moved_home_ or skipped_
 * for own_item. A parsed file's changes lie between begin_undo and end_undo, so one day past the
 * line limit takes them all back.
 */
#include "cli/calendar_items.h"
#include "cli/date_arg.h"
#include "cli/ical_import.h"
#include "cli/note_merge.h"
#include "cli/sync_calendar_pass.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_own_uids.h"

namespace mv::cli {

// ---- Foreign files --------------------------------------------------------------------------

bool CalendarPass::own_name(const std::string& name) {
  OwnKey k;
  // Cuts the last four characters without looking at them, so callers pass names that end in
  // kCalendarExt; a name of four characters or fewer has no UID left and is not own.
  return name.size() > 4 && own_key(name.substr(0, name.size() - 4), &k);
}

bool CalendarPass::claimed_elsewhere(const std::string& name, const ForeignPiece& p) const {
  for (const auto& [other, e] : old_.foreign) {
    // A file gone from the vdir claims nothing: if two files gave the same block and both were
    // deleted, each would otherwise keep it standing for the other.
    if (other == name || !listed_.count(other)) continue;
    for (const ForeignPiece& q : e.pieces)
      if (q == p) return true;
  }
  return false;
}

// Carries the old entry over as it was, old stamp included, so the next pass finds the file
// changed again and retries it. A file without an entry stays unrecorded.
void CalendarPass::keep_foreign(const std::string& name, const ForeignEntry* was) {
  if (was) plan_.state.foreign[name] = *was;
}

void CalendarPass::foreign_files() {
  std::set<std::string> names;
  for (const auto& [name, st] : listed_)
    if (!own_name(name)) names.insert(name);
  // The names of the old state bring in the deleted files, which the listing no longer has; the
  // set visits a name found in both places once.
  for (const auto& [name, e] : old_.foreign)
    if (!own_name(name)) names.insert(name);
  for (const std::string& name : names) foreign_file(name);
}

void CalendarPass::foreign_file(const std::string& name) {
  auto w = old_.foreign.find(name);
  const ForeignEntry* was = w == old_.foreign.end() ? nullptr : &w->second;
  if (!listed_.count(name)) {
    // Deleted: what it gave goes where it stands.
    if (was) take_pieces(name, was->pieces, {}, {});
    return;
  }
  if (was) {
    FileStamp now;
    const std::optional<bool> same = files_.unchanged(name, was->file, &now);
    if (!same) return keep_foreign(name, was);
    if (*same) {
      // The pieces stay as recorded, even where the user has since edited or deleted them in a
      // note; just the stamp is renewed.
      ForeignEntry e = *was;
      e.file = now;
      plan_.state.foreign[name] = e;
      return;
    }
  }
  FileStamp stamp;
  const std::vector<IcsItem>* parsed = files_.bytes(name, &stamp) ? items(name) : nullptr;
  if (parsed == nullptr) return keep_foreign(name, was);
  begin_undo();
  std::vector<ForeignPiece> pieces;
  std::map<std::string, std::vector<Lines>> blocks;
  // Its old holidays go first, so that the new ones find their dates free.
  if (was)
    for (const ForeignPiece& p : was->pieces)
      if (p.kind != ForeignPiece::Kind::block && holiday_stands(p) && !claimed_elsewhere(name, p))
        remove_holiday(p);
  for (const IcsItem& it : *parsed) {
    const ImportedItem im = imported_item(it, &log_->unmapped);
    if (im.can_be_holiday) {
      const ImportedHoliday& h = im.holiday;
      const HolidayFit fit = holiday_fit(h, data_.holidays);
      // An event whose holiday date is taken falls through and becomes a note block below. A fit
      // that is neither taken nor free records the piece but adds nothing to the table.
      if (fit != HolidayFit::taken) {
        ForeignPiece p;
        p.kind = h.fixed ? ForeignPiece::Kind::fixed : ForeignPiece::Kind::variable;
        p.month = h.month;
        p.a = h.a;
        p.b = h.b;
        p.lines = {trimmed(h.first), trimmed(h.second)};
        if (fit == HolidayFit::free) {
          if (h.fixed)
            data_.holidays.append_fixed(FixedHoliday{h.month, h.a, h.first, h.second});
          else
            data_.holidays.append_variable(VariableHoliday{h.month, h.a, h.b, h.first, h.second});
        }
        pieces.push_back(std::move(p));
        continue;
      }
    }
    if (im.block.empty()) continue;
    // One piece per day: an event on three days gives three pieces with the same lines, so a later
    // pass can replace or remove them day by day.
    for (const cal::Date& d : im.days) {
      ForeignPiece p;
      p.date = cal::date_text(d);
      p.lines = im.block;
      blocks[p.date].push_back(im.block);
      pieces.push_back(std::move(p));
    }
  }
  // The file is listed here, so take_pieces leaves the old holidays alone; those due to go were
  // removed above, before the new ones were fitted.
  const std::string too_long =
      take_pieces(name, was ? was->pieces : std::vector<ForeignPiece>{}, blocks, {});
  if (!too_long.empty()) {
    // Brings back the notes and also the holidays removed or added above, to match the old entry
    // that is kept.
    end_undo(false);
    cal::Date d{};
    date_of_text(too_long, &d);
    log_->problems.push_back(vdir_.file_path(name) + ": " + iso_date(d) +
                             ": the note would pass 159 lines; not taken");
    return keep_foreign(name, was);
  }
  end_undo(true);
  plan_.state.foreign[name] = ForeignEntry{stamp, std::move(pieces)};
}

// Works day by day over the days of old and new blocks together. Old blocks that still stand are
// replaced in order, so the text keeps its place in the note. With old A, B and new C on one day,
// A becomes C and B is removed; had the user edited A, it would stay and B would become C.
std::string CalendarPass::take_pieces(const std::string& name, const std::vector<ForeignPiece>& old,
                                      const std::map<std::string, std::vector<Lines>>& blocks,
                                      std::string too_long) {
  std::map<std::string, std::vector<const ForeignPiece*>> old_blocks;
  for (const ForeignPiece& p : old) {
    if (p.kind == ForeignPiece::Kind::block)
      old_blocks[p.date].push_back(&p);
    else if (!listed_.count(name) && holiday_stands(p) && !claimed_elsewhere(name, p))
      remove_holiday(p);
  }
  std::set<std::string> days;
  for (const auto& [d, v] : old_blocks) days.insert(d);
  for (const auto& [d, v] : blocks) days.insert(d);
  static const std::vector<Lines> kNone;
  for (const std::string& date : days) {
    Lines lines = note_of(date);
    const Lines before = lines;
    auto nb_it = blocks.find(date);
    const std::vector<Lines>& nb = nb_it == blocks.end() ? kNone : nb_it->second;
    std::size_t used = 0;
    auto ob = old_blocks.find(date);
    if (ob != old_blocks.end())
      for (const ForeignPiece* p : ob->second) {
        const int pos = find_block(lines, p->lines);
        // A block the user has altered is not found and stays as the user's text; one that another
        // file also gave stays for that file. Neither uses up a new block.
        if (pos < 0 || claimed_elsewhere(name, *p)) continue;
        replace_block(&lines, pos, static_cast<int>(p->lines.size()),
                      used < nb.size() ? nb[used++] : Lines{});
      }
    for (; used < nb.size(); ++used) {
      std::string text = note_text(lines);
      if (merge_block(&text, nb[used]) == Merge::too_long) {
        // The first such day is remembered and the loop goes on; the callers that pass new blocks
        // undo everything when a day comes back.
        if (too_long.empty()) too_long = date;
        continue;
      }
      lines = note_lines(text);
    }
    // Needed beside merge_block's own check, because a longer block put in an old one's place can
    // pass the limit with nothing merged.
    if (lines.size() > static_cast<std::size_t>(kNoteMaxLines) && too_long.empty()) too_long = date;
    if (lines != before) set_note(date, lines);
  }
  return too_long;
}

// ---- Own note files that moved --------------------------------------------------------------

bool CalendarPass::simple_note(const std::vector<IcsItem>& items, const cal::Date& day,
                               std::size_t* unmapped, Lines* lines) {
  // A repeating event is refused even if it falls on this day alone. lines is set just when the
  // result is true.
  if (items.size() != 1 || items[0].recurring) return false;
  ImportedItem im = imported_item(items[0], unmapped);
  if (im.days.size() != 1 || im.days[0] != day) return false;
  *lines = std::move(im.block);
  return true;
}

std::optional<bool> CalendarPass::own_file_changed(const std::string& uid, const OwnEntry* was,
                                                   FileStamp* now) {
  const std::string name = uid + kCalendarExt;
  if (was) {
    const std::optional<bool> same = files_.unchanged(name, was->file, now);
    if (!same) return std::nullopt;
    if (*same) return false;
  }
  if (files_.bytes(name, now) == nullptr || items(name) == nullptr) return std::nullopt;
  return true;
}

// Must run before own_items, which relies on the three sets filled here. For a UID of 10 May, an
// event now on 12 May puts it in moved_; one repeating on 10 and 17 May puts it in moved_home_. A
// file with no usable event leaves blocks empty and counts as moved too.
void CalendarPass::moved_own_files() {
  for (const auto& [name, st] : listed_) {
    OwnKey k;
    if (name.size() <= 4 || !own_key(name.substr(0, name.size() - 4), &k) ||
        k.kind != OwnKey::Kind::note)
      continue;
    const std::string uid = own_uid(k);
    auto w = old_.own.find(uid);
    FileStamp now;
    const std::optional<bool> changed =
        own_file_changed(uid, w == old_.own.end() ? nullptr : &w->second, &now);
    if (!changed) {
      skipped_.insert(uid);
      continue;
    }
    if (!*changed) continue;
    const std::vector<IcsItem>& f = *items(name);
    Lines lines;
    // Not added to the log: a plain note is converted again in file_lines, which counts its
    // characters there.
    std::size_t unmapped = 0;
    if (simple_note(f, k.date, &unmapped, &lines)) continue;
    // Its lines go to the days it falls on now, as the user's text.
    begin_undo();
    std::map<std::string, std::vector<Lines>> blocks;
    for (const IcsItem& it : f) {
      const ImportedItem im = imported_item(it, &log_->unmapped);
      if (im.block.empty()) continue;
      for (const cal::Date& d : im.days) blocks[cal::date_text(d)].push_back(im.block);
    }
    // With no old pieces this merges the lines into the notes, and no foreign entry is made, so
    // later passes see them as the user's own.
    const std::string too_long = take_pieces(name, {}, blocks, {});
    if (!too_long.empty()) {
      end_undo(false);
      log_->problems.push_back(vdir_.file_path(name) + ": the note of " + too_long.substr(0, 4) +
                               "-" + too_long.substr(4, 2) + "-" + too_long.substr(6) +
                               " would pass 159 lines; not taken");
      skipped_.insert(uid);
      continue;
    }
    end_undo(true);
    // Still on its own day too: that day keeps its text, and the file is made plain again.
    (blocks.count(cal::date_text(k.date)) ? moved_home_ : moved_).insert(uid);
  }
}

}  // namespace mv::cli
