#!/usr/bin/env bash
# Letters beyond ASCII end to end in a UTF-8 terminal: "ü", "é", "ß" typed into a note show in
# the editor and are stored as their code page 437 bytes; X writes the note as UTF-8 to a file
# whose typed name has such a letter too (as code page 437 bytes with MORVANDA_CHARSET=cp437);
# I reads a UTF-8 file into another day, where the editor shows its letters.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
save_note 'December 22, 2026' 'Grüße an Zoë: café über alles'
wait_for '♪'

# The export is UTF-8, its name spelt as typed.
T send-keys -t cal x
wait_for 'Please enter the target file name:'
T send-keys -t cal -l 'grüße.txt'
wait_for 'grüße.txt'
T send-keys -t cal Enter
wait_gone 'Please enter the target file name:'
wait_file "$WORK/grüße.txt"
[ "$(cat "$WORK/grüße.txt")" = $'Grüße an Zoë: café über alles\r' ] \
  || fail "export: $(od -c "$WORK/grüße.txt" 2>&1 | head -5)"

# A UTF-8 file into the next day.
printf 'Zoë at café\r\nœuvre\r\n' >"$WORK/in.txt"
T send-keys -t cal Right
wait_highlight 23
T send-keys -t cal i
wait_for 'Please enter the ASCII file name:'
T send-keys -t cal -l 'in.txt'
T send-keys -t cal Enter
wait_for '1 character of the file had no form here and became "\?"'
T send-keys -t cal Enter
wait_gone 'no form here'
T send-keys -t cal Enter
wait_for 'Notes for December 23, 2026'
wait_for '║Zoë at café'
wait_for '║\?uvre'
T send-keys -t cal Escape
wait_gone 'Notes for December'
end_calendar

# The typed letters are stored as code page 437 bytes (81h, 89h, 82h, E1h).
note=$(note_of 20261222)
want='Gr\x81\xe1e an Zo\x89: caf\x82 \x81ber alles'
printf '%s' "$note" | grep -qiF -- "$want" || fail "stored: $note"

# With MORVANDA_CHARSET=cp437 the export is the code page 437 bytes.
export MORVANDA_CHARSET=cp437
start_calendar '2026-12-22 10:05:00'
wait_for 'December 2026'
T send-keys -t cal x
wait_for 'Please enter the target file name:'
T send-keys -t cal -l 'dos.txt'
T send-keys -t cal Enter
wait_gone 'Please enter the target file name:'
wait_file "$WORK/dos.txt"
[ "$(od -An -tx1 "$WORK/dos.txt" | tr -d ' \n')" = \
  "$(printf 'Gr\x81\xe1e an Zo\x89: caf\x82 \x81ber alles\r\n' | od -An -tx1 | tr -d ' \n')" ] \
  || fail "cp437 export: $(od -c "$WORK/dos.txt")"
end_calendar
echo "ok"
