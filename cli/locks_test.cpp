// The locks beside a running calendar, with real processes: a query waits while a writer holds
// the write lock and says busy after 5 seconds, reads as soon as the writer lets go; an import
// is refused while a calendar holds the directory; a writer waits for a reader that holds the
// shared side.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli/cli_testutil.h"
#include "platform/database_lock.h"
#include "platform/dir_lock.h"

namespace mv::cli {
namespace {

using testing::run_morvanda;

TEST(Locks, AQueryWaitsForTheWriterAndAnImportIsRefusedBesideACalendar) {
  testing::TempDir dir;
  testing::make_fixture(dir.path());
  const std::vector<std::string> show{"--dir", dir.path(), "show", "2024-12-25"};
  // A writer (as the calendar during a save) holds the lock: the query waits 5 s, then busy.
  std::unique_ptr<DatabaseLock> writer = DatabaseLock::open(dir.path());
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(writer->begin_write(), DatabaseLock::Result::taken);
  const auto t0 = std::chrono::steady_clock::now();
  testing::Result r = run_morvanda(show);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "morvanda: the calendar is writing; try again\n");
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  // Let go while a query waits: it reads.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writer->end_write();
  });
  r = run_morvanda(show);
  later.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Buy presents"), std::string::npos);
  // A reader holds the shared side: a second lock's writer does not get it until it goes.
  std::unique_ptr<DatabaseLock> reader = DatabaseLock::open(dir.path());
  ASSERT_EQ(reader->begin_read(0), DatabaseLock::Result::taken);
  std::unique_ptr<DatabaseLock> other = DatabaseLock::open(dir.path());
  EXPECT_EQ(other->begin_read(0), DatabaseLock::Result::taken);  // readers share it
  other->end_read();
  bool written = false;
  std::thread w([&] {
    writer->begin_write();
    written = true;
    writer->end_write();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(written);
  // A writer waiting at the gate keeps new readers out.
  EXPECT_EQ(other->begin_read(0), DatabaseLock::Result::busy);
  reader->end_read();
  w.join();
  EXPECT_TRUE(written);
  // The calendar holds its directory: an import is refused at once, the database untouched.
  std::unique_ptr<DirectoryLock> calendar;
  ASSERT_EQ(DirectoryLock::take(dir.path(), &calendar), DirectoryLock::Result::taken);
  const std::string before = testing::read_file(dir.file("MORVANDA.DB"));
  testing::write_file(
      dir.file("in.ics"),
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:b\r\n"
      "DTSTAMP:20241201T000000Z\r\nDTSTART;VALUE=DATE:20241226\r\nSUMMARY:x\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  r = run_morvanda({"--dir", dir.path(), "import-ics", dir.file("in.ics")});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "morvanda: the calendar is open in " + dir.path() + "; leave it first\n");
  EXPECT_EQ(testing::read_file(dir.file("MORVANDA.DB")), before);
  // Queries still work beside it.
  EXPECT_EQ(run_morvanda(show).status, 0);
  calendar.reset();
  r = run_morvanda({"--dir", dir.path(), "import-ics", dir.file("in.ics")});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace mv::cli
