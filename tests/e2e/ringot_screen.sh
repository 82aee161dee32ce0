#!/usr/bin/env bash
# The alarm program and the calendar in ONE terminal, as the help says to start them: ringot,
# then the calendar. An alarm that rings while the month is shown, and one that rings while
# the note editor is shown, appear in the calendar's window with the time and the message; a
# key closes it and the screen is as it was (nothing is written across it, the key goes no
# further). While the calendar's Shell has the terminal, and after the calendar died, the alarm
# program writes to the terminal as text again; back from the Shell the calendar shows them.
source "$(dirname "$0")/calendar_common.bash"

use_ringot

# The screen without the clock's row, which ticks.
still() { screen_text | sed 2d; }
# The text ringot writes to a terminal.
no_text_rings() { ! screen_text | grep -q '\*\*\* Alarm'; }

# ringot first, in the calendar's own terminal, its clock 8 seconds before half past nine.
CAL_SHELL=/bin/sh \
CAL_BEFORE="LD_PRELOAD=\"$FAKETIME_LIB\" FAKETIME=\"@2026-12-22 21:29:52\" \"$RINGOT\" >\"$WORK/rt.out\" 2>&1" \
  start_calendar '2026-12-22 21:29:52'
pass_colour_question
[ "$("$RINGOT" -l 2>&1)" = "No alarms pending" ] || fail "ringot is not resident: $(cat "$WORK/rt.out")"

# The month: an alarm for 09:30 PM rings at ringot's 21:30:00.
T send-keys -t cal A
wait_for 'Enter time, AM or PM, message'
T send-keys -t cal 0930p Enter 'Call home' Enter
wait_gone 'Enter time, AM or PM'
month=$(still)
wait_for '═ Alarm 09:30 PM ═' 20
wait_for '║  Call home +║'
wait_for '║  Press any key\.\.\. +║'
no_text_rings || fail "the alarm was written across the month"
[ "$("$RINGOT" -l)" = "No alarms pending" ] || fail "the alarm is still pending"
T send-keys -t cal x
wait_gone 'Alarm 09:30 PM'
[ "$(still)" = "$month" ] || fail "the month is not as it was: $(diff <(echo "$month") <(still))"

# The editor: ^A with 09:30 PM, the minute ringot's clock is in, rings at once.
T send-keys -t cal Enter
wait_for 'Notes for December 22, 2026'
T send-keys -t cal 'Dentist at ten'
wait_for '║Dentist at ten +║'
T send-keys -t cal Home
editor=$(still)
T send-keys -t cal C-a
wait_for 'Enter time, AM or PM'
T send-keys -t cal C-y 0930p Enter Enter
wait_for '═ Alarm 09:30 PM ═'
wait_for '║  Dentist at ten +║'
no_text_rings || fail "the alarm was written into the editor"
T send-keys -t cal z
wait_gone 'Alarm 09:30 PM'
[ "$(still)" = "$editor" ] || fail "the editor is not as it was: $(diff <(echo "$editor") <(still))"
T send-keys -t cal Escape
wait_gone 'Notes for December 22'
note_of 20261222 | grep -q '"Dentist at ten ' || fail "the note: $(note_of 20261222)"
note_of 20261222 | grep -q 'zDentist' && fail "the key that closed the window reached the note"

# The Shell has the terminal: ringot writes to it; back in the calendar, a window again.
T send-keys -t cal s
wait_for 'Type exit to return to calendar'
"$RINGOT" 09:30p In the shell >/dev/null
wait_for '^\*\*\* Alarm 09:30 PM: In the shell \*\*\*$'
T send-keys -t cal exit Enter
wait_for 'MORVANDA V1\.1'
"$RINGOT" 09:30p Back again >/dev/null
wait_for '═ Alarm 09:30 PM ═'
wait_for '║  Back again +║'
no_text_rings || fail "written across the calendar after the Shell"
T send-keys -t cal x
wait_gone 'Alarm 09:30 PM'

# A calendar that died loses no alarm: ringot writes it to the terminal.
kill -9 "$(cat "$WORK/pid")"
wait_status >/dev/null
"$RINGOT" 09:30p After the calendar >/dev/null
wait_for '\*\*\* Alarm 09:30 PM: After the calendar \*\*\*'
echo "alarms on the calendar's screen: ok"
