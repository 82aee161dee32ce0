// The whole calendar under random input: keys and clicks of every kind reach the month, the
// note editor, the holiday dialogs, Condense and the alarm command; each round ends the program
// with Esc, Alt+X and Enter; the program must end with status 0 and leave a database that
// checks sound. The rounds are few in the default run; MORVANDA_DEEP=1 makes them many.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/program_testutil.h"
#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "db/isam/check.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv::cal {
namespace {

using testing::run_program;

// Scan codes of a-z, for letters typed with their BIOS code.
constexpr int kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

int letter(char c, bool upper) {
  const int scan = kLetterScan[c - 'a'];
  return (scan << 8) | (upper ? c - 'a' + 'A' : c);
}

int digit(int d) { return ((d == 0 ? 0x0B : d + 1) << 8) | ('0' + d); }

class ProgramMonkey : public ::testing::Test {
 protected:
  testing::ProgramDir dir_;

  // One random input event for the device.
  void push_random(HeadlessDevice& dev, std::mt19937& rng) {
    static const int kKeys[] = {
        key::Up,      key::Down,     key::Left,   key::Right,    key::PgUp,     key::PgDn,
        key::Home,    key::End,      key::Tab,    key::ShiftTab, key::CtrlHome, key::CtrlEnd,
        key::Enter,   key::Esc,      key::Backspace, key::Del,   key::Ins,      key::Space,
        key::F1,      key::F2,       key::F3,     key::F4,       key::F5,       key::F6,
        key::F7,      key::F8,       key::F9,     key::F10,      key::CtrlLeft, key::CtrlRight,
        key::AltA,    key::AltC,     key::AltD,   key::AltH,     key::AltV,     key::CtrlPgDn,
        key::CtrlPgUp, 0x0401 /* ^A */, 0x2004 /* ^D */, 0x0E7F, key::Slash};
    const int pick = static_cast<int>(rng() % 100);
    if (pick < 45) {
      dev.push_key(letter(static_cast<char>('a' + rng() % 26), rng() % 4 == 0));
    } else if (pick < 52) {
      dev.push_key(digit(static_cast<int>(rng() % 10)));
    } else if (pick < 95) {
      dev.push_key(kKeys[rng() % (sizeof kKeys / sizeof kKeys[0])]);
    } else {
      dev.push_click(static_cast<int>(rng() % 25), static_cast<int>(rng() % 80),
                     rng() % 5 == 0 ? MouseButton::right : MouseButton::left);
    }
  }

  ClockOverride clock_{[] { return DateTime{2026, 12, 22, 10, 0, 0}; }};
};

TEST_F(ProgramMonkey, RandomInputNeverDamagesTheDatabase) {
  const int rounds = std::getenv("MORVANDA_DEEP") ? 2000 : 100;
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    state() = ProgramState{};
    HeadlessScope hs;
    HeadlessDevice& dev = hs.dev();
    if (round == 0) dev.push_key(key::Enter);  // the colour question
    const int events = 100 + static_cast<int>(rng() % 300);
    for (int i = 0; i < events; ++i) push_random(dev, rng);
    // Out of whatever is open, then Exit. F2 ends Find, where Esc shows the next note; "N"
    // and Enter answer a question that takes only Y or N (the phone list's delete question
    // takes its answer with Enter).
    for (int i = 0; i < 3; ++i) {
      dev.push_key(key::F2);
      for (int k = 0; k < 6; ++k) dev.push_key(key::Esc);
      dev.push_keys({letter('n', true), key::Enter});
      dev.push_keys({key::Esc, key::AltX, key::Enter});
    }
    const int status = run_program();
    if (status == -1) {
      std::string shown;
      for (int r = 0; r < kScreenRows; ++r) shown += screen().text(r, 0, kScreenCols) + "\n";
      ADD_FAILURE() << "the program did not end; the screen:\n" << shown;
      return;
    }
    EXPECT_EQ(status, 0);
    isamcheckresult c = isamcheck(kDatabaseName);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
    if (HasFailure()) return;
  }
  // The input reached the editor and the dialogs: notes and new holidays were stored.
  std::map<std::string, int> kinds;
  ISAMDB* db = isamopen(kDatabaseName);
  ASSERT_NE(db, nullptr);
  ISAMIDX* phys = isamgetindex(db, "Physical Index");
  for (int r = isamfirst(db, phys); r == ISAM_OK; r = isamnext(db, phys)) {
    CalendarRecord rec;
    ASSERT_EQ(read_current(db, phys, rec), ISAM_OK);
    ++kinds[rec.sw];
  }
  isamclose(db);
  std::printf("after %d rounds: %d notes, %d fixed and %d variable holidays\n", rounds,
              kinds["N"], kinds["F"], kinds["V"]);
  EXPECT_GT(kinds["N"], 0);
}

}  // namespace
}  // namespace mv::cal
