// The calendar side's pass (sync_calendar.h) as one object: its parts live in
// sync_calendar.cpp (files, the notes with their undo), sync_calendar_foreign.cpp (foreign
// files, moved own events) and sync_calendar_own.cpp (own items). Internal to those files.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/ical_reader.h"
#include "cli/sync_calendar.h"
#include "cli/sync_files.h"
#include "cli/sync_note_blocks.h"
#include "cli/sync_own_uids.h"

namespace mv::cli {

inline constexpr const char* kCalendarExt = ".ics";

// True when d is a day of the Gregorian calendar.
inline bool gregorian(const cal::Date& d) { return cal::date_of(cal::day_number(d)) == d; }

class CalendarPass {
 public:
  CalendarPass(CalendarData& data, const VdirState& old, const Vdir& vdir,
               const PlanOptions& options, SyncLog* log)
      : data_(data),
        old_(old),
        vdir_(vdir),
        options_(options),
        log_(log),
        files_(vdir, kCalendarExt, old, options.force_delete, log),
        listed_(files_.listed()) {}

  // The plan; the object is spent.
  VdirPlan run();

 private:
  // ---- Files ----------------------------------------------------------------------------
  // The events of the listed file name, read and parsed once; null when it cannot be (a
  // problem is logged).
  const std::vector<IcsItem>* items(const std::string& name);
  // ---- The database's notes and holidays, with an undo for one file's changes -------------
  Lines note_of(const std::string& date) const;
  void set_note(const std::string& date, const Lines& lines);
  void begin_undo();
  void end_undo(bool keep);
  bool holiday_stands(const ForeignPiece& p) const;
  void remove_holiday(const ForeignPiece& p);
  // ---- Foreign files -----------------------------------------------------------------------
  static bool own_name(const std::string& name);
  // True when a file other than name, still in the vdir, gave the same piece.
  bool claimed_elsewhere(const std::string& name, const ForeignPiece& p) const;
  void keep_foreign(const std::string& name, const ForeignEntry* was);
  void foreign_files();
  void foreign_file(const std::string& name);
  // Replaces the old blocks of file name that stand by the new blocks of their day, removes
  // the others, adds the new blocks left over; a deleted file's holidays go too. Returns the
  // first day whose note would pass its limit (empty: none).
  std::string take_pieces(const std::string& name, const std::vector<ForeignPiece>& old,
                          const std::map<std::string, std::vector<Lines>>& blocks,
                          std::string too_long);
  // ---- Own note files that moved -----------------------------------------------------------
  // An own note file's text, when it is an event on its UID's day alone.
  static bool simple_note(const std::vector<IcsItem>& items, const cal::Date& day,
                          std::size_t* unmapped, Lines* lines);
  // Whether the listed own file name changed since the last pass (read and parsed when it
  // did). nullopt: it cannot be read or parsed (a problem is logged).
  std::optional<bool> own_file_changed(const std::string& uid, const OwnEntry* was, FileStamp* now);
  void moved_own_files();
  // ---- Own items ---------------------------------------------------------------------------
  void index_foreign();
  const std::vector<const Lines*>& blocks_of(const std::string& date) const;
  // The own item of k as the database has it: a note's own lines, a holiday's two name lines;
  // empty when there is none.
  Lines db_lines(const OwnKey& k) const;
  // The lines of a note as its own file gives them back.
  static Lines exported_lines(const cal::Date& d, const Lines& own);
  std::string own_document(const OwnKey& k, const Lines& lines) const;
  // The own file of k is to be written from own; the state has its hash, the stamp follows.
  void plan_write(const OwnKey& k, const Lines& own);
  // The file's text of k: a note's lines, a holiday's name lines. False with a problem logged.
  bool file_lines(const OwnKey& k, const std::string& name, Lines* out);
  void own_items();
  void own_item(const std::string& uid);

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

}  // namespace mv::cli
