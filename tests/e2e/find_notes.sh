#!/usr/bin/env bash
# Find end to end: over notes of several months (loaded in another order) the F key asks for a
# phrase and shows each note that holds it, oldest first, read-only; Esc goes on, the last Esc
# ends Find; from the main menu F2 stops at once; the notes are unchanged.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

blanks=$(printf '%77s' '')
cat >"$WORK/start.dump" <<EOS
mvdb dump 1
blocksize 512
field "Date"
field "Time"
field "Short note"
field "Switch"
field "Note"
index "date & time" "switch" "Date"
index "phone index" "Switch" "Short note"
record "20261105" "hhmmss" "$blanks" "N" "$(line 'Budget MEETING with Anna')"
record "20260914" "hhmmss" "$blanks" "N" "$(line 'dentist')"
record "20260302" "hhmmss" "$blanks" "N" "$(line 'first line')$(line 'team meeting at ten')"
record "20260720" "hhmmss" "$blanks" "N" "$(line 'Meeting moved')"
end 4
EOS
(cd "$WORK" && "$MVDB" load MORVANDA <start.dump) || fail "mvdb load"
before=$( (cd "$WORK" && "$MVDB" dump MORVANDA) | grep '"N"')

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
T send-keys -t cal f
wait_for 'Enter phrase to find'
T send-keys -t cal -l 'meeting'
T send-keys -t cal Enter
wait_for 'Notes for March 2, 2026 - Press ESC to exit, F1 for help'
wait_for '║team meeting at ten'
T send-keys -t cal -l 'x'   # view only: typing changes nothing
T send-keys -t cal Escape
wait_for 'Notes for July 20, 2026'
T send-keys -t cal Escape
wait_for 'Notes for November 5, 2026'
T send-keys -t cal Escape
wait_gone 'Notes for'
wait_gone 'SEARCHING'
wait_for 'December 2026'

# From the main menu's "Find"; F2 ends Find in the first note shown.
T send-keys -t cal Escape
wait_for 'phOne list'
T send-keys -t cal f
wait_for 'Enter phrase to find'
T send-keys -t cal -l 'MEETING'
T send-keys -t cal Enter
wait_for 'Notes for March 2, 2026'
T send-keys -t cal F2
wait_gone 'Notes for'
wait_gone 'SEARCHING'
end_calendar

after=$( (cd "$WORK" && "$MVDB" dump MORVANDA) | grep '"N"')
[ "$before" = "$after" ] || fail "the notes changed"
echo "ok"
