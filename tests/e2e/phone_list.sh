#!/usr/bin/env bash
# The phone list end to end: three entries added with the O key, the list closed and opened
# again from the main menu, paged through in name order, one found by searching its first
# letters and one deleted with the keypad's minus key; the database tool's dump shows the
# records.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

# name, then Enter through the address lines to the telephone field, the number, Enter.
add_entry() {
  T send-keys -t cal -l "$1"
  T send-keys -t cal Enter Enter Enter Enter
  T send-keys -t cal -l "$2"
  T send-keys -t cal Enter
  wait_for '║ Name: +║'
}

start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
T send-keys -t cal o
wait_for 'Press F1 for help'
wait_for '║ Tel : '
add_entry 'Clark Kent' '555-0101'
add_entry 'Adams Ann' '(555) 0102'
add_entry 'Baker Bob' '555 0103'
T send-keys -t cal Escape
wait_gone 'Press F1 for help'

# Opened again from the main menu's "phOne list".
T send-keys -t cal Escape
wait_for 'phOne list'
T send-keys -t cal o
wait_for '║ Name: Adams Ann'
wait_for '║ Tel : \(555\) 0102'
T send-keys -t cal PageDown
wait_for '║ Name: Baker Bob'
T send-keys -t cal PageDown
wait_for '║ Name: Clark Kent'
T send-keys -t cal PageUp
wait_for '║ Name: Baker Bob'
T send-keys -t cal C-Home
wait_for '║ Name: Adams Ann'
T send-keys -t cal M-s
wait_for 'Please enter search name:'
T send-keys -t cal -l 'cl'
T send-keys -t cal Enter
wait_gone 'Please enter search name:'
wait_for '║ Name: Clark Kent'
T send-keys -t cal KP-
wait_for 'Delete this entry\? \(Y or N\)'
T send-keys -t cal y Enter
wait_gone 'Delete this entry'
wait_for '║ Name: Adams Ann'
T send-keys -t cal Escape
wait_gone 'Press F1 for help'
wait_for 'December 2026'
end_calendar

dump=$( (cd "$WORK" && "$MVDB" dump MORVANDA) )
phones=$(grep -c '^record "" "" ".*" "P"' <<<"$dump" || true)
[ "$phones" = 2 ] || fail "$phones phone records, not 2: $(grep '"P"' <<<"$dump")"
grep -q '^record "" "" "Adams Ann *" "P" "Adams Ann' <<<"$dump" || fail "Adams missing"
grep -q '^record "" "" "Baker Bob *" "P"' <<<"$dump" || fail "Baker missing"
grep -q 'Clark Kent' <<<"$dump" && fail "Clark was not deleted"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check"
echo "ok"
