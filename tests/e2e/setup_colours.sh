#!/usr/bin/env bash
# Setup end to end: T opens the setup screen, the calendar colour's picker turns black on white
# with the arrow keys and Enter, Esc passes the other pickers and the form ends by itself; the
# month is drawn black on white at once, and again after a restart, which asks nothing.
source "$(dirname "$0")/calendar_common.bash"

# Lines of the screen drawn on a light grey background (escape code 47).
grey_lines() { T capture-pane -e -p -t cal | grep -c $'\e\\[[0-9;]*47m' || true; }

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
[ "$(grey_lines)" -le 4 ] || fail "grey before Setup: $(grey_lines) lines"

T send-keys -t cal t
wait_for '\[ Morvanda Setup \]'
wait_for 'Printer handles graphics'
T send-keys -t cal Down Down Down
wait_for '\[ Calendar Color \]'
wait_for 'Calendar color  -{21}>'
# Calendar colour 1/7 (grey on blue) to 7/0 (black on grey).
for _ in 1 2 3 4 5 6 7; do T send-keys -t cal Up; done
for _ in 1 2 3 4 5 6; do T send-keys -t cal Right; done
T send-keys -t cal Enter
wait_for '\[ Calendar Highlight Color \]'
for _ in 1 2 3 4 5 6 7 8; do T send-keys -t cal Escape; done
wait_gone 'Morvanda Setup'
wait_for 'December 2026'
for i in $(seq 1 40); do [ "$(grey_lines)" -ge 20 ] && break; sleep 0.05; done
[ "$(grey_lines)" -ge 20 ] || fail "the month is not black on grey: $(grey_lines) lines"
end_calendar

start_calendar '2026-12-22 10:05:00'
wait_for 'December 2026'
screen_text | grep -q 'Do you see YELLOW' && fail "the colour question came again"
for i in $(seq 1 40); do [ "$(grey_lines)" -ge 20 ] && break; sleep 0.05; done
[ "$(grey_lines)" -ge 20 ] || fail "after a restart the month is not black on grey"
end_calendar
