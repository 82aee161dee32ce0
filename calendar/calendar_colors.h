// The attributes the calendar screen draws with, formed from the configuration area of the
// program state.
#pragma once

#include <cstdint>

namespace mv::cal {

std::uint8_t calendar_attr();    // `Calendar color`
std::uint8_t header_attr();      // `Calendar header color`
std::uint8_t highlight_attr();   // `Calendar highlight color`
std::uint8_t holiday_attr();     // `Holiday Color` foreground on the `Calendar color` background
std::uint8_t mark_attr();        // yellow (14) on the `Calendar color` background
std::uint8_t brown_mark_attr();  // brown (6) on the `Calendar color` background

}  // namespace mv::cal
