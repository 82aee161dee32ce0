#!/usr/bin/env bash
# The calendar's Alarm command end to end: without a resident alarm program the A key shows
# the "not loaded" message; with one, the dialog takes 09:30 PM and "Call home", the calendar
# hands them to ringot, and ringot rings at 21:30 of the fake clock. Esc in the dialog sends
# nothing. The note editor's ^A reaches ringot the same way.
source "$(dirname "$0")/calendar_common.bash"

use_ringot

start_calendar '2026-12-22 21:29:35'
pass_colour_question

# Not loaded: the message names the program the calendar would run, the ringot beside it (by
# its whole path, since it is not on the PATH).
T send-keys -t cal a
wait_for 'Sorry, The alarm program is not loaded\.'
wait_for 'Exit the calendar, run +║'
wait_for "║ $RINGOT +║"
wait_for 'and start the calendar again\.  Press any key\.\.\.'
T send-keys -t cal x
wait_gone 'Sorry, The alarm program'

# Loaded from a terminal of its own, its output to a pipe (the resident one's clock close to
# the calendar's).
cat >"$WORK/start" <<EOS
export XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" ASAN_OPTIONS="$ASAN_OPTIONS"
LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@2026-12-22 21:29:40" "$RINGOT" | cat >/dev/null
echo \${PIPESTATUS[0]} >"$WORK/started"
exec sleep 600
EOS
T new-session -d -s rt -x 120 -y 25 "bash $WORK/start"
wait_file "$WORK/started"
[ "$(cat "$WORK/started" 2>/dev/null)" = 0 ] || fail "ringot did not go resident at once"
rang() { T capture-pane -J -p -t rt; }

# Esc sends nothing.
T send-keys -t cal a
wait_for 'Enter time, AM or PM, message'
T send-keys -t cal 0930p Enter 'Never sent'
T send-keys -t cal Escape
wait_gone 'Enter time, AM or PM'
[ "$("$RINGOT" -l)" = "No alarms pending" ] || fail "Esc sent an alarm: $("$RINGOT" -l)"

# 09:30 PM, Call home.
T send-keys -t cal A
wait_for 'Enter time, AM or PM, message'
T send-keys -t cal 0930p
wait_for 'Alarm Time:  +09:30 PM'
T send-keys -t cal Enter 'Call home' Enter
wait_gone 'Enter time, AM or PM'
"$RINGOT" -l | grep -qx '21:30 Call home' || fail "no alarm pending: $("$RINGOT" -l)"

for ((i = 0; i < 600; i++)); do
  rang | grep -qF '*** Alarm 09:30 PM: Call home ***' && break
  sleep 0.05
done
rang | grep -qF '*** Alarm 09:30 PM: Call home ***' || { rang >&2; fail "no ring on its terminal"; }
[ "$("$RINGOT" -l)" = "No alarms pending" ] || fail "the alarm was not forgotten"

# The note editor's ^A from a line with a time: five minutes earlier is proposed, with the
# line from the cursor as the message.
T send-keys -t cal Enter
sleep 0.5
T send-keys -t cal 'Dentist at 10:35 sharp'
wait_for 'Dentist at 10:35 sharp'
T send-keys -t cal Home C-a
wait_for 'Enter time, AM or PM'
wait_for 'Alarm Time:  +10:30 AM'
T send-keys -t cal Enter Enter
wait_gone 'Enter time, AM or PM'
"$RINGOT" -l | grep -qx '10:30 Dentist at 10:35 sharp' || fail "editor alarm: $("$RINGOT" -l)"
T send-keys -t cal Escape
wait_gone 'Dentist at 10:35 sharp'

T send-keys -t cal M-x
wait_for 'Exit to DOS\? \(Y or N\) Y'
T send-keys -t cal Enter
st=$(wait_status)
[ "$st" = 0 ] || fail "exit status $st"
echo "alarm from the calendar: ok"
