#include <cstdlib>
#include <string>

#include "app/day_commands.h"
#include "app/main_loop.h"
#include "calendar/dates.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"

namespace mv::cal {

namespace {
constexpr int kDialogBorder = 1;  // border type 1 of the dialogs, passed to the kit as it is
constexpr int kHelpGoTo = 46;     // "[ Go To ]" while the date is typed

// The number in characters [from, from + n) of the field's value (blanks count as nothing).
int number_at(const std::string& value, std::size_t from, std::size_t n) {
  if (value.size() < from + n) return 0;
  return std::atoi(value.substr(from, n).c_str());
}
}  // namespace

void go_to_date() {
  ProgramState& st = state();
  const int saved_help = kit::help_category();
  kit::Window* active = kit::Window::active();
  if (st.calendar_window) st.calendar_window->activate();

  Date chosen{};
  bool accepted = false;
  {
    auto w = kit::open_window(5, 24, 8, 54, kDialogBorder, 0x30, 0x30, "Format is mm/dd/yyyy", 0x34);
    kit::FormSpec form;
    kit::FormField f;
    f.row = 1;
    f.col = 0;
    f.tmpl = "'Enter New Date: '!C! ##'/'##'/'####";
    f.help = kHelpGoTo;
    form.fields.push_back(f);
    form.field_attr = 0x30;
    form.active_attr = 0x30;
    for (;;) {
      kit::FormResult r = kit::read_form(*w, form);
      if (!r.accepted) break;
      // The value is " mm/dd/yyyy": month at characters 1-2, day at 4-5, year at 7-10.
      const std::string v = form.fields[0].value();
      Date d{number_at(v, 7, 4), number_at(v, 1, 2), number_at(v, 4, 2)};
      if (d.year < 1000) d.year += 1900;
      if (d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= month_length(d.month, d.year)) {
        chosen = d;
        accepted = true;
        break;
      }
    }
  }
  if (accepted) {
    // In copy or range mode the new month goes beneath the mode's prompt.
    draw_under_mode_prompt([&] {
      unhighlight_current();
      st.highlighted = chosen;
      full_redraw();
    });
  }
  kit::set_help_category(saved_help);
  if (active && active->is_open()) active->activate();
}

}  // namespace mv::cal
