/*
 * Forms each attribute byte afresh from the configuration in the program state, so a changed
 * colour takes effect at the next call.
 */
#include "calendar/calendar_colors.h"

#include "calendar/program_state.h"

namespace mv::cal {

namespace {
// Keep fg within 0..15, as higher bits would mix into the background nibble; background 1 with fg
// 14 gives 10h | 0Eh = 1Eh.
std::uint8_t on_calendar_bg(int fg) {
  return static_cast<std::uint8_t>(fg | ((state().config.color(ColorField::calendar).background << 4) & 0xFF));
}
}  // namespace

std::uint8_t calendar_attr() { return state().config.attribute(ColorField::calendar); }
std::uint8_t header_attr() { return state().config.attribute(ColorField::calendar_header); }
std::uint8_t highlight_attr() { return state().config.attribute(ColorField::calendar_highlight); }
std::uint8_t holiday_attr() { return state().config.holiday_name_attribute(); }
std::uint8_t mark_attr() { return on_calendar_bg(14); }
std::uint8_t brown_mark_attr() { return on_calendar_bg(6); }

}  // namespace mv::cal
