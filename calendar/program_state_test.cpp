#include "calendar/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/window.h"

namespace mv::cal {
namespace {

// The program ends through exit() with windows held by the program state (Ctrl-Break in the
// editor does so): their destruction must find the window list and the screen still there.
// The sanitizer build reports a use after free as a failed exit here.
TEST(ProgramStateDeathTest, ExitWithOpenWindowsInTheState) {
  EXPECT_EXIT(
      {
        ProgramState& st = state();
        st.calendar_window = kit::open_window(0, 1, 24, 78, kit::kBorderNone, 0x07, 0x07);
        st.mode_window = kit::open_window(10, 10, 12, 30, kit::kBorderDouble, 0x07, 0x07);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mv::cal
