#!/usr/bin/env bash
# Shell to DOS: the shell runs a command on the terminal, EXIT returns to the same month with
# the same screen, and the screen file is gone.
source "$(dirname "$0")/calendar_common.bash"

CAL_SHELL=/bin/sh start_calendar '2020-08-30 09:05:07'
pass_colour_question
wait_for 'August 2020'
T send-keys -t cal PageDown
wait_for 'September 2020'
# The screen without the clock's row.
before=$(screen_text | sed 2d)
T send-keys -t cal s
wait_for 'Type exit to return to calendar'
[ -s "$WORK/calscrn.cal" ] || fail "no screen file while the shell runs"
[ "$(stat -c %s "$WORK/calscrn.cal")" = 4000 ] || fail "the screen file is not 4000 bytes"
T send-keys -t cal -l 'echo shell-$((6 * 7)) > ran; cat ran'
T send-keys -t cal Enter
wait_for '^shell-42'
# A calendar started from the shell in the same directory is refused: the lock stays held.
T send-keys -t cal -l "\"$MORVANDA\"; echo second=\$?"
T send-keys -t cal Enter
wait_for 'Another calendar is working on'
T send-keys -t cal Enter
wait_for '^second=1'
T send-keys -t cal -l 'clear; exit'
T send-keys -t cal Enter
wait_for 'September 2020'
wait_for 'MORVANDA V1.1'
after=$(screen_text | sed 2d)
[ "$before" = "$after" ] || fail "the screen differs after the shell:
$before
----
$after"
[ ! -e "$WORK/calscrn.cal" ] || fail "calscrn.cal is still there"
[ "$(cat "$WORK/ran")" = shell-42 ] || fail "the command did not run in the shell"
# The calendar still takes keys.
T send-keys -t cal PageDown
wait_for 'October 2020'
end_calendar
echo "ok"
