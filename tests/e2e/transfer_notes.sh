#!/usr/bin/env bash
# Export, import and printing end to end: X writes the highlighted day's note to a typed file
# in DOS text mode, I reads a file into another day (the day gets its mark), P prints a note
# and L the month into the printer file, which gets the exact text lines and form feed, the
# month title in capitals and no scratch file left behind. The menu's eXport and prtcaL do the
# same; a printer that cannot be reached asks Abort or Retry, and Abort returns to the
# calendar with nothing printed and the scratch file gone.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
save_note 'December 22, 2026' '  Dentist at 9:30'

# Export to a new file in a folder matched without regard to case.
mkdir "$WORK/Out"
T send-keys -t cal x
wait_for 'Please enter the target file name:'
T send-keys -t cal -l 'c:\OUT\Note.txt'
T send-keys -t cal Enter
wait_gone 'Please enter the target file name:'
wait_file "$WORK/Out/Note.txt"
[ "$(od -An -c "$WORK/Out/Note.txt" | tr -s ' ')" = "$(printf '  Dentist at 9:30\r\n' | od -An -c | tr -s ' ')" ] \
  || fail "export: $(od -c "$WORK/Out/Note.txt")"

# Import into the next day.
printf 'Imported\tline\r\n\r\nsecond\r\n' >"$WORK/in.txt"
T send-keys -t cal Right
wait_highlight 23
T send-keys -t cal i
wait_for 'Please enter the ASCII file name:'
T send-keys -t cal -l 'in.txt'
T send-keys -t cal Enter
wait_gone 'Please enter the ASCII file name:'

# A missing file is said.
T send-keys -t cal i
wait_for 'Please enter the ASCII file name:'
T send-keys -t cal -l 'none.txt'
T send-keys -t cal Enter
wait_for 'Could not open none.txt'
T send-keys -t cal Enter
wait_gone 'Could not open'

# Print the imported note, then the month.
T send-keys -t cal p
for ((i = 0; i < 100; i++)); do grep -q $'\f' "$WORK/printer.out" 2>/dev/null && break; sleep 0.05; done
want=$(printf '     Imported line\r\n     \r\n     second\r\n\f' | od -An -c | tr -s ' ')
[ "$(od -An -c "$WORK/printer.out" | tr -s ' ')" = "$want" ] || fail "printed note: $(od -c "$WORK/printer.out")"
: >"$WORK/printer.out"
T send-keys -t cal l
for ((i = 0; i < 100; i++)); do [ "$(wc -l <"$WORK/printer.out")" -ge 30 ] && break; sleep 0.05; done
head -c 17 "$WORK/printer.out" | grep -q '^    DECEMBER 2026' || fail "printed month: $(head -2 "$WORK/printer.out")"
grep -q '|   Sunday   |\||  Sunday  |' "$WORK/printer.out" || fail "no weekday row: $(head -4 "$WORK/printer.out")"
grep -q 'ESC' "$WORK/printer.out" && fail "the key line was printed"
[ ! -e "$WORK/ctf!@#\$%.(_)" ] || fail "the scratch file was left behind"
end_calendar

# From the menu, with a printer program that does not exist.
CAL_PRINTER='|/no/such/printer' start_calendar '2026-12-23 10:00:00'
wait_for 'December 2026'
T send-keys -t cal Escape
wait_for 'eXport'
T send-keys -t cal X
wait_for 'Please enter the target file name:'
T send-keys -t cal -l 'menu.txt'
T send-keys -t cal Enter
wait_file "$WORK/menu.txt"
grep -q '^second' "$WORK/menu.txt" || fail "menu export: $(cat "$WORK/menu.txt")"
T send-keys -t cal p
wait_for 'Printer error'
wait_for 'Abort or Retry\?'
# Retry tries the printer again, which fails again.
T send-keys -t cal r
sleep 0.3
wait_for 'Abort or Retry\?'
T send-keys -t cal a
wait_gone 'Printer error'
T send-keys -t cal Escape
wait_for 'prtcaL'
T send-keys -t cal L
wait_for 'Printer error'
T send-keys -t cal a
wait_gone 'Printer error'
wait_for 'December 2026'
[ ! -e "$WORK/ctf!@#\$%.(_)" ] || fail "the scratch file was left behind after Abort"
[ ! -e "$WORK/printer.out" ] || [ "$(wc -l <"$WORK/printer.out")" -ge 30 ] || fail "printed after Abort"
end_calendar

note_of 20261223 | grep -qF -- "\"$(line 'Imported line')$(line '')second" \
  || fail "not imported: $(note_of 20261223)"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check"
echo "ok"
