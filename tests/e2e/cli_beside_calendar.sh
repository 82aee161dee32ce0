#!/usr/bin/env bash
# The commands beside a real calendar in tmux on the same database: a query sees each note and
# phone entry the calendar saved; queries run without pause during a stream of saves each read
# a whole state (every note found is one the calendar saved, on its own day, the days found
# are the first ones saved) or say busy; an import of iCalendar or vCard is refused with
# status 3 while the calendar runs and taken after it ended; the database tool finds the
# files sound after all of it.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }
q() { "$MORVANDA" --dir "$WORK" "$@"; }

start_calendar '2026-12-01 10:00:00'
pass_colour_question
wait_for 'December 2026'

# 1. Each saved note and phone entry is seen at once.
for d in 1 2 3; do
  save_note "December $d, 2026" "Seen $d"
  out=$(q show "2026-12-0$d") || fail "show 2026-12-0$d: status $?"
  [ "$out" = "$(printf '2026-12-0%s %s\n  Seen %s' "$d" "$(LC_ALL=C date -d "2026-12-0$d" +%A)" "$d")" ] \
    || fail "show after save $d: $out"
  T send-keys -t cal Right
done
T send-keys -t cal o
wait_for '║ Tel : '
T send-keys -t cal -l 'Kent, Clark'
T send-keys -t cal Enter Enter Enter Enter
T send-keys -t cal -l '555-0101'
T send-keys -t cal Enter
wait_for '║ Name: +║'
out=$(q phone) || fail "phone: status $?"
[ "$out" = $'Kent, Clark\n  tel: 555-0101' ] || fail "phone: $out"
q export-vcf - | grep -q '^FN:Kent\\, Clark' || fail "export-vcf does not have the entry"
T send-keys -t cal Escape
wait_gone '║ Tel : '

# 2. A stream of saves, one new note a day from the 4th on, with queries running all along.
: >"$WORK/queries"
(
  set +e
  while [ ! -e "$WORK/stop" ]; do
    out=$("$MORVANDA" --dir "$WORK" find 'Save ' 2>&1)
    st=$?
    printf 'status %s\n%s\n' "$st" "$out" >>"$WORK/queries"
    "$MORVANDA" --dir "$WORK" agenda 2>/dev/null >/dev/null
    st=$?
    [ "$st" -le 1 ] || [ "$st" = 3 ] || printf 'status %s agenda\n' "$st" >>"$WORK/queries"
  done
) &
reader=$!
for d in $(seq 4 27); do
  save_note "December $d, 2026" "Save $d"
  T send-keys -t cal Right
done
touch "$WORK/stop"
wait "$reader"

# Every answer: status 0 or 3 (busy), and the days found are the 4th, 5th ... up to one the
# stream had saved, each holding its own line.
runs=$(grep -c '^status ' "$WORK/queries")
[ "$runs" -ge 10 ] || fail "only $runs queries ran during the saves"
bad=$(awk '
  /^status / { if (st != "") check(); st = $2; want = 4; ok = 1; next }
  /^2026-12-[0-9][0-9] / { d = substr($1, 9) + 0; if (d != want) ok = 0; want++; next }
  /^  Save [0-9]+$/ { if ($2 + 0 != want - 1) ok = 0; next }
  { ok = 0 }
  function check() { if (!(st == 3 || (st == 0 && ok) || (st == 1 && want == 4))) print st; }
  END { if (st != "") check() }' "$WORK/queries")
[ -z "$bad" ] || fail "queries that read no whole state (statuses: $(echo $bad)): $(head -40 "$WORK/queries")"
grep -q '^status 0' "$WORK/queries" || fail "no query found a note"
out=$(q find 'Save ' | grep -c '^  Save ')
[ "$out" = 24 ] || fail "find after the stream: $out notes"

# 3. Imports are refused while the calendar runs, the database unchanged.
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:i1\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261230\r\nSUMMARY:Imported\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$WORK/in.ics"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Lane\\, Lois\r\nTEL:555-0102\r\nEND:VCARD\r\n' >"$WORK/in.vcf"
sum=$(cat "$WORK/MORVANDA.DB" "$WORK/MORVANDA.IDX" | md5sum)
for kind in ics vcf; do
  set +e
  err=$(q "import-$kind" "$WORK/in.$kind" 2>&1 >/dev/null)
  st=$?
  set -e
  [ "$st" = 3 ] || fail "import-$kind beside the calendar: status $st ($err)"
  [ "$err" = "morvanda: the calendar is open in $WORK; leave it first" ] || fail "import-$kind: $err"
done
[ "$(cat "$WORK/MORVANDA.DB" "$WORK/MORVANDA.IDX" | md5sum)" = "$sum" ] || fail "an import changed the files"
end_calendar
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check after the stream"

# After the calendar: both imports are taken, and the calendar shows what they added.
q import-ics "$WORK/in.ics" >/dev/null || fail "import-ics after the calendar"
q import-vcf "$WORK/in.vcf" >/dev/null || fail "import-vcf after the calendar"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check after the imports"
start_calendar '2026-12-30 10:00:00'
wait_for 'December 2026'
T send-keys -t cal Enter
wait_for '║Imported'
T send-keys -t cal Escape
wait_gone 'Notes for December'
T send-keys -t cal o
wait_for '║ Name: Kent, Clark'
T send-keys -t cal PageDown
wait_for '║ Name: Lane, Lois'
T send-keys -t cal Escape
wait_gone '║ Tel : '
end_calendar
echo "ok"
