#!/usr/bin/env bash
# Copy mode end to end: a note written on 22 December is copied with the Y key to the 23rd
# and the 30th (both get their note mark at once), the 23rd is asked about again and kept
# with Enter, Esc ends the mode; the main menu's "copY" starts it too and / ends it. The
# database tool then finds the pair clean with three notes of the same text.
source "$(dirname "$0")/calendar_common.bash"
[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

# How many note marks the screen shows.
marks() { screen_text | grep -o '♪' | wc -l; }

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
save_note 'December 22, 2026' 'Carol singers at 7'
wait_for '♪'

T send-keys -t cal y
wait_for 'Highlight the target date and press ENTER to copy'
wait_for '\[ Press ESC to end the copy \]'
T send-keys -t cal Right Enter
for ((i = 0; i < 100; i++)); do [ "$(marks)" = 2 ] && break; sleep 0.05; done
[ "$(marks)" = 2 ] || fail "no mark on the 23rd"
T send-keys -t cal Down Enter
for ((i = 0; i < 100; i++)); do [ "$(marks)" = 3 ] && break; sleep 0.05; done
[ "$(marks)" = 3 ] || fail "no mark on the 30th"
# The 23rd again: the question, Enter keeps the note as it is.
T send-keys -t cal Up Enter
wait_for 'The copy will overwrite the existing note\.'
wait_for 'Continue\? \(Y/N\) N'
T send-keys -t cal Enter
wait_gone 'The copy will overwrite'
screen_text | grep -q 'Highlight the target date' || fail "copy mode ended after the question"
T send-keys -t cal Escape
wait_gone 'Highlight the target date'
# Nothing of the prompt's double frame stays over the first week.
sleep 0.2
! screen_text | grep -q '[╔╚═]' || fail "a piece of the copy prompt stayed on the calendar"
# The main menu's "copY" starts the mode too; / ends it.
T send-keys -t cal Escape
wait_for 'copY'
T send-keys -t cal y
wait_for 'Highlight the target date and press ENTER to copy'
T send-keys -t cal /
wait_gone 'Highlight the target date'
end_calendar

want="\"$(line 'Carol singers at 7')\""
for d in 20261222 20261223 20261230; do
  note_of $d | grep -qF -- "$want" || fail "$d: $(note_of $d)"
done
[ "$( (cd "$WORK" && "$MVDB" dump MORVANDA) | grep -c '^record "2026')" = 3 ] || fail "not three notes"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check"
echo "copy mode: ok"
