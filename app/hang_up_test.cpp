// A hang-up (the terminal closed, SIGHUP) or SIGTERM while a changed note is open stores the
// note, as Esc would, before the program ends; Ctrl-Break keeps ending without storing, and in
// the month nothing changes.
#include <gtest/gtest.h>

#include <csignal>

#include "app/program_testutil.h"
#include "calendar/calendar_db.h"
#include "platform/keys.h"

namespace mv::cal {
namespace {

class HangUpTest : public testing::CalendarTest {
 protected:
  // The note of 30 August 2020 as the files hold it after the end; empty when there is none.
  std::string stored_note() {
    ISAMDB* db = isamopen(kDatabaseName);
    EXPECT_NE(db, nullptr);
    std::string text;
    if (db != nullptr) {
      read_note(db, "20200830", text);
      isamclose(db);
    }
    return text;
  }
  void type_in_editor(int signal) {
    keys({key::Enter, 0x1E61, 0x3062, 0x2E63});  // Enter, then "abc"
    dev().push_break(signal);
  }
};

TEST_F(HangUpTest, SighupInTheEditorStoresTheChangedNote) {
  type_in_editor(SIGHUP);
  EXPECT_EQ(run(), 1);
  const std::string note = stored_note();
  EXPECT_EQ(note.substr(0, 3), "abc");
  EXPECT_EQ(note.size(), 74u);
}

TEST_F(HangUpTest, SigtermInTheEditorStoresTheChangedNote) {
  type_in_editor(SIGTERM);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(stored_note().substr(0, 3), "abc");
}

TEST_F(HangUpTest, CtrlBreakInTheEditorStoresNothing) {
  type_in_editor(0);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(stored_note(), "");
}

TEST_F(HangUpTest, AHangUpInTheMonthEndsTheProgram) {
  dev().push_break(SIGHUP);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(stored_note(), "");
}

}  // namespace
}  // namespace mv::cal
