/*
 * Settles the items that have a UID of the calendar's own, notes and holidays alike. own_items
 * first indexes what foreign files gave, then gathers the UIDs from the database, the vdir and the
 * old state, and own_item handles them one by one. There the database's lines and the file's are
 * compared with the last pass, decide() picks the outcome, and it is carried out in data_ or in
 * plan_. The foreign files and the moved own files have to be dealt with before, since their
 * results are read here.
 */
#include "cli/calendar_export.h"
#include "cli/calendar_items.h"
#include "cli/date_arg.h"
#include "cli/ical_import.h"
#include "cli/ical_writer.h"
#include "cli/note_merge.h"
#include "cli/sync_calendar_pass.h"
#include "cli/sync_decision.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_own_uids.h"
#include "cli/uids.h"
#include "platform/cp437_text.h"

namespace mv::cli {

// ---- Own items ------------------------------------------------------------------------------

void CalendarPass::index_foreign() {
  // Reads the state planned in this pass, not the old one. day_blocks_ holds pointers into those
  // pieces, so plan_.state.foreign must not change while own items are handled.
  day_blocks_.clear();
  foreign_holidays_.clear();
  for (const auto& [name, e] : plan_.state.foreign)
    for (const ForeignPiece& p : e.pieces) {
      // A note's blocks are indexed whether they stand or not, while a holiday counts as foreign
      // just while it stands as made; once the user renames it, it becomes an own item.
      if (p.kind == ForeignPiece::Kind::block)
        day_blocks_[p.date].push_back(&p.lines);
      else if (holiday_stands(p))
        foreign_holidays_.insert(p.kind == ForeignPiece::Kind::fixed
                                     ? fixed_holiday_uid(p.month, p.a)
                                     : variable_holiday_uid(p.month, p.a, p.b));
    }
}

const std::vector<const Lines*>& CalendarPass::blocks_of(const std::string& date) const {
  static const std::vector<const Lines*> kNone;
  auto it = day_blocks_.find(date);
  return it == day_blocks_.end() ? kNone : it->second;
}

// Reads data_ as it is at the moment of the call, so after a change it gives the new text. A
// holiday that a foreign file made comes back empty, as if the database had none.
Lines CalendarPass::db_lines(const OwnKey& k) const {
  if (k.kind == OwnKey::Kind::note) {
    const std::string date = cal::date_text(k.date);
    return without_blocks(note_of(date), blocks_of(date));
  }
  if (foreign_holidays_.count(own_uid(k))) return {};
  if (k.kind == OwnKey::Kind::fixed) {
    const FixedHoliday* h = data_.holidays.find_fixed(k.month, k.a);
    if (h) return {trimmed(h->first), trimmed(h->second)};
  } else {
    const VariableHoliday* h = data_.holidays.find_variable(k.month, k.b, k.a);
    if (h) return {trimmed(h->first), trimmed(h->second)};
  }
  return {};
}

// Sends the lines through the event's UTF-8 fields and back, as an import would. Export can
// reshape a note's text, so comparing the raw lines alone would take the calendar's own output for
// a different text.
Lines CalendarPass::exported_lines(const cal::Date& d, const Lines& own) {
  IcsEvent e;
  if (!note_event(d, note_text(own), &e)) return {};
  std::size_t unmapped = 0;
  return item_block(utf8_to_cp437(e.summary, &unmapped), utf8_to_cp437(e.description, &unmapped));
}

std::string CalendarPass::own_document(const OwnKey& k, const Lines& lines) const {
  IcsEvent e;
  if (k.kind == OwnKey::Kind::note) {
    note_event(k.date, note_text(lines), &e);
  } else {
    // A table holding this one holiday makes holiday_events give its event alone, taken by at(0).
    // lines must have two elements here, so a holiday that is gone must not be passed in.
    HolidayTables t;
    if (k.kind == OwnKey::Kind::fixed)
      t.append_fixed(FixedHoliday{k.month, k.a, lines[0], lines[1]});
    else
      t.append_variable(VariableHoliday{k.month, k.a, k.b, lines[0], lines[1]});
    e = holiday_events(t).at(0);
  }
  return ics_document({e}, options_.stamp);
}

// Stores the hash of the same lines the bytes were made from, so that the next pass finds both
// sides unchanged unless someone edits them.
void CalendarPass::plan_write(const OwnKey& k, const Lines& own) {
  const std::string uid = own_uid(k);
  const std::string bytes = own_document(k, own);
  FileStamp s;
  s.hash = content_hash(bytes);
  plan_.writes[uid + kCalendarExt] = bytes;
  plan_.state.own[uid] = OwnEntry{lines_hash(own), s};
}

bool CalendarPass::file_lines(const OwnKey& k, const std::string& name, Lines* out) {
  // items(name) is not checked for null: own_item calls this just after own_file_changed gave true
  // for the file, which means it was parsed.
  const std::vector<IcsItem>& f = *items(name);
  if (k.kind == OwnKey::Kind::note) return simple_note(f, k.date, &log_->unmapped, out);
  if (f.size() != 1) {
    log_->problems.push_back(vdir_.file_path(name) + ": holds " + std::to_string(f.size()) +
                             " events, not a holiday's one; passed over");
    return false;
  }
  std::string first, second;
  std::size_t missing = 0;
  const std::string summary = utf8_to_cp437(f[0].summary, &missing);
  log_->unmapped += missing;
  if (!holiday_lines(summary, &first, &second)) {
    log_->problems.push_back(vdir_.file_path(name) + ": \"" + f[0].summary +
                             "\" does not fit a holiday's two lines of 10 characters; passed over");
    return false;
  }
  *out = {trimmed(first), trimmed(second)};
  return true;
}

// UIDs come from both sides and from the old state, because an item deleted on one side is found
// just through the others. They are collected before any own_item runs, since that changes the
// notes and holidays walked here.
void CalendarPass::own_items() {
  index_foreign();
  std::set<std::string> uids;
  for (const auto& [date, text] : data_.notes) {
    cal::Date d{};
    if (!date_of_text(date, &d) || !calendar_date(d) || !gregorian(d)) continue;
    // A note made up of foreign blocks alone gets no UID from here, so no own file is made for it.
    if (!without_blocks(note_lines(text), blocks_of(date)).empty()) uids.insert(note_uid(d));
  }
  for (const FixedHoliday& h : data_.holidays.fixed())
    uids.insert(fixed_holiday_uid(h.month, h.day));
  for (const VariableHoliday& h : data_.holidays.variable())
    uids.insert(variable_holiday_uid(h.month, h.occurrence, h.weekday));
  for (const auto& [name, st] : listed_)
    if (own_name(name)) uids.insert(name.substr(0, name.size() - 4));
  for (const auto& [uid, e] : old_.own) uids.insert(uid);
  for (const std::string& uid : uids) own_item(uid);
}

void CalendarPass::own_item(const std::string& uid) {
  OwnKey k;
  if (!own_key(uid, &k)) return;
  auto w = old_.own.find(uid);
  const OwnEntry* was = w == old_.own.end() ? nullptr : &w->second;
  if (skipped_.count(uid)) {
    if (was) plan_.state.own[uid] = *was;
    return;
  }
  const std::string name = uid + kCalendarExt;
  const bool on_disk = listed_.count(name) > 0;
  // moved_own_files has already merged the file's lines into this day, so the file is rewritten
  // from the database without asking decide(); the old state plays no part.
  if (moved_home_.count(uid)) {
    const Lines own = db_lines(k);
    if (!own.empty())
      plan_write(k, own);
    else if (on_disk)
      plan_.removes.insert(name);
    return;
  }
  const bool moved = moved_.count(uid) > 0;
  // A moved file counts as absent although it is on disk. With an old entry, file_changed then
  // stays true, which is how a deletion looks to decide().
  const bool file_there = on_disk && !moved;
  const Lines db = db_lines(k);
  const bool db_there = !db.empty();
  // Deleting the item changes the hash too, as db is then empty. Without an old entry, an item
  // that exists counts as changed.
  const bool db_changed = was ? lines_hash(db) != was->db_hash : db_there;
  FileStamp stamp;
  Lines file;
  bool file_changed = was != nullptr;  // gone (or moved)
  if (file_there) {
    const std::optional<bool> changed = own_file_changed(uid, was, &stamp);
    if (!changed) {
      if (was) plan_.state.own[uid] = *was;
      return;
    }
    file_changed = *changed;
    if (file_changed && !file_lines(k, name, &file)) {
      if (was) plan_.state.own[uid] = *was;
      return;
    }
  } else if (!was) {
    file_changed = false;
  }
  const std::string date = k.kind == OwnKey::Kind::note ? cal::date_text(k.date) : "";

  auto write_file = [&](const Lines& own) { plan_write(k, own); };
  auto remove_file = [&] {
    if (on_disk) plan_.removes.insert(name);
  };
  auto pass_over = [&] {
    if (was) plan_.state.own[uid] = *was;
  };
  // The database takes lines as the item's own text (none: the item goes).
  auto take = [&](const Lines& own) -> bool {
    if (k.kind == OwnKey::Kind::note) {
      // Puts the foreign blocks back around the own lines, so taking or deleting the own text
      // leaves them in the note. The limit applies to the whole note and is tested before anything
      // is set.
      const Lines note = with_blocks(own, note_of(date), blocks_of(date));
      if (note.size() > static_cast<std::size_t>(kNoteMaxLines)) {
        log_->problems.push_back(vdir_.file_path(name) + ": the note would pass 159 lines; " +
                                 "not taken");
        return false;
      }
      set_note(date, note);
      return true;
    }
    if (own.empty()) {
      if (k.kind == OwnKey::Kind::fixed)
        data_.holidays.remove_fixed(k.month, k.a);
      else
        data_.holidays.remove_variable(k.month, k.a, k.b);
      return true;
    }
    const bool ok =
        k.kind == OwnKey::Kind::fixed
            ? data_.holidays.put_fixed(FixedHoliday{k.month, k.a, own[0], own[1]})
            : data_.holidays.put_variable(VariableHoliday{k.month, k.a, k.b, own[0], own[1]});
    if (!ok)
      log_->problems.push_back(vdir_.file_path(name) + ": the holiday table is full; not taken");
    return ok;
  };
  auto take_file = [&] {
    if (!take(file)) return pass_over();
    // The hash is taken from the database again, not from file, so it matches what the next pass
    // will compute even if storing altered the lines.
    plan_.state.own[uid] = OwnEntry{lines_hash(db_lines(k)), stamp};
  };

  ItemSides sides{db_there, db_changed, file_there, file_changed, false};
  // file is filled just when the file changed, so these comparisons matter when there is a new
  // text to weigh against the database's.
  sides.equal =
      db_there && file_there &&
      (db == file || (k.kind == OwnKey::Kind::note && exported_lines(k.date, db) == file));
  switch (decide(sides)) {
    case Decision::keep:
      // Keeps the old database hash and renews the stamp alone.
      if (was) plan_.state.own[uid] = OwnEntry{was->db_hash, stamp};
      if (moved) remove_file();
      break;
    case Decision::in_step:
      // With the item gone from the database no entry is written, and the UID drops out of the
      // state.
      if (db_there) plan_.state.own[uid] = OwnEntry{lines_hash(db), stamp};
      if (moved) remove_file();
      break;
    case Decision::write_file:
      write_file(db);
      break;
    case Decision::remove_file:
      remove_file();
      break;
    case Decision::take_file:
      take_file();
      break;
    case Decision::delete_item:
      // Empty lines delete the own text. Should the note still be too long with its foreign
      // blocks, nothing is removed and the old entry stays for the next pass.
      if (take({}))
        remove_file();
      else
        pass_over();
      break;
    case Decision::conflict:
      if (k.kind == OwnKey::Kind::note) {
        std::string text = note_text(note_of(date));
        // Merged into the whole note, foreign blocks included. The file is then written from
        // db_lines, which leaves those blocks out, so set_note has to come first.
        Lines block{kChangedElsewhere};
        block.insert(block.end(), file.begin(), file.end());
        if (merge_block(&text, block) == Merge::too_long) {
          log_->problems.push_back(vdir_.file_path(name) + ": changed in the calendar and " +
                                   "elsewhere, and both would pass 159 lines; passed over");
          return pass_over();
        }
        set_note(date, note_lines(text));
        write_file(db_lines(k));
      } else {
        log_->notices.push_back(vdir_.file_path(name) + ": the holiday was renamed in the " +
                                "calendar and elsewhere; it keeps \"" + holiday_name(db[0], db[1]) +
                                "\", not \"" + holiday_name(file[0], file[1]) + "\"");
        write_file(db);
      }
      break;
  }
}

}  // namespace mv::cli
