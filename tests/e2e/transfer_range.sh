#!/usr/bin/env bash
# The range export end to end: notes on 20 and 22 December, a range chosen backwards from the
# 22nd to the 20th with the N key, answered E, writes 12202026.EXP and 12222026.EXP (CR LF
# lines) and nothing for the 21st; range mode ends with the highlight on the range's last day.
# Esc at the question writes nothing.
source "$(dirname "$0")/calendar_common.bash"

write_note() {  # the highlighted day's note: one line of text
  T send-keys -t cal Enter
  wait_for 'Notes for December'
  T send-keys -t cal -l "$1"
  wait_for "║$1"
  T send-keys -t cal Escape
  wait_gone 'Notes for December'
}

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
write_note 'Tree from the market'
T send-keys -t cal Left Left
wait_highlight 20
write_note 'Cards posted'
T send-keys -t cal Right Right
wait_highlight "♪ 22"

# Esc at the question.
T send-keys -t cal n
wait_for 'Highlight the start date and press the ENTER key'
T send-keys -t cal Enter
wait_for 'Highlight the end date and press the ENTER key'
T send-keys -t cal Left Enter
wait_for 'Export or Print notes \(E/P\)'
T send-keys -t cal Escape
wait_gone 'Export or Print notes'
ls "$WORK"/*.EXP >/dev/null 2>&1 && fail "Esc wrote files: $(ls "$WORK")"

# Backwards from the 22nd to the 20th, exported.
T send-keys -t cal Right
wait_highlight "♪ 22"
T send-keys -t cal n
wait_for 'Highlight the start date and press the ENTER key'
T send-keys -t cal Enter
wait_for 'Highlight the end date and press the ENTER key'
T send-keys -t cal Left Left Enter
wait_for 'Export or Print notes \(E/P\)'
T send-keys -t cal e
wait_gone 'Export or Print notes'
for ((i = 0; i < 100; i++)); do [ -f "$WORK/12222026.EXP" ] && break; sleep 0.05; done
[ "$(cd "$WORK" && ls *.EXP | tr '\n' ' ')" = "12202026.EXP 12222026.EXP " ] ||
  fail "files: $(cd "$WORK" && ls)"
[ "$(cat "$WORK/12202026.EXP")" = $'Cards posted\r' ] || fail "20th: $(cat -A "$WORK/12202026.EXP")"
[ "$(cat "$WORK/12222026.EXP")" = $'Tree from the market\r' ] ||
  fail "22nd: $(cat -A "$WORK/12222026.EXP")"
wait_highlight "♪ 22"
screen_text | grep -q 'Highlight the' && fail "range mode still on"
# Enter edits again: the mode is over.
T send-keys -t cal Enter
wait_for 'Notes for December 22, 2026'
T send-keys -t cal Escape
wait_gone 'Notes for December'
end_calendar
echo "range export: ok"
