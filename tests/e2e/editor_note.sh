#!/usr/bin/env bash
# The note editor end to end: Enter on a day opens its note, typed lines are stored when Esc
# leaves, the day gets its note mark, the database tool's dump shows the record with the text,
# and Enter again shows it; a word typed past the line end is carried to the next line; a
# click marks a line and F9 deletes it.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
T send-keys -t cal Enter
wait_for 'Notes for December 22, 2026 - Press ESC to exit, F1 for help'
wait_for 'Automatic Paragraph Format is OFF'
T send-keys -t cal -l 'Dentist at 9:30'
T send-keys -t cal IC Enter
T send-keys -t cal -l 'Call home'
wait_for '║Call home'
T send-keys -t cal Escape
wait_gone 'Notes for December'
wait_for '♪'
end_calendar

want="\"$(line 'Dentist at 9:30')$(line 'Call home')\""
note_of 20261222 | grep -qF -- "$want" || fail "not stored: $(note_of 20261222)"

# Enter again shows the text; typing past the line end wraps the word; F1 shows the key help.
start_calendar '2026-12-22 10:05:00'
wait_for 'December 2026'
T send-keys -t cal Enter
wait_for '║Dentist at 9:30'
wait_for '║Call home'
T send-keys -t cal F1
wait_for 'Press any key to return to the editor'
wait_for 'F4  = Format Paragraph'
T send-keys -t cal x
wait_gone 'Press any key to return'
T send-keys -t cal C-End
long=$(printf 'word%.0s ' $(seq 1 14))
T send-keys -t cal -l "${long}wrapped"
wait_for '║wrapped'
# A click on the row of "Call home" marks that line; F9 deletes it.
click 5 10
T send-keys -t cal F9
wait_gone '║Call home'
T send-keys -t cal Escape
wait_gone 'Notes for December'
end_calendar
note_of 20261222 | grep -qF -- "$(line "${long% }")$(line 'wrapped')" \
  || fail "wrap not stored: $(note_of 20261222)"
note_of 20261222 | grep -q 'Call home' && fail "the deleted line was stored"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check"
echo "ok"
