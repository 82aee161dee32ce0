// Helpers of the sync tests: a fixture database and vdir, passes run in the test's process,
// the database's notes and holidays read back, files of the vdir written as a client does
// (a new file renamed over the old one) and read back as events.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/cli_testutil.h"
#include "cli/sync_pass.h"

namespace mv::cli::testing {

using Lines = std::vector<std::string>;

// The iCalendar text of one event (UTF-8 texts; description lines joined by "\n").
struct TestEvent {
  std::string uid;
  std::string date;  // yyyymmdd, the start
  std::string summary;
  std::string description;
  std::string rrule{};     // empty: none
  std::string time{};      // "HHMMSS" for a timed event, empty: all day
  std::string end_date{};  // yyyymmdd DTEND of an all-day event; empty: the next day
};
std::string event_text(const std::vector<TestEvent>& events);

// A vCard 3.0 of a name, a first address line (may be empty) and a number.
std::string card_text(const std::string& uid, const std::string& name, const std::string& street,
                      const std::string& tel);

class SyncFixture {
 public:
  // A database with the default holidays, the notes given (date -> lines) and the phone
  // entries; with phones given, passes sync the phone list with a second vdir too.
  explicit SyncFixture(const std::map<std::string, Lines>& notes,
                       const std::vector<PhoneFixture>& phones = {}, bool contacts = false);

  const std::string& db_dir() const { return db_.path(); }
  std::string vdir() const { return vdir_.path(); }
  std::string vfile(const std::string& name) const { return vdir_.file(name); }
  std::string cdir() const { return cards_.path(); }
  std::string cfile(const std::string& name) const { return cards_.file(name); }

  // One pass at the fixture's fixed time; before_write as SyncOptions has it.
  SyncResult pass(const std::function<void(const std::string&)>& before_write = {},
                  bool force_delete = false) const;

  // The notes of the database (date -> lines without trailing blanks).
  std::map<std::string, Lines> notes() const;
  // The holidays as "MM/DD NAME" (fixed) and "MM O W NAME" (variable), in table order.
  std::vector<std::string> holidays() const;

  // The phone entries as "name|line 1|line 2|line 3|number", sorted.
  std::vector<std::string> entries() const;
  // Adds an entry, or removes the entries of a name.
  void add_entry(const PhoneFixture& p) const;
  void remove_entries(const std::string& name) const;

  // Changes a note (lines; empty: deleted) or a fixed holiday's name lines (empty: removed).
  void set_note(const std::string& date, const Lines& lines) const;
  void set_fixed_holiday(int month, int day, const std::string& first,
                         const std::string& second) const;

  // Writes (empty text: removes) a file of the vdir (of the cards' vdir) through a renamed
  // temporary, as a client.
  void put(const std::string& name, const std::string& text) const;
  void put_card(const std::string& name, const std::string& text) const;
  std::vector<std::string> card_files() const;
  // The file's SUMMARY and DESCRIPTION ("" when there is none), through libical; false when
  // the file is not there.
  bool event_of(const std::string& name, std::string* summary, std::string* description) const;
  // The names of the vdir's files, sorted.
  std::vector<std::string> files() const;

  // Every file of the database directory and of the vdir with its bytes and modification time.
  std::map<std::string, std::pair<std::string, long long>> snapshot() const;

 private:
  TempDir db_, vdir_, cards_;
  bool contacts_;
};

}  // namespace mv::cli::testing
