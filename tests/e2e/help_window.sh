#!/usr/bin/env bash
# F1 end to end: in the month it shows category 1 titled "[ Help ]" from the help file the
# build put beside the program (the database's directory has none), PgDn pages with the hint
# in the bottom border, a cross-reference jumps, and Esc gives the month back exactly. In the
# editor F1 shows the key list and F1 there the editor's help; in the fixed holiday dialog it
# shows "[ Fixed Holidays ]", in the phone list "[ Phone List ]", in Go to date "[ Go To ]";
# in the main menu it tells about the item under the bar, and in Setup about the field being
# edited. An installed program finds the file in share/morvanda.
source "$(dirname "$0")/calendar_common.bash"

[ -f "$MORVANDA_BIN/MORVANDA.HLP" ] || fail "no help file beside the program"
[ ! -e "$WORK/MORVANDA.HLP" ] || fail "the test directory must not hold a help file"

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
before=$(screen_text | sed 1,2d)

T send-keys -t cal F1
wait_for '\[ Help \]'
wait_for 'MORVANDA shows one month at a time'
wait_for 'PgDn'
T send-keys -t cal PageDown
wait_for 'Commands of the calendar'
wait_for 'PgUp/PgDn'
# The bar starts on the first reference of the page ("Alarm"); Enter jumps to it by name.
T send-keys -t cal Enter
wait_for '\[ Alarm \]'
wait_for 'Alarm hands an alarm to the alarm program RINGOT'
T send-keys -t cal Escape
wait_gone 'RINGOT'
[ "$(screen_text | sed 1,2d)" = "$before" ] || fail "the month is not as it was after help"

# The editor: F1 the key list, F1 again the editor's help over it.
T send-keys -t cal Enter
wait_for 'Notes for December 22, 2026'
T send-keys -t cal F1
wait_for 'Press any key to return to the editor'
T send-keys -t cal F1
wait_for '\[ Editor \]'
wait_for 'The editor shows the day'
T send-keys -t cal Escape
wait_gone '\[ Editor \]'
wait_for 'Press any key to return to the editor'
T send-keys -t cal q
wait_gone 'Press any key to return'
T send-keys -t cal Escape
wait_gone 'Notes for December'

# The fixed holiday dialog.
T send-keys -t cal h
wait_for 'Holiday name:'
T send-keys -t cal F1
wait_for '\[ Fixed Holidays \]'
wait_for 'A fixed holiday falls on the same date every year'
T send-keys -t cal Escape
wait_gone 'A fixed holiday falls'
T send-keys -t cal Escape
wait_gone 'Holiday name:'

# The variable holiday menu shares that category; its page points the way to its own text.
T send-keys -t cal v
wait_for 'which Month'
T send-keys -t cal F1
wait_for '\[ Fixed Holidays \]'
wait_for 'in the Variable holiday menu, where F1 shows this page too'
T send-keys -t cal Escape
wait_gone 'A fixed holiday falls'
T send-keys -t cal Escape
wait_gone 'which Month'

# Go to date.
T send-keys -t cal g
wait_for 'Format is mm/dd/yyyy'
T send-keys -t cal F1
wait_for '\[ Go To \]'
wait_for 'Go to date jumps to a date you type'
T send-keys -t cal Escape
wait_gone 'Go to date jumps'
T send-keys -t cal Escape
wait_gone 'Format is mm/dd/yyyy'

# The phone list's form.
T send-keys -t cal o
wait_for 'Press F1 for help'
T send-keys -t cal F1
wait_for '\[ Phone List \]'
wait_for 'The phone list is a card file'
T send-keys -t cal Escape
wait_gone 'The phone list is a card file'
T send-keys -t cal Escape
wait_gone 'Press F1 for help'

# The main menu: F1 tells about the item under the bar (it starts on "Exit").
T send-keys -t cal Escape
wait_for 'Terminate MORVANDA and return to DOS'
for item in 'Exit:Exit leaves the calendar|Exit closes the database' 'Shell:Shell takes you to a command shell' 'Range:Range prints or exports'; do
  title=${item%%:*} text=${item#*:}
  T send-keys -t cal F1
  wait_for "\\[ $title \\]"
  wait_for "$text"
  T send-keys -t cal Escape
  wait_gone "\\[ $title \\]"
  T send-keys -t cal Left
done
# seTup from the menu: F1 on its first field tells about the nag string.
T send-keys -t cal t
wait_for '\[ Morvanda Setup \]'
T send-keys -t cal F1
wait_for '\[ Nag String \]'
wait_for 'The nag string marks reminder lines'
T send-keys -t cal Escape
wait_gone '\[ Nag String \]'
T send-keys -t cal Escape
wait_gone 'Morvanda Setup'

# Back in the month F1 shows category 1 again.
T send-keys -t cal F1
wait_for '\[ Help \]'
T send-keys -t cal Escape
wait_gone '\[ Help \]'
end_calendar

# An installed tree: the program in <prefix>/bin, the help file only in <prefix>/share/morvanda,
# the database in a directory of its own.
mkdir -p "$WORK/prefix/bin" "$WORK/prefix/share/morvanda" "$WORK/db"
cp "$MORVANDA" "$WORK/prefix/bin/morvanda"
cp "$MORVANDA_BIN/MORVANDA.HLP" "$WORK/prefix/share/morvanda/"
MORVANDA=$WORK/prefix/bin/morvanda
WORK_TOP=$WORK
trap 'T kill-server 2>/dev/null || true; rm -rf "$WORK_TOP"' EXIT
WORK=$WORK/db
start_calendar '2026-12-22 10:10:00'
pass_colour_question
wait_for 'December 2026'
T send-keys -t cal F1
wait_for 'MORVANDA shows one month at a time'
T send-keys -t cal Escape
wait_gone 'MORVANDA shows one month'
end_calendar
WORK=$WORK_TOP
