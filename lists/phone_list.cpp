#include "lists/phone_list.h"

#include <string>

#include "calendar/calendar_db.h"
#include "calendar/program_state.h"
#include "calendar/screen_helpers.h"
#include "kit/form.h"
#include "kit/key_reader.h"
#include "kit/window.h"
#include "kit/yes_no.h"
#include "lists/phone_book.h"
#include "platform/device.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace mv {

namespace {

constexpr int kPhoneHelp = 10;
constexpr int kGreyPlus = 0x4E2B;
constexpr int kGreyMinus = 0x4A2D;
// The second keys of store, new and delete, which every terminal sends (many keyboards and
// terminals have no Grey + and Grey -, and give Ctrl+Enter as Enter).
constexpr int kCtrlW = 0x1117;  // write: store
constexpr int kCtrlN = 0x310E;  // new
constexpr int kCtrlD = 0x2004;  // delete
constexpr int kAltF = 0x2100;
constexpr int kCtrlF = 0x2106;
constexpr int kCtrlS = 0x1F13;

kit::FormSpec phone_form() {
  kit::FormSpec form;
  form.field_attr = 0x03;
  form.active_attr = 0x70;
  for (int row = 1; row <= 5; ++row) {
    kit::FormField f;
    f.row = row;
    f.col = 7;
    f.tmpl = row < 5 ? std::string(kPhoneTextWidth, '*') : std::string(kPhoneNumberInput, 'T');
    f.help = kPhoneHelp;
    form.fields.push_back(f);
  }
  form.exit_keys = {key::CtrlEnter, kCtrlW,    kGreyPlus, kCtrlN,        kGreyMinus,
                    kCtrlD,         key::PgUp, key::PgDn, key::CtrlHome, key::CtrlEnd,
                    key::AltS,      kCtrlS,    kAltF,     kCtrlF};
  return form;
}

// Without an entry the five fields are set to empty, so text from the previous pass cannot stay
// behind.
void fill_form(kit::FormSpec& form, const std::optional<PhoneEntry>& e) {
  form.fields[0].input = e ? e->name : "";
  for (int k = 0; k < 3; ++k) form.fields[1 + k].input = e ? e->address[k] : "";
  form.fields[4].input = e ? e->phone : "";
}

PhoneEntry entry_of(const kit::FormSpec& form) {
  PhoneEntry e;
  e.name = form.fields[0].value();
  for (int k = 0; k < 3; ++k) e.address[k] = form.fields[1 + k].value();
  e.phone = form.fields[4].value();
  return e;
}

void draw_card(kit::Window& w) {
  w.clear();
  w.set_title(" Press F1 for help ", 0x0E);
  w.print(1, 1, "Name:", 0x0F);
  w.print(2, 1, "Addr:", 0x0F);
  w.print(5, 1, "Tel :", 0x0F);
}

void failure(const char* what) {
  std::string msg = what;
  msg += cal::change_failure_cause(isamerrno);
  msg += ". Press any key...";
  cal::show_database_message(msg);
}

bool confirm_delete() {
  auto w = kit::open_window(14, 22, 16, 54, kit::kBorderDouble, 0x20, 0x20);
  const std::string question = "Delete this entry? (Y or N) ";
  w->print(0, 0, question);
  // The question has 28 characters, its final blank included, so the answer is read at column 28.
  const int col = static_cast<int>(question.size());
  for (;;) {
    int a = kit::read_one_char(*w, 0, col);
    if (a == 'Y' || a == 'N') return a == 'Y';
    w->print(0, col, " ");  // anything else, Esc included, asks again
  }
}

// The typed name, or nothing on Esc.
std::optional<std::string> ask_search_name() {
  auto w = kit::open_window(13, 22, 16, 54, kit::kBorderDouble, 0x20, 0x20);
  w->print(0, 0, "Please enter search name:");
  kit::FormSpec form;
  form.field_attr = 0x20;
  form.active_attr = 0x20;
  kit::FormField f;
  f.row = 1;
  f.col = 0;
  f.tmpl = std::string(kPhoneTextWidth, '*');
  f.help = kPhoneHelp;
  form.fields.push_back(f);
  kit::FormResult r = kit::read_form(*w, form);
  w->close();
  if (!r.accepted) return std::nullopt;
  return kit::trim_right(form.fields[0].value());
}

}  // namespace

void phone_list() {
  cal::ProgramState& st = cal::state();
  st.menu_active = false;
  cal::editor_header();
  kit::set_help_category(kPhoneHelp);  // the caller puts its own back
  auto w = kit::open_window(10, 19, 17, 59, kit::kBorderDouble, 0x04, 0x03);
  PhoneBook book(cal::database(st));
  book.first();
  kit::FormSpec form = phone_form();
  bool reload = true;  // false: the form keeps what was typed (a failed store or delete)
  int start = 0;
  for (;;) {
    if (reload) fill_form(form, book.shown());
    draw_card(*w);
    const kit::FormResult r = kit::read_form(*w, form, reload ? 0 : start);
    reload = true;
    start = r.field;
    switch (r.key) {
      case key::Esc:
      case kMouseRightRelease:
        screen().set_cursor_visible(false);
        w->close();
        st.menu_active = false;
        cal::header_refresh();
        return;
      case key::Enter:
      case key::CtrlEnter:
      case kCtrlW:
        if (kit::trim_right(form.fields[0].value()).empty()) {
          // An entry without a name would sort first and look like an empty form.
          device().bell();
          reload = false;
          start = 0;
          break;
        }
        if (book.store(entry_of(form)) == ISAM_OK) {
          book.show_new();
        } else {
          failure("Entry not stored: ");
          reload = false;
        }
        break;
      case kGreyPlus:
      case kCtrlN:
        book.show_new();
        break;
      case kGreyMinus:
      case kCtrlD:
        if (!book.shown()) {
          reload = false;  // nothing to delete; the form stays as it is
          break;
        }
        // Y deletes and goes to the first entry, N stays on the entry; a delete that fails
        // keeps the form.
        if (!confirm_delete()) break;
        if (book.remove() != ISAM_OK) {
          failure("Entry not deleted: ");
          reload = false;
        } else {
          book.first();
        }
        break;
      case key::PgUp:
        book.prev();
        break;
      case key::PgDn:
        book.next();
        break;
      case key::CtrlHome:
        book.first();
        break;
      case key::CtrlEnd:
        book.last();
        break;
      case key::AltS:
      case kCtrlS:
      case kAltF:
      case kCtrlF:
        if (std::optional<std::string> name = ask_search_name()) book.search(*name);
        break;
      default:
        reload = false;  // a click that ended the form: go on with what is typed
        break;
    }
  }
}

}  // namespace mv
