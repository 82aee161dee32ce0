#include "cli/sync_calendar.h"

#include <optional>

#include "cli/calendar_export.h"
#include "cli/calendar_items.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/date_arg.h"
#include "cli/ical_import.h"
#include "cli/ical_reader.h"
#include "cli/ical_writer.h"
#include "cli/note_merge.h"
#include "cli/sync_decision.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_own_uids.h"
#include "cli/transfers.h"
#include "cli/uids.h"
#include "platform/cp437_text.h"

namespace mv::cli {

namespace {

constexpr const char* kExt = ".ics";

bool gregorian(const cal::Date& d) { return cal::date_of(cal::day_number(d)) == d; }

class CalendarPass {
 public:
  CalendarPass(CalendarData& data, const VdirState& old, const Vdir& vdir,
               const PlanOptions& options, SyncLog* log)
      : data_(data),
        old_(old),
        vdir_(vdir),
        options_(options),
        log_(log),
        files_(vdir, kExt, old, options.force_delete, log),
        listed_(files_.listed()) {}

  VdirPlan run() {
    plan_.state.path = vdir_.path();
    foreign_files();
    moved_own_files();
    own_items();
    return std::move(plan_);
  }

 private:
  // ---- Files ----------------------------------------------------------------------------
  // The events of the listed file name, read and parsed once; null when it cannot be (a
  // problem is logged).
  const std::vector<IcsItem>* items(const std::string& name) {
    auto it = parsed_.find(name);
    if (it == parsed_.end()) {
      std::optional<std::vector<IcsItem>> items;
      FileStamp stamp;
      if (const std::string* bytes = files_.bytes(name, &stamp)) {
        try {
          items = read_ics(*bytes, vdir_.file_path(name), options_.today);
          ++log_->files_read;
        } catch (const CommandError& e) {
          log_->problems.push_back(std::string(e.what()) + "; passed over");
        }
      }
      it = parsed_.emplace(name, std::move(items)).first;
    }
    return it->second ? &*it->second : nullptr;
  }

  // ---- The database's notes and holidays, with an undo for one file's changes -------------
  Lines note_of(const std::string& date) const {
    auto it = data_.notes.find(date);
    return it == data_.notes.end() ? Lines{} : note_lines(it->second);
  }

  void set_note(const std::string& date, const Lines& lines) {
    if (undo_on_ && !undo_.count(date)) {
      auto it = data_.notes.find(date);
      undo_[date] = it == data_.notes.end() ? std::nullopt : std::optional(it->second);
    }
    if (lines.empty())
      data_.notes.erase(date);
    else
      data_.notes[date] = note_text(lines);
  }

  void begin_undo() {
    undo_on_ = true;
    undo_.clear();
    undo_holidays_ = data_.holidays;
  }
  void end_undo(bool keep) {
    if (!keep) {
      for (auto& [date, text] : undo_) {
        if (text)
          data_.notes[date] = *text;
        else
          data_.notes.erase(date);
      }
      data_.holidays = undo_holidays_;
    }
    undo_on_ = false;
    undo_.clear();
  }

  bool holiday_stands(const ForeignPiece& p) const {
    if (p.kind == ForeignPiece::Kind::fixed) {
      const FixedHoliday* h = data_.holidays.find_fixed(p.month, p.a);
      return h && trimmed(h->first) == p.lines[0] && trimmed(h->second) == p.lines[1];
    }
    const VariableHoliday* h = data_.holidays.find_variable(p.month, p.b, p.a);
    return h && trimmed(h->first) == p.lines[0] && trimmed(h->second) == p.lines[1];
  }

  void remove_holiday(const ForeignPiece& p) {
    if (p.kind == ForeignPiece::Kind::fixed)
      data_.holidays.remove_fixed(p.month, p.a);
    else
      data_.holidays.remove_variable(p.month, p.a, p.b);
  }

  // ---- Foreign files -----------------------------------------------------------------------
  static bool own_name(const std::string& name) {
    OwnKey k;
    return name.size() > 4 && own_key(name.substr(0, name.size() - 4), &k);
  }

  // True when a file other than name, still in the vdir, gave the same piece.
  bool claimed_elsewhere(const std::string& name, const ForeignPiece& p) const {
    for (const auto& [other, e] : old_.foreign) {
      if (other == name || !listed_.count(other)) continue;
      for (const ForeignPiece& q : e.pieces)
        if (q == p) return true;
    }
    return false;
  }

  void keep_foreign(const std::string& name, const ForeignEntry* was) {
    if (was) plan_.state.foreign[name] = *was;
  }

  void foreign_files() {
    std::set<std::string> names;
    for (const auto& [name, st] : listed_)
      if (!own_name(name)) names.insert(name);
    for (const auto& [name, e] : old_.foreign)
      if (!own_name(name)) names.insert(name);
    for (const std::string& name : names) foreign_file(name);
  }

  void foreign_file(const std::string& name) {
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
        if (p.kind != ForeignPiece::Kind::block && holiday_stands(p) &&
            !claimed_elsewhere(name, p))
          remove_holiday(p);
    for (const IcsItem& it : *parsed) {
      const ImportedItem im = imported_item(it, &log_->unmapped);
      if (im.can_be_holiday) {
        const ImportedHoliday& h = im.holiday;
        const HolidayFit fit = holiday_fit(h, data_.holidays);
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
      for (const cal::Date& d : im.days) {
        ForeignPiece p;
        p.date = cal::date_text(d);
        p.lines = im.block;
        blocks[p.date].push_back(im.block);
        pieces.push_back(std::move(p));
      }
    }
    const std::string too_long = take_pieces(name, was ? was->pieces : std::vector<ForeignPiece>{},
                                             blocks, {});
    if (!too_long.empty()) {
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

  // Replaces the old blocks of file name that stand by the new blocks of their day, removes
  // the others, adds the new blocks left over; a deleted file's holidays go too. Returns the
  // first day whose note would pass its limit (empty: none).
  std::string take_pieces(const std::string& name, const std::vector<ForeignPiece>& old,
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
          if (pos < 0 || claimed_elsewhere(name, *p)) continue;
          replace_block(&lines, pos, static_cast<int>(p->lines.size()),
                        used < nb.size() ? nb[used++] : Lines{});
        }
      for (; used < nb.size(); ++used) {
        std::string text = note_text(lines);
        if (merge_block(&text, nb[used]) == Merge::too_long) {
          if (too_long.empty()) too_long = date;
          continue;
        }
        lines = note_lines(text);
      }
      if (lines.size() > static_cast<std::size_t>(kNoteMaxLines) && too_long.empty())
        too_long = date;
      if (lines != before) set_note(date, lines);
    }
    return too_long;
  }

  // ---- Own note files that moved -----------------------------------------------------------
  // An own note file's text, when it is an event on its UID's day alone.
  static bool simple_note(const std::vector<IcsItem>& items, const cal::Date& day,
                          std::size_t* unmapped, Lines* lines) {
    if (items.size() != 1 || items[0].recurring) return false;
    ImportedItem im = imported_item(items[0], unmapped);
    if (im.days.size() != 1 || im.days[0] != day) return false;
    *lines = std::move(im.block);
    return true;
  }

  // Whether the listed own file name changed since the last pass (read and parsed when it
  // did). nullopt: it cannot be read or parsed (a problem is logged).
  std::optional<bool> own_file_changed(const std::string& uid, const OwnEntry* was,
                                       FileStamp* now) {
    const std::string name = uid + kExt;
    if (was) {
      const std::optional<bool> same = files_.unchanged(name, was->file, now);
      if (!same) return std::nullopt;
      if (*same) return false;
    }
    if (files_.bytes(name, now) == nullptr || items(name) == nullptr) return std::nullopt;
    return true;
  }

  void moved_own_files() {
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

  // ---- Own items ---------------------------------------------------------------------------
  void index_foreign() {
    day_blocks_.clear();
    foreign_holidays_.clear();
    for (const auto& [name, e] : plan_.state.foreign)
      for (const ForeignPiece& p : e.pieces) {
        if (p.kind == ForeignPiece::Kind::block)
          day_blocks_[p.date].push_back(&p.lines);
        else if (holiday_stands(p))
          foreign_holidays_.insert(p.kind == ForeignPiece::Kind::fixed
                                       ? fixed_holiday_uid(p.month, p.a)
                                       : variable_holiday_uid(p.month, p.a, p.b));
      }
  }

  const std::vector<const Lines*>& blocks_of(const std::string& date) const {
    static const std::vector<const Lines*> kNone;
    auto it = day_blocks_.find(date);
    return it == day_blocks_.end() ? kNone : it->second;
  }

  // The own item of k as the database has it: a note's own lines, a holiday's two name lines;
  // empty when there is none.
  Lines db_lines(const OwnKey& k) const {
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

  // The lines of a note as its own file gives them back.
  static Lines exported_lines(const cal::Date& d, const Lines& own) {
    IcsEvent e;
    if (!note_event(d, note_text(own), &e)) return {};
    std::size_t unmapped = 0;
    return item_block(utf8_to_cp437(e.summary, &unmapped), utf8_to_cp437(e.description, &unmapped));
  }

  std::string own_document(const OwnKey& k, const Lines& lines) const {
    IcsEvent e;
    if (k.kind == OwnKey::Kind::note) {
      note_event(k.date, note_text(lines), &e);
    } else {
      HolidayTables t;
      if (k.kind == OwnKey::Kind::fixed)
        t.append_fixed(FixedHoliday{k.month, k.a, lines[0], lines[1]});
      else
        t.append_variable(VariableHoliday{k.month, k.a, k.b, lines[0], lines[1]});
      e = holiday_events(t).at(0);
    }
    return ics_document({e}, options_.stamp);
  }

  // The own file of k is to be written from own; the state has its hash, the stamp follows.
  void plan_write(const OwnKey& k, const Lines& own) {
    const std::string uid = own_uid(k);
    const std::string bytes = own_document(k, own);
    FileStamp s;
    s.hash = content_hash(bytes);
    plan_.writes[uid + kExt] = bytes;
    plan_.state.own[uid] = OwnEntry{lines_hash(own), s};
  }

  // The file's text of k: a note's lines, a holiday's name lines. False with a problem logged.
  bool file_lines(const OwnKey& k, const std::string& name, Lines* out) {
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

  void own_items() {
    index_foreign();
    std::set<std::string> uids;
    for (const auto& [date, text] : data_.notes) {
      cal::Date d{};
      if (!date_of_text(date, &d) || !calendar_date(d) || !gregorian(d)) continue;
      if (!without_blocks(note_lines(text), blocks_of(date)).empty()) uids.insert(note_uid(d));
    }
    for (const FixedHoliday& h : data_.holidays.fixed()) uids.insert(fixed_holiday_uid(h.month, h.day));
    for (const VariableHoliday& h : data_.holidays.variable())
      uids.insert(variable_holiday_uid(h.month, h.occurrence, h.weekday));
    for (const auto& [name, st] : listed_)
      if (own_name(name)) uids.insert(name.substr(0, name.size() - 4));
    for (const auto& [uid, e] : old_.own) uids.insert(uid);
    for (const std::string& uid : uids) own_item(uid);
  }

  void own_item(const std::string& uid) {
    OwnKey k;
    if (!own_key(uid, &k)) return;
    auto w = old_.own.find(uid);
    const OwnEntry* was = w == old_.own.end() ? nullptr : &w->second;
    if (skipped_.count(uid)) {
      if (was) plan_.state.own[uid] = *was;
      return;
    }
    const std::string name = uid + kExt;
    const bool on_disk = listed_.count(name) > 0;
    if (moved_home_.count(uid)) {
      const Lines own = db_lines(k);
      if (!own.empty())
        plan_write(k, own);
      else if (on_disk)
        plan_.removes.insert(name);
      return;
    }
    const bool moved = moved_.count(uid) > 0;
    const bool file_there = on_disk && !moved;
    const Lines db = db_lines(k);
    const bool db_there = !db.empty();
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
      plan_.state.own[uid] = OwnEntry{lines_hash(db_lines(k)), stamp};
    };

    ItemSides sides{db_there, db_changed, file_there, file_changed, false};
    sides.equal = db_there && file_there &&
                  (db == file || (k.kind == OwnKey::Kind::note && exported_lines(k.date, db) == file));
    switch (decide(sides)) {
      case Decision::keep:
        if (was) plan_.state.own[uid] = OwnEntry{was->db_hash, stamp};
        if (moved) remove_file();
        break;
      case Decision::in_step:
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
        if (take({}))
          remove_file();
        else
          pass_over();
        break;
      case Decision::conflict:
        if (k.kind == OwnKey::Kind::note) {
          std::string text = note_text(note_of(date));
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
                                  "calendar and elsewhere; it keeps \"" +
                                  holiday_name(db[0], db[1]) + "\", not \"" +
                                  holiday_name(file[0], file[1]) + "\"");
          write_file(db);
        }
        break;
    }
  }

  CalendarData& data_;
  const VdirState& old_;
  const Vdir& vdir_;
  const PlanOptions& options_;
  SyncLog* log_;
  VdirPlan plan_;
  PassFiles files_;
  const std::map<std::string, FileStamp>& listed_;
  std::map<std::string, std::optional<std::vector<IcsItem>>> parsed_;
  std::set<std::string> skipped_, moved_, moved_home_;
  bool undo_on_ = false;
  std::map<std::string, std::optional<std::string>> undo_;
  HolidayTables undo_holidays_;
  std::map<std::string, std::vector<const Lines*>> day_blocks_;
  std::set<std::string> foreign_holidays_;
};

}  // namespace

VdirPlan plan_calendar(CalendarData& data, const VdirState& old, const Vdir& vdir,
                       const PlanOptions& options, SyncLog* log) {
  return CalendarPass(data, old, vdir, options, log).run();
}

}  // namespace mv::cli
