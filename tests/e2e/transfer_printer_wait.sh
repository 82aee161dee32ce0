#!/usr/bin/env bash
# A print command that does not end: the calendar keeps its clock and takes the keys typed
# meanwhile (dropped); after five seconds it asks " Wait on or Abort? (W/A) ", waiting on asks
# again five seconds later, Abort ends the command without leaving a zombie, and Esc asks at
# once. A command that ends in time is not disturbed.
source "$(dirname "$0")/calendar_common.bash"

# The printer: prints at once while $WORK/quick exists, else hangs (in a helper it started).
cat >"$WORK/job" <<EOS
#!/bin/sh
echo \$\$ > "$WORK/job.pid"
if [ -e "$WORK/quick" ]; then cat > "$WORK/printed"; exit 0; fi
sleep 40 &
echo \$! > "$WORK/helper.pid"
wait
EOS
chmod +x "$WORK/job"

# Whether process $1 is gone (or only a zombie of another parent than the calendar).
gone() {
  local st
  st=$(ps -o stat= -o ppid= -p "$1" 2>/dev/null) || return 0
  [ -z "$st" ] && return 0
  [[ $st == Z* ]] && [ "$(awk '{print $2}' <<<"$st")" != "$(cat "$WORK/pid")" ]
}

clock() { screen_text | sed -n 2p | grep -Eo '[0-9]{2}:[0-9]{2}:[0-9]{2}'; }

CAL_PRINTER="|$WORK/job" start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'

# L hangs: the clock goes on, no question before five seconds, a typed Enter is dropped.
T send-keys -t cal l
start=$(date +%s.%N)
sleep 0.5
first=$(clock)
T send-keys -t cal Enter
sleep 2
screen_text | grep -q 'Printing has not finished' && fail "asked before five seconds"
[ "$(clock)" != "$first" ] || fail "the clock stood still while the printer was awaited"
wait_for 'Printing has not finished' 8
asked=$(date +%s.%N)
awk -v a="$start" -v b="$asked" 'BEGIN { exit !(b - a >= 4.5) }' || fail "asked after less than five seconds"
screen_text | grep -qF 'Wait on or Abort? (W/A)' || fail "no question"

# Waiting on asks again five seconds later.
T send-keys -t cal w
wait_gone 'Printing has not finished'
sleep 3
screen_text | grep -q 'Printing has not finished' && fail "asked again too soon"
wait_for 'Printing has not finished' 5
job=$(cat "$WORK/job.pid")
helper=$(cat "$WORK/helper.pid")
gone "$job" && fail "the job ended by itself"

# Abort ends the command and what it started; nothing is left unreaped.
T send-keys -t cal a
wait_gone 'Printing has not finished'
for ((i = 0; i < 60; i++)); do gone "$job" && gone "$helper" && break; sleep 0.05; done
gone "$job" || fail "the print command still runs: $(ps -o pid,stat,cmd -p "$job")"
gone "$helper" || fail "what it started still runs: $(ps -o pid,stat,cmd -p "$helper")"
[ -z "$(ps -o pid= --ppid "$(cat "$WORK/pid")")" ] || fail "a child of the calendar is left"
screen_text | grep -q 'Notes for' && fail "the Enter typed while waiting opened the editor"
T send-keys -t cal PageDown
wait_for 'January 2027'

# Esc while waiting asks at once.
T send-keys -t cal l
sleep 0.5
T send-keys -t cal Escape
wait_for 'Printing has not finished' 2
T send-keys -t cal A
wait_gone 'Printing has not finished'

# A command that ends in time prints and asks nothing.
touch "$WORK/quick"
T send-keys -t cal l
wait_file "$WORK/printed"
grep -q 'JANUARY 2027' "$WORK/printed" || fail "not printed: $(cat -A "$WORK/printed" | head -3)"
sleep 6
screen_text | grep -q 'Printing has not finished' && fail "a quick command was asked about"
end_calendar
echo "printer wait: ok"
