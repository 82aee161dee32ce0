#include <cstdlib>
#include <optional>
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
constexpr const char* kNoSuchDate = "No such date: ";

// The number in characters [from, from + n) of the field's value (blanks count as nothing).
int number_at(const std::string& value, std::size_t from, std::size_t n) {
  if (value.size() < from + n) return 0;
  return std::atoi(value.substr(from, n).c_str());
}

// The date of the field's value " mm/dd/yyyy" (month at characters 1-2, day at 4-5, year at
// 7-10; a year below 1000 gets 1900 added), or nothing when there is no such day. A year left
// blank is no year.
std::optional<Date> typed_date(const std::string& v) {
  const bool year_blank =
      v.size() < 11 || v.substr(7, 4).find_first_not_of(' ') == std::string::npos;
  Date d{number_at(v, 7, 4), number_at(v, 1, 2), number_at(v, 4, 2)};
  if (d.year < 1000) d.year += 1900;
  if (year_blank || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > month_length(d.month, d.year))
    return std::nullopt;
  return d;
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
      const std::string v = form.fields[0].value();
      if (std::optional<Date> d = typed_date(v)) {
        chosen = *d;
        accepted = true;
        break;
      }
      // The reason above the field, which keeps what was typed for mending.
      w->print(0, 0, std::string(static_cast<std::size_t>(w->cols()), ' '));
      w->print(0, 0, std::string(kNoSuchDate) + v.substr(v.size() > 1 ? 1 : 0));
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
