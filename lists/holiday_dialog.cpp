/*
 * Two dialogs let the user set a holiday, one by a fixed date and one by a rule such as the second
 * Monday in a month, and a message box reports the outcome. Both hand their input to the holiday
 * store with the calendar database and the holiday tables, and return to their input when it
 * answers bad_date or full. The fixed dialog is a single form, read again until it is stored or
 * left with Esc. The variable dialog loops over a menu whose items fill a choice record that
 * outlives the dialog, and a second window spells out the choices so far.
 */
#include "lists/holiday_dialog.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/holiday_store.h"
#include "calendar/month_view.h"
#include "calendar/program_state.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "platform/screen.h"

namespace mv {

namespace {

constexpr int kHolidayHelp = 16;
constexpr const char* kNameTemplate = "**********";

// Saves the help category, sets the holidays' one, and puts the old one back on the way out;
// the cursor is hidden again at the end.
class HelpScope {
 public:
  HelpScope() : saved_(kit::help_category()) { kit::set_help_category(kHolidayHelp); }
  // The cursor ends up hidden whatever its state was before. Each dialog declares its HelpScope
  // first, so this runs last on every way out, early returns included, after the dialog's windows
  // are destroyed.
  ~HelpScope() {
    kit::set_help_category(saved_);
    screen().set_cursor_visible(false);
  }

 private:
  int saved_;
};

// Reads two characters from position at as a number, or gives -1. A leading blank counts as zero
// but a trailing one is refused: " 7" gives 7, while "7 ", two blanks, a non-digit or a string
// that is too short give -1.
int two_digits(const std::string& s, std::size_t at) {
  if (s.size() < at + 2) return -1;
  char a = s[at], b = s[at + 1];
  if (a == ' ' && b == ' ') return -1;
  if (a == ' ') a = '0';
  if (b == ' ') return -1;
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Waits for a key when the result has a message; a result with an empty message passes silently.
void report(HolidayChange c) {
  std::string msg = holiday_change_message(c);
  if (!msg.empty()) holiday_message(msg.c_str());
}

// The variable dialog's choices, kept between uses.
struct VariableChoice {
  int month = 0;       // 1..12, 0 not chosen
  int occurrence = 0;  // 1..4, 5 = the last
  int weekday = 0;     // 1..7, 1 = Sunday
  std::string first;
  std::string second;
};
// One record for the whole run, returned by reference. What a dialog writes here stays even when
// it is then left with Esc, and is offered again next time.
VariableChoice& choice() {
  static VariableChoice c;
  return c;
}

// Entry 0 of these tables is blank so that the numbers in VariableChoice, which start at 1, index
// them directly.
const char* const kWeekdayNames[8] = {"",         "Sunday",   "Monday", "Tuesday",
                                      "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kOccurrenceNames[6] = {"", "First", "Second", "Third", "Fourth", "Last"};
const char* const kPhraseMonths[13] = {"",     "January", "February",  "March",   "April",
                                       "May",  "Jun",     "July",      "August",  "September",
                                       "October", "November", "December"};

// Each part has a fixed column, so a choice not yet made leaves a gap and the others do not move.
// Weekday 2, occurrence 1 and month 9 show "First" at column 0, "Monday" at 10, "in" at 20 and
// "September" at 24.
void draw_phrase(kit::Window& w) {
  const VariableChoice& c = choice();
  w.clear_row(0);
  if (c.occurrence) w.print(0, 0, kOccurrenceNames[c.occurrence], 0x0F);
  if (c.weekday) w.print(0, 10, kWeekdayNames[c.weekday], 0x0F);
  if (c.month) {
    w.print(0, 20, "in", 0x0F);
    w.print(0, 24, kPhraseMonths[c.month], 0x0F);
  }
}

// What Accept still lacks, as the message that asks for it; "" when all three are chosen.
std::string missing_choices(const VariableChoice& c) {
  std::vector<const char*> parts;
  if (c.weekday == 0) parts.push_back("the day of the week");
  if (c.occurrence == 0) parts.push_back("which one");
  if (c.month == 0) parts.push_back("the month");
  if (parts.empty()) return "";
  std::string m = "Choose ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The last part is joined with "and", earlier ones with a comma: all three missing gives
    // "Choose the day of the week, which one and the month", two missing use only the "and".
    if (i > 0) m += i + 1 == parts.size() ? " and " : ", ";
    m += parts[i];
  }
  return m + ". Press any key...";
}

// The colours of the dialog's menus from the configuration area.
kit::MenuSpec menu_colours(std::uint8_t item_bg_attr) {
  const ConfigArea& cfg = cal::state().config;
  kit::MenuSpec desc;
  desc.item_attr = item_bg_attr;
  desc.hot_attr = cfg.menu_hotkey_color();
  desc.bar_attr = cfg.color(ColorField::menu).reversed().attribute();
  return desc;
}

// A one-row choice menu at rows 6-8, items five columns apart; returns the tag chosen (1..n)
// or 0 on Esc.
int choose_in_row(int left, int right, const char* const* items, int n, int start) {
  kit::MenuSpec desc = menu_colours(0x30);
  for (int i = 0; i < n; ++i) {
    kit::MenuItem it;
    it.row = 0;
    it.col = 5 * i;
    it.text = items[i];
    // Tags start at 1 so that 0 is free to mean Esc.
    it.tag = i + 1;
    it.help = kHolidayHelp;
    desc.items.push_back(it);
  }
  kit::WindowSpec ws;
  ws.top = 6;
  ws.bottom = 8;
  ws.left = left;
  ws.right = right;
  ws.border = kit::kBorderSingle;
  ws.border_attr = 0x04;
  ws.attr = 0x30;
  // start is a stored choice counted from 1, while the menu counts items from 0: a stored 3 puts
  // the bar on item 2, and 0 (not chosen) on the first item.
  kit::MenuResult r = kit::run_menu(ws, desc, start > 0 ? start - 1 : 0);
  return r.chosen() ? r.tag : 0;
}

// The name form of the variable dialog; false on Esc.
bool read_names(std::string& first, std::string& second) {
  auto w = kit::open_window(5, 27, 8, 53, kit::kBorderDouble, 0x04, 0x07);
  w->print(0, 0, "Holiday name:", 0x0E);
  w->print(1, 0, "Holiday name:", 0x0E);
  kit::FormSpec form;
  form.field_attr = 0x07;
  form.active_attr = 0x70;
  for (int i = 0; i < 2; ++i) {
    kit::FormField f;
    f.row = i;
    f.col = 14;
    f.tmpl = kNameTemplate;
    f.input = i == 0 ? first : second;
    f.help = kHolidayHelp;
    form.fields.push_back(f);
  }
  kit::FormResult r = kit::read_form(*w, form);
  w->close();
  if (!r.accepted) return false;
  // The caller's strings are written only after the form was accepted, so Esc leaves them as they
  // were.
  first = form.fields[0].value();
  second = form.fields[1].value();
  return true;
}

}  // namespace

void holiday_message(const char* msg) {
  std::string m(msg);
  // Two border columns and a blank on each side of the text. A 20-character message gives width 24
  // and left 28, so the box covers columns 28 to 51; text too long for the widest box is clipped
  // by the window.
  int width = static_cast<int>(m.size()) + 4;
  if (width > 76) width = 76;
  int left = (80 - width) / 2;
  auto w = kit::open_window(11, left, 13, left + width - 1, kit::kBorderDouble, 0x04, 0x0F);
  w->print(0, 1, m);
  kit::read_key();
  w->close();
}

// The form lives outside the loop, so a refused entry comes back as typed. Its window is closed
// before a message appears and opened anew for each try. Esc returns without storing or redrawing.
void fixed_holiday_dialog() {
  HelpScope help;
  cal::ProgramState& st = cal::state();
  kit::FormSpec form;
  form.field_attr = 0x07;
  form.active_attr = 0x70;
  const char* tmpls[3] = {"##'/'##", kNameTemplate, kNameTemplate};
  for (int i = 0; i < 3; ++i) {
    kit::FormField f;
    f.row = i;
    f.col = 14;
    f.tmpl = tmpls[i];
    f.help = kHolidayHelp;
    form.fields.push_back(f);
  }
  for (;;) {
    auto w = kit::open_window(10, 24, 14, 50, kit::kBorderDouble, 0x04, 0x07);
    w->print(0, 0, "Date:", 0x0E);
    w->print(1, 0, "Holiday name:", 0x0E);
    w->print(2, 0, "Holiday name:", 0x0E);
    kit::FormResult r = kit::read_form(*w, form);
    w->close();
    if (!r.accepted) return;
    // The date's value is its four digits: month, then day.
    const std::string date = form.fields[0].value();
    // "0704" gives month 7 and day 4. A part that cannot be read goes on as -1, and the store's
    // answer decides what happens next.
    int month = two_digits(date, 0);
    int day = two_digits(date, 2);
    HolidayChange c = set_fixed_holiday(cal::database(st), holiday_tables(), month, day,
                                        form.fields[1].value(), form.fields[2].value());
    if (c == HolidayChange::bad_date || c == HolidayChange::full) {
      report(c);
      continue;  // the form again, with what was typed
    }
    report(c);
    break;
  }
  cal::full_redraw();
}

// Runs the five-item menu until a holiday is stored or Esc is pressed, in the menu or in any box
// it opens. Only Accept calls the store; the other items just change the kept choices.
void variable_holiday_dialog() {
  HelpScope help;
  cal::ProgramState& st = cal::state();
  VariableChoice& c = choice();
  auto phrase = kit::open_window(18, 22, 20, 57, kit::kBorderDouble, 0x04, 0x0F);
  draw_phrase(*phrase);

  kit::MenuSpec desc = menu_colours(st.config.attribute(ColorField::menu));
  desc.hot_attr = st.config.menu_hotkey_color();
  desc.bar_width = 14;
  const char* items[5] = {" Day of week", " which One", " which Month", " holiday Name", " Accept"};
  const char hots[5] = {'D', 'O', 'M', 'N', 'A'};
  for (int i = 0; i < 5; ++i) {
    kit::MenuItem it;
    it.row = i;
    it.col = 0;
    it.text = items[i];
    it.hot = hots[i];
    it.tag = i;
    it.help = kHolidayHelp;
    desc.items.push_back(it);
  }
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "tHu", "Fri", "sAt"};
  static const char* const kWhich[5] = {"1st", "2nd", "3rd", "4th", "Last"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "maY", "jUn",
                                          "juL", "auG", "Sep", "Oct", "Nov", "Dec"};
  kit::WindowSpec ws;
  ws.top = 10;
  ws.bottom = 16;
  ws.left = 32;
  ws.right = 47;
  ws.border = kit::kBorderSingle;
  ws.border_attr = 0x34;
  ws.attr = 0x30;
  auto menu = std::make_unique<kit::Window>(ws);
  int bar = 0;
  bool stored = false;
  for (;;) {
    // The menu window stays open across the passes, and the sub-menus and messages open over it
    // and give its cells back when they close.
    kit::MenuResult r = kit::run_menu(*menu, desc, bar);
    if (!r.chosen()) break;
    int got = 0;
    switch (r.tag) {
      case 0:
        got = choose_in_row(23, 57, kDays, 7, c.weekday);
        if (got) c.weekday = got;
        break;
      case 1:
        got = choose_in_row(27, 52, kWhich, 5, c.occurrence);
        if (got) c.occurrence = got;
        break;
      case 2:
        got = choose_in_row(9, 69, kMonths, 12, c.month);
        if (got) c.month = got;
        break;
      case 3: {
        // The form works on copies, and the kept names change only when it is accepted.
        std::string first = c.first, second = c.second;
        got = read_names(first, second);
        if (got) {
          c.first = first;
          c.second = second;
        }
        break;
      }
      case 4: {
        std::string missing = missing_choices(c);
        if (!missing.empty()) {
          holiday_message(missing.c_str());
          got = 1;
          // Puts the bar on the first choice still missing, in the order of the menu items. The
          // continue goes straight to the next pass of the loop, past the bar's usual advance
          // below.
          bar = c.weekday == 0 ? 0 : c.occurrence == 0 ? 1 : 2;
          continue;
        }
        HolidayChange ch = set_variable_holiday(cal::database(st), holiday_tables(), c.month,
                                                c.occurrence, c.weekday, c.first, c.second);
        report(ch);
        if (ch == HolidayChange::bad_date || ch == HolidayChange::full) {
          got = 1;  // back to the menu to choose again
          // A refused date leads back to the day of the week, full tables to the name item.
          bar = ch == HolidayChange::bad_date ? 0 : 3;
          continue;
        }
        stored = true;
        break;
      }
    }
    if (stored || !got) break;  // Accept done, or Esc in a sub-menu: the dialog ends
    draw_phrase(*phrase);
    // Moves on to the item after the one just done, so pressing Enter repeatedly walks from the
    // day of the week down to Accept.
    bar = r.tag + 1 < 5 ? r.tag + 1 : 4;
  }
  // Closed in the reverse order of opening, so that each window gives back the cells it saved.
  menu->close();
  phrase->close();
  if (stored) cal::full_redraw();
}

}  // namespace mv
