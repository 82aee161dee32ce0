#!/usr/bin/env bash
# A data file cut short (truncate -s -20 on a database of 100 notes): the next start says that
# it repaired it, how many records it kept and that the old file is MORVANDA.BAD; the database
# tool then checks the pair clean and dumps every record the cut file still held whole.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

start_calendar '2026-11-20 10:00:00'
pass_colour_question
wait_for 'November 2026'
end_calendar

# 100 notes loaded behind the calendar's own records.
dump=$(cd "$WORK" && "$MVDB" dump MORVANDA) || fail "mvdb dump"
{
  echo "$dump" | grep -v '^end '
  for i in $(seq 1 100); do
    printf 'record "2026%02d%02d" "hhmmss" "%77s" "N" "%-74s"\n' $(( (i - 1) / 28 + 1 )) $(( (i - 1) % 28 + 1 )) "" "Note $i"
  done
  echo "end $(( $(echo "$dump" | grep -c '^record ') + 100 ))"
} > "$WORK/full.txt"
rm -f "$WORK/MORVANDA.DB" "$WORK/MORVANDA.IDX"
(cd "$WORK" && "$MVDB" load MORVANDA < full.txt) || fail "mvdb load"
truncate -s -20 "$WORK/MORVANDA.DB"
cut_size=$(stat -c %s "$WORK/MORVANDA.DB")

start_calendar '2026-11-20 10:05:00'
wait_for 'Damaged MORVANDA.DB repaired:'
wait_for '106 records kept'
wait_for 'MORVANDA.BAD'
T send-keys -t cal Enter
wait_for 'November 2026'
end_calendar

[ "$(stat -c %s "$WORK/MORVANDA.BAD")" = "$cut_size" ] || fail "MORVANDA.BAD is not the old file"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check after the repair"
after=$(cd "$WORK" && "$MVDB" dump MORVANDA) || fail "mvdb dump after the repair"
[ "$(echo "$after" | grep -c '^record .* "N" ')" = 99 ] || fail "not 99 notes: $(echo "$after" | grep -c '^record .* "N" ')"
echo "$after" | grep -q '"Note 99 ' || fail "note 99 is lost"
echo "$after" | grep -q '"Note 100 ' && fail "the cut note came back"
echo "ok"
