#!/usr/bin/env bash
# The calendar's database end to end: the first start creates it and asks the colour question
# once, the default holidays show in the grid, a holiday added with the H dialog shows and is
# stored, Condense keeps every record, and a deleted index file is rebuilt at the next start.
# The database tool checks and dumps what the program wrote.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }
db_check() { (cd "$WORK" && "$MVDB" check MORVANDA) || fail "mvdb check: $*"; }
# The dump without the index numbers, which a copy may hand out in another order.
db_dump() { (cd "$WORK" && "$MVDB" dump MORVANDA | sed 's/ (number [0-9]*)//') || fail "mvdb dump"; }

# 1. First start on 20 November 2026: the question, answered N (monochrome).
start_calendar '2026-11-20 10:00:00'
wait_for 'Do you see YELLOW letters on a'
wait_for 'BLUE background\? \(Y or N\) Y'
T send-keys -t cal n
wait_gone 'Do you see YELLOW'
wait_for 'November 2026'
# Thanksgiving on the fourth Thursday, the 26th (Thursday column, fourth week).
wait_for '│Thanks-   │'
wait_for '│giving    │'
s=$(screen_text)
echo "$s" | grep -Eq '│       26 │' || fail "no 26th"

# 2. A fixed holiday on the 13th through the H dialog.
T send-keys -t cal h
wait_for 'Holiday name:'
T send-keys -t cal -l '1113'
T send-keys -t cal Enter
T send-keys -t cal -l 'Lucky'
T send-keys -t cal Enter
T send-keys -t cal -l 'Friday'
T send-keys -t cal Enter
wait_gone 'Holiday name:'
wait_for '│Lucky     │'
wait_for '│Friday    │'
end_calendar
db_check "after the first start"
dump1=$(db_dump)
echo "$dump1" | grep -q 'PARAMETR' || fail "no configuration record in the dump"
[ "$(echo "$dump1" | grep -c 'PARAMETR')" -ge 1 ] || fail "configuration record count"

# Notes for every day of 2026 but the 5th of each month, loaded with the database tool.
{
  echo "$dump1" | grep -v '^end '
  for m in 01 02 03 04 05 06 07 08 09 10 11 12; do
    for d in 01 02 03 04 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28; do
      printf 'record "2026%s%s" "hhmmss" "%77s" "N" "%-74s"\n' "$m" "$d" "" "Note of $m/$d"
    done
  done
  echo "end $(( $(echo "$dump1" | grep -c '^record ') + 12 * 27 ))"
} >"$WORK/notes.dump"
rm -f "$WORK"/MORVANDA.DB "$WORK"/MORVANDA.IDX
(cd "$WORK" && "$MVDB" load MORVANDA <notes.dump) || fail "mvdb load"
db_check "after the load"
dump1=$(db_dump)
[ "$(echo "$dump1" | grep -c '"N"')" = 324 ] || fail "the notes were not loaded"

# 3. The next start asks nothing and shows the new holiday; Condense (Shift+C).
start_calendar '2026-11-20 10:00:00'
wait_for 'November 2026'
screen_text | grep -q 'Do you see YELLOW' && fail "the colour question was asked again"
wait_for '│Lucky     │'
# Note marks (0Dh, shown as a note glyph) on the 4th and the 6th, none on the 5th.
s=$(screen_text)
echo "$s" | grep -Eq '│ ♪      4 │ ♪      5 │' && fail "a mark on the 5th"
echo "$s" | grep -Eq '│ ♪      4 │        5 │ ♪      6 │' || fail "no note marks around the 5th"
# Removing Independence Day (both name lines blank) leaves free space behind.
T send-keys -t cal h
wait_for 'Holiday name:'
T send-keys -t cal -l '0704'
T send-keys -t cal Enter Enter Enter
wait_gone 'Holiday name:'
end_calendar
out=$(cd "$WORK" && "$MVDB" check MORVANDA)
echo "$out" | grep -Eq ', [1-9][0-9]* free blocks' || fail "no free space to condense: $out"
dump1=$(db_dump)
echo "$dump1" | grep -q 'Independce' && fail "the removal was not stored"

start_calendar '2026-11-20 10:00:00'
wait_for 'November 2026'
T send-keys -t cal C
sleep 1
wait_for 'November 2026'
wait_for '│Lucky     │'
end_calendar
(cd "$WORK" && "$MVDB" check MORVANDA) | grep -q ', 0 free blocks' || fail "Condense left free space"
[ ! -e "$WORK/NEWDB.DB" ] || fail "NEWDB.DB left behind"
db_check "after Condense"
dump2=$(db_dump)
[ "$(echo "$dump1" | sort)" = "$(echo "$dump2" | sort)" ] || {
  diff <(echo "$dump1" | sort) <(echo "$dump2" | sort) >&2 || true
  fail "Condense changed the records"
}

# 4. Without its index file the database is repaired at the next start.
rm -f "$WORK"/MORVANDA.IDX "$WORK"/morvanda.IDX
start_calendar '2026-11-20 10:00:00'
wait_for 'November 2026'
screen_text | grep -q 'Do you see YELLOW' && fail "the question came back after the repair"
wait_for '│Lucky     │'
wait_for '│Thanks-   │'
end_calendar
db_check "after the repair"
dump3=$(db_dump)
[ "$(echo "$dump1" | sort)" = "$(echo "$dump3" | sort)" ] || fail "the repair changed the records"
# 5. Started elsewhere, the program finds the database along PATH and works in its directory.
mkdir -p "$WORK/elsewhere"
# The last start's script, run from another directory with the database's one on PATH.
sed -e "s|^cd \"$WORK\"\$|cd \"$WORK/elsewhere\"; export PATH=\"/nonexistent:$WORK:\$PATH\"|" \
  "$WORK/run" >"$WORK/run2"
grep -q 'elsewhere' "$WORK/run2" || fail "cannot make the start script for the PATH test"
T new-session -d -s cal -x 80 -y 25 "bash $WORK/run2"
T set-option -t cal status off >/dev/null
wait_for 'November 2026'
screen_text | grep -q 'Do you see YELLOW' && fail "a new database was made instead"
wait_for '│Lucky     │'
end_calendar
[ ! -e "$WORK/elsewhere/MORVANDA.DB" ] || fail "a database was created in the start directory"
db_check "after the start along PATH"
echo "ok"
