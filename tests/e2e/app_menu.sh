#!/usr/bin/env bash
# The main menu over the calendar: its items, hot letters, bar and description line; Esc
# leaves it; Exit from the menu ends at once.
source "$(dirname "$0")/calendar_common.bash"

start_calendar '2020-08-30 09:05:07'
pass_colour_question
wait_for 'August 2020'
T send-keys -t cal Escape
wait_for 'Terminate MORVANDA and return to DOS'
row() { screen_text | sed -n "$(($1 + 1))p"; }
r0=$(row 0)
r1=$(row 1)
# Item texts at their columns (screen column = menu column + 1).
for pair in "2:Alarm" "9:Find" "15:Prtnote" "24:eXport" "32:Import" "40:Delete" "48:Condense" \
  "58:raNge" "65:Shell" "73:Exit"; do
  col=${pair%%:*} text=${pair#*:}
  [ "${r0:$col:${#text}}" = "$text" ] || fail "row 0, column $col: '${r0:$col:${#text}}', not '$text'"
done
for pair in "3:phOne list" "15:fixed Holiday" "30:Variable holiday" "58:seTup" "65:prtcaL" \
  "73:copY"; do
  col=${pair%%:*} text=${pair#*:}
  [ "${r1:$col:${#text}}" = "$text" ] || fail "row 1, column $col: '${r1:$col:${#text}}', not '$text'"
done
[ "$(row 2 | sed 's/ *$//')" = "                      Terminate MORVANDA and return to DOS" ] ||
  fail "description line: '$(row 2)'"
# Colours: the hot letters in one colour, the item text in another, the bar on Exit in a
# third (the menu colour reversed).
c0=$(T capture-pane -e -p -t cal | sed -n 1p)
sgr_before() { printf '%s' "$c0" | grep -o $'\e\\[[0-9;]*m'"$1" | head -1 | sed "s/$1\$//"; }
hot=$(sgr_before 'A')
plain=$(sgr_before 'larm')
bar=$(sgr_before 'Exit')
[ -n "$hot" ] && [ -n "$plain" ] && [ -n "$bar" ] || fail "no colour changes on row 0: $c0"
[ "$hot" != "$plain" ] && [ "$bar" != "$plain" ] && [ "$bar" != "$hot" ] ||
  fail "hot letter, item and bar colours not distinct: $hot / $plain / $bar"
# Right moves the bar over to the second row; its description follows.
T send-keys -t cal Right
wait_for '^ +View or edit the telephone list'
# Esc: the calendar's header is back.
T send-keys -t cal Escape
wait_for 'MORVANDA V1.1'
wait_gone 'phOne list'
# Exit from the menu asks nothing.
T send-keys -t cal Escape
wait_for 'Terminate MORVANDA'
T send-keys -t cal e
st=$(wait_status)
[ "$st" = 0 ] || fail "exit status $st"
check_terminal_restored
echo "ok"
