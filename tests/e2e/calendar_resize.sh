#!/usr/bin/env bash
# Terminal size: a smaller terminal shows a clear message until it is large enough, then the
# calendar as it was; a larger one shows the 80x25 screen at the top left, the rest blank.
source "$(dirname "$0")/calendar_common.bash"

start_calendar '2020-08-30 09:05:07'
T set-option -t cal window-size manual >/dev/null
pass_colour_question
wait_for 'August 2020'
T send-keys -t cal PgDn Up
wait_for 'September 2020'
wait_highlight 23
before=$(screen_text | sed 2d)   # all but the clock's row

T resize-window -t cal -x 70 -y 20
wait_for 'needs a terminal of at least 80 columns and 25 rows'
wait_for '70 columns and 20 rows'
# Keys are ignored while the message shows (they would act unseen); the calendar is redrawn
# when it fits again.
T send-keys -t cal PgDn Down
T resize-window -t cal -x 79 -y 30
wait_for '79 columns and 30 rows'
T send-keys -t cal M-x
sleep 0.3
T resize-window -t cal -x 80 -y 25
wait_for 'September 2020'
wait_gone 'needs a terminal'
after=$(screen_text | sed 2d)
[ "$before" = "$after" ] || fail "the calendar changed across the resize"
wait_highlight 23

T resize-window -t cal -x 100 -y 30
wait_for 'September 2020'
s=$(screen_text)
[ "$(echo "$s" | wc -l)" -ge 25 ] || fail "short capture"
echo "$s" | sed -n 3p | grep -Eq '^ ┌─.*─┐ *$' || fail "grid not at the top left"
echo "$s" | sed -n 26,30p | grep -q '[^ ]' && fail "rows below the screen are not blank"
echo "$s" | LC_ALL=C.UTF-8 sed 's/^.\{0,80\}//' | grep -q '[^ ]' &&
  fail "columns right of the screen are not blank"
T send-keys -t cal Down
wait_highlight 30
T send-keys -t cal M-x
wait_for 'Exit to DOS'
T send-keys -t cal Enter
st=$(wait_status)
[ "$st" = 0 ] || fail "exit status $st"
check_terminal_restored
echo "ok"
