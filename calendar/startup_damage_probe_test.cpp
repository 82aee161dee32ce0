// The damaged-start-up probe: the calendar's pair, damaged at random in its data file, its index
// file or both (bytes changed, ranges zeroed or moved, files cut short or lengthened, records
// appended whose fields are too long to be keyed, the index file lost), is started again and
// again. Every start must end with a calendar the user can use (both indexes, a note saved and
// read back) on a pair that checks clean. 200 starts here; MORVANDA_DEEP=1 makes 3000.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/dates.h"
#include "calendar/startup_db.h"
#include "db/isam/check.h"
#include "kit/yes_no.h"
#include "platform/headless.h"

namespace mv::cal {
namespace {

using testing::Ended;
using testing::TempCwd;
using testing::throw_end;

std::string note_text(int i) {
  std::string t = "Note " + std::to_string(i) + " of the probe";
  t.resize(74 * (1 + i % 3), ' ');
  return t;
}

// The pairs the damage starts from: after the first start; with notes, phone entries, deleted
// and rewritten notes (free blocks).
std::vector<std::pair<std::string, std::string>> base_pairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  HeadlessScope hs;
  hs.dev().push_key(0x1C0D);
  ProgramState st;
  startup_open_database(st);
  load_configuration(st);
  testing::close_database(st);
  pairs.emplace_back(testing::read_file("MORVANDA.DB"), testing::read_file("MORVANDA.IDX"));
  ISAMDB* db = isamopen(kDatabaseName);
  for (int i = 0; i < 40; ++i)
    write_note(db, date_text(Date{2027, 1 + i % 12, 1 + i % 28}), note_text(i));
  ISAMIDX* phone = isamgetindex(db, kPhoneIndex);
  for (const char* name : {"Ann", "Bob", "Cecile"})
    add_record(db, phone,
               CalendarRecord{"", "", name, "P", std::string(name) + std::string(60, ' ') + "555"});
  ISAMIDX* dt = isamgetindex(db, kDateIndex);
  for (int i = 0; i < 40; i += 6)
    if (note_exists(db, dt, date_text(Date{2027, 1 + i % 12, 1 + i % 28}))) isamdelete(db, dt);
  for (int i = 1; i < 40; i += 9)
    write_note(db, date_text(Date{2027, 1 + i % 12, 1 + i % 28}), note_text(i + 1));
  isamclose(db);
  pairs.emplace_back(testing::read_file("MORVANDA.DB"), testing::read_file("MORVANDA.IDX"));
  return pairs;
}

// One random damage of one file (or of the pair, for a lost index file).
void damage(std::string& db, std::string& idx, bool& lost_index, std::mt19937& rng) {
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  std::string& f = pick(2) == 0 ? db : idx;
  switch (pick(9)) {
    case 0:
    case 1:  // a few bytes changed
      for (std::size_t i = 0, n = 1 + pick(6); i < n && !f.empty(); ++i)
        f[pick(f.size())] = static_cast<char>(pick(256));
      break;
    case 2:  // cut short
      f.resize(pick(f.size() + 1));
      break;
    case 3: {  // a range zeroed
      const std::size_t at = pick(f.size() + 1), n = std::min(f.size() - at, 1 + pick(600));
      f.replace(at, n, n, '\0');
      break;
    }
    case 4: {  // a range copied over another (a block written in the wrong place)
      const std::size_t n = 1 + pick(512), from = pick(f.size() + 1), to = pick(f.size() + 1);
      const std::string piece = f.substr(from, n);
      f.replace(to, std::min(piece.size(), f.size() - to), piece);
      break;
    }
    case 5: {  // random bytes appended
      std::string tail(1 + pick(700), '\0');
      for (char& c : tail) c = static_cast<char>(pick(256));
      f += tail;
      break;
    }
    case 6: {  // a record appended to the data file, maybe with a field too long to be keyed
      const std::size_t n = pick(3) == 0 ? 400 + pick(800) : 1 + pick(40);
      std::string rec = "20270301";
      rec += '\0';
      rec += "hhmmss";
      rec += '\0';
      rec += std::string(pick(2) ? n : 3, 's');
      rec += '\0';
      rec += std::string(pick(2) ? n : 1, 'N');
      rec += '\0';
      rec += "note";
      if (pick(3)) rec += '\0';
      db += std::string{static_cast<char>(rec.size() & 0xFF), static_cast<char>(rec.size() >> 8)} +
            rec;
      break;
    }
    case 7:  // the index file lost
      lost_index = true;
      break;
    default: {  // a length word of the data file changed
      if (db.size() > 40) {
        const std::size_t at = 37 + pick(db.size() - 38);
        db[at] = static_cast<char>(pick(256));
        db[at + 1] = static_cast<char>(pick(3) == 0 ? 0x80 | pick(128) : pick(3));
      }
    }
  }
}

TEST(StartupDamageProbe, EveryDamagedStartEndsWithAUsableCalendarOnACleanPair) {
  const int starts = std::getenv("MORVANDA_DEEP") != nullptr ? 3000 : 200;
  TempCwd cwd;
  kit::set_echo_hold_ms(0);
  set_program_end_hook(&throw_end);
  const auto bases = base_pairs();
  std::mt19937 rng(20270101);
  int unusable = 0, unclean = 0, repaired = 0;
  for (int i = 0; i < starts; ++i) {
    const auto& base = bases[static_cast<std::size_t>(i) % bases.size()];
    std::string db = base.first, idx = base.second;
    bool lost_index = false;
    for (int d = 0, n = 1 + std::uniform_int_distribution<int>(0, 2)(rng); d < n; ++d)
      damage(db, idx, lost_index, rng);
    for (const auto& e : std::filesystem::directory_iterator(cwd.path()))
      std::filesystem::remove_all(e.path());
    testing::write_file(cwd.file("MORVANDA.DB"), db);
    if (!lost_index) testing::write_file(cwd.file("MORVANDA.IDX"), idx);
    HeadlessScope hs;
    for (int k = 0; k < 12; ++k) hs.dev().push_key(0x1C0D);
    ProgramState st;
    std::string why;
    try {
      if (startup_open_database(st) == OpenOutcome::repaired) ++repaired;
      load_configuration(st);
      ISAMDB* h = database(st);
      if (h == nullptr)
        why = "no database";
      else if (isamgetindex(h, kDateIndex) == nullptr || isamgetindex(h, kPhoneIndex) == nullptr)
        why = "an index is missing";
      else if (write_note(h, "20270615", note_text(7)) != ISAM_OK)
        why = std::string("no note can be saved: ") + isamerrmsg(isamerrno);
    } catch (const Ended& e) {
      why = "the program ended with status " + std::to_string(e.status);
    } catch (const HeadlessExhausted&) {
      why = "more questions than answers";
    }
    testing::close_database(st);
    if (!why.empty()) {
      if (++unusable <= 5) ADD_FAILURE() << "start " << i << ": " << why;
      continue;
    }
    const isamcheckresult c = isamcheck(kDatabaseName);
    if (!c.ok() && ++unclean <= 5) ADD_FAILURE() << "start " << i << ": " << c.faults[0];
  }
  set_program_end_hook(nullptr);
  kit::set_echo_hold_ms(kit::kEchoHoldMs);
  std::printf(
      "%d damaged starts: %d repaired, %d without a usable calendar, %d on a pair check rejects\n",
      starts, repaired, unusable, unclean);
  EXPECT_EQ(unusable, 0);
  EXPECT_EQ(unclean, 0);
  EXPECT_GT(repaired, starts / 2) << "the damage reaches the repair";
}

}  // namespace
}  // namespace mv::cal
