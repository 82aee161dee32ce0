// The phone book's store and delete when the disk fails at any one transfer, once or for good:
// either the call is done, or it reports the failure and the next try, with the disk back, is
// done; then exactly the records wanted are on disk, in a database that checks sound.
#include "lists/phone_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calendar/calendar_db.h"
#include "calendar/calendar_db_testutil.h"
#include "calendar/program_state.h"
#include "db/isam/check.h"
#include "platform/fault_file.h"

namespace mv {
namespace {

class PhoneBookFaults : public ::testing::Test {
 protected:
  // A fresh database with one entry, opened through the failing layer.
  void fresh() {
    cal::testing::close_database(st());
    std::filesystem::remove(cwd.file(cal::kDataFileName));
    std::filesystem::remove(cwd.file(cal::kIndexFileName));
    cal::create_database(st());
    ASSERT_NE(st().db, nullptr);
    ASSERT_EQ(cal::add_record(db(), nullptr, phone_record(old_)), 1);
    isamclose(db());
    st().db = isamopen(cal::kDatabaseName);
    ASSERT_NE(st().db, nullptr);
  }
  void TearDown() override {
    faults.clear_faults();
    cal::testing::close_database(st());
    st() = cal::ProgramState{};
  }
  static cal::ProgramState& st() { return cal::state(); }
  static ISAMDB* db() { return cal::database(st()); }
  // The phone entries after closing and opening again without faults.
  std::vector<std::string> names_on_disk() {
    faults.clear_faults();
    isamclose(db());
    st().db = nullptr;
    std::vector<std::string> names;
    isamcheckresult c = isamcheck(cal::kDatabaseName);
    for (const std::string& f : c.faults) ADD_FAILURE() << f;
    st().db = isamopen(cal::kDatabaseName);
    for (const auto& r : cal::testing::all_records(db()))
      if (r.sw == "P")
        names.push_back(kit_trim(r.short_note) + "/" + kit_trim(r.note.substr(31, 30)));
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string kit_trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Runs op with the k-th transfer failing, once or for good, for k = 1.. until op succeeds
  // with no fault hit; after each failure tries again with the disk back and checks what is
  // on disk.
  template <typename Op, typename Check>
  void every_failure_point(Op op, Check check) {
    for (bool for_good : {true, false})
      for (std::uint64_t k = 1;; ++k) {
        SCOPED_TRACE("failing at transfer " + std::to_string(k) + (for_good ? " and after" : ""));
        fresh();
        if (HasFatalFailure()) return;
        PhoneBook book(db());
        book.first();
        ASSERT_TRUE(book.shown());
        faults.reset_count();
        faults.fail_at(k, for_good);
        const int r = op(book);
        const bool hit = faults.failed();
        faults.clear_faults();
        if (!hit) {
          EXPECT_EQ(r, 1);
          EXPECT_GT(k, 1u) << "the change did no transfer to fail";
          check();
          if (for_good) break;
          return;
        }
        if (r == -1) {
          EXPECT_NE(isamerrno, 0);
          ASSERT_EQ(op(book), 1) << "the retry: " << isamerrmsg(isamerrno);
        }
        // Reported done (the engine got over the fault), or done by the retry: all is there.
        check();
        if (HasFailure()) return;
      }
  }

  cal::testing::TempCwd cwd;
  FaultFileSystem faults{posix_file_system()};
  FileSystemOverride over{faults};
  PhoneEntry old_{"Baker", {"old street", "", ""}, "1"};
};

TEST_F(PhoneBookFaults, AChangedEntryIsStoredOnceWhateverTransferFails) {
  const PhoneEntry changed{"Baker", {"new street", "", ""}, "2"};
  every_failure_point(
      [&](PhoneBook& b) { return b.store(changed); },
      [&] { EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"Baker/new street"})); });
}

TEST_F(PhoneBookFaults, ANewEntryIsAddedOnceWhateverTransferFails) {
  const PhoneEntry added{"Adams", {"elm road", "", ""}, "3"};
  every_failure_point(
      [&](PhoneBook& b) {
        if (b.shown() && b.shown()->name.rfind("Baker", 0) == 0) b.show_new();
        return b.store(added);
      },
      [&] {
        EXPECT_EQ(names_on_disk(),
                  (std::vector<std::string>{"Adams/elm road", "Baker/old street"}));
      });
}

TEST_F(PhoneBookFaults, ADeletedEntryIsGoneWhateverTransferFails) {
  every_failure_point([&](PhoneBook& b) { return b.remove(); },
                      [&] { EXPECT_TRUE(names_on_disk().empty()); });
}

}  // namespace
}  // namespace mv
