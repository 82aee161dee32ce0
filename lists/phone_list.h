// The phone list (any O key, menu "phOne list"): a card window over the calendar showing one
// entry of the phone book (phone_book.h) as a form of five fields, name, three address lines
// and telephone number, with help category 10. The clock runs while the form waits.
//
// Keys: Enter (on the last field), Ctrl+Enter and Ctrl+W store the form and show an empty one
// (a form without a name is refused with the bell and stays as typed); Grey + and Ctrl+N show
// an empty form; Grey - and Ctrl+D delete the shown entry after a Y/N question (Y: then the
// first entry; N: the entry stays); PgUp / PgDn the previous / next entry; Ctrl+Home /
// Ctrl+End the first / last entry; Alt+S, Ctrl+S, Alt+F, Ctrl+F search by the first letters
// of a name; Esc leaves.
//
// A store or delete the database refuses (a full disk, a write error) shows the record
// manager's message and keeps the form as typed; Enter (or Grey -) tries again.
#pragma once

namespace mv {

void phone_list();

}  // namespace mv
