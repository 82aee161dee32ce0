// The calendar's start-up on a damaged database, headless: the data file and the index file are
// the input's two parts (an empty part is a missing file), the files live in memory, every
// message and question is answered with Enter. Properties: the start-up never ends the program
// (the user always gets a calendar), both of the calendar's indexes are there, a note can be
// saved and read back, and the pair checks clean once closed.
#include <string>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "calendar/program_end.h"
#include "calendar/startup_db.h"
#include "db/isam/check.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/memory_file.h"
#include "kit/yes_no.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace {

using mv::fuzz::MemoryFileSystem;

struct Ended {
  int status;
};
[[noreturn]] void throw_end(int status) { throw Ended{status}; }

std::string screen_text() {
  std::string s;
  for (int r = 0; r < mv::kScreenRows; ++r) {
    std::string row = mv::screen().text(r, 0, mv::kScreenCols);
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) s += row + "\n";
  }
  return s;
}

// Keeps the screen of the last wait for a key (the message shown there).
class MessageDevice : public mv::HeadlessDevice {
 public:
  std::optional<mv::InputEvent> wait_event(int timeout_ms) override {
    shown = screen_text();
    return HeadlessDevice::wait_event(timeout_ms);
  }
  std::string shown;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mv::cal;
  const std::string& dir = mv::fuzz::scratch_dir();
  MemoryFileSystem& fs = mv::fuzz::fresh_memory_files();
  const std::vector<std::string_view> parts = mv::fuzz::split_parts(data, size, 2);
  fs.put_part(dir + "/" + kDataFileName, parts[0]);
  if (parts.size() > 1) fs.put_part(dir + "/" + kIndexFileName, parts[1]);

  mv::kit::set_echo_hold_ms(0);
  set_program_end_hook(&throw_end);
  MessageDevice dev;
  mv::set_device(&dev);
  for (int i = 0; i < 12; ++i) dev.push_key(0x1C0D);  // Enter
  {
    ProgramState st;
    std::string ended;
    try {
      startup_open_database(st);
      load_configuration(st);
    } catch (const Ended& e) {
      ended = "the start-up ended the program with status " + std::to_string(e.status) + "\n" +
              dev.shown;
    } catch (const mv::HeadlessExhausted&) {
      ended = "the start-up asked more than it could be answered\n" + dev.shown;
    }
    FUZZ_CHECK(ended.empty(), ended);
    ISAMDB* db = database(st);
    FUZZ_CHECK(db != nullptr, "no database");
    FUZZ_CHECK(isamgetindex(db, kDateIndex) != nullptr && isamgetindex(db, kPhoneIndex) != nullptr,
               "an index of the calendar is missing");
    const std::string text(74, 'n');
    FUZZ_CHECK(write_note(db, "20270615", text) == ISAM_OK,
               std::string("a note cannot be saved: ") + isamerrmsg(isamerrno));
    std::string back;
    FUZZ_CHECK(read_note(db, "20270615", back) && back == text,
               "the saved note does not read back");
    isamclose(db);
    st.db = nullptr;
  }
  const isamcheckresult c = isamcheck(kDatabaseName);
  std::string faults;
  for (const std::string& f : c.faults) faults += f + "\n";
  FUZZ_CHECK(c.ok(), faults);
  set_program_end_hook(nullptr);
  mv::set_device(nullptr);
  isamexit();
  return 0;
}
