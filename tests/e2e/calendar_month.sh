#!/usr/bin/env bash
# The calendar in tmux at 80x25 on 30 August 2020: the month read from the screen, moves with
# keys and the mouse, Alt+X and Enter end it, and the terminal is restored.
source "$(dirname "$0")/calendar_common.bash"

start_calendar '2020-08-30 09:05:07'
pass_colour_question
wait_for 'August 2020'
s=$(screen_text)
echo "$s" | grep -q 'MORVANDA V1.1' || fail "no title line"
echo "$s" | grep -q 'ESC = Menu  ENTER = Notes  F1 = Help' || fail "no key line"
echo "$s" | grep -Eq '09:0[5-9]:[0-9]{2} AM' || fail "no running clock"
echo "$s" | grep -q '│  Sunday  │  Monday  │ Tuesday  │Wednesday │ Thursday │  Friday  │ Saturday │' \
  || fail "no weekday header"
# Saturday the 1st in the last column; the 30th (highlighted) alone in the cell of the 23rd,
# the 31st sharing the 24th's.
echo "$s" | grep -Eq '│        1 │$' || fail "the 1st is not on Saturday"
echo "$s" | grep -Eq '^ │       30 │  31 \| 24 │       25 │' || fail "sixth week not folded"
# The clock runs.
c1=$(screen_text | sed -n 2p | grep -Eo '[0-9]{2}:[0-9]{2}:[0-9]{2}')
sleep 2.2
c2=$(screen_text | sed -n 2p | grep -Eo '[0-9]{2}:[0-9]{2}:[0-9]{2}')
[ "$c1" != "$c2" ] || fail "the clock stands at $c1"

wait_highlight 30
# Right: the 31st, highlight moved (the shared cell shows both numbers again).
T send-keys -t cal Right
wait_for '^ │  30 \| 23 │       31 │       25 │'
wait_highlight 31
# PgDn: September 2020, the day lowered to 30; Tab: September 2021.
T send-keys -t cal PgDn
wait_for 'September 2020'
wait_highlight 30
T send-keys -t cal Tab
wait_for 'September 2021'
wait_highlight 30
# Up twice, Left: 16 September 2021 then 15.
T send-keys -t cal Up Up Left
wait_highlight 15
# Ctrl+Home: 1 January 2021; Shift+Tab: January 2020; Ctrl+End: 31 December 2020.
T send-keys -t cal C-Home
wait_for 'January 2021'
wait_highlight 1
T send-keys -t cal BTab
wait_for 'January 2020'
T send-keys -t cal C-End
wait_for 'December 2020'
wait_highlight 31
# Home: back to today.
T send-keys -t cal Home
wait_for 'August 2020'
wait_highlight 30
# A click on the 12th (Wednesday, third week: top row 13, screen columns 35-44) selects it
# and acts as Enter: the day's note opens; Esc leaves it. Down then moves to the 19th. A
# click on an empty cell does nothing.
click 14 38
wait_for 'Notes for August 12, 2020'
T send-keys -t cal Escape
wait_gone 'Notes for August'
wait_highlight 12
click 6 5
T send-keys -t cal Down
wait_highlight 19

# Other terminals' forms of the same keys reach the program as the same keys: PgDn as VT220
# sends it, Ctrl+Home as rxvt does, Home in xterm's application mode.
T send-keys -t cal -l $'\e[6~'
wait_for 'September 2020'
T send-keys -t cal -l $'\e[7^'
wait_for 'January 2020'
T send-keys -t cal -l $'\eOH'
wait_for 'August 2020'
wait_highlight 30

# Alt+X asks; N stays; Alt+X and Enter end.
T send-keys -t cal M-x
wait_for 'Exit to DOS\? \(Y or N\) Y'
T send-keys -t cal n Enter
wait_gone 'Exit to DOS'
T send-keys -t cal M-x
wait_for 'Exit to DOS\? \(Y or N\) Y'
T send-keys -t cal Enter
st=$(wait_status)
[ "$st" = 0 ] || fail "exit status $st"
check_terminal_restored
[ -f "$WORK/MORVANDA.DB" ] || fail "no database created"
echo "ok"
