#!/usr/bin/env bash
# The reminder carry-forward end to end: with the nag string "**", the marked line of the most
# recent earlier note lands on top of today's note once a day; the other line stays behind.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

blanks=$(printf '%77s' '')
cat >"$WORK/start.dump" <<EOS
mvdb dump 1
blocksize 512
field "Date"
field "Time"
field "Short note"
field "Switch"
field "Note"
index "date & time" "switch" "Date"
index "phone index" "Switch" "Short note"
record "20261110" "hhmmss" "$blanks" "N" "$(line '** an older reminder')"
record "20261119" "hhmmss" "$blanks" "N" "$(line '** call home')$(line 'buy milk')"
record "20261120" "hhmmss" "$blanks" "N" "$(line "today's text")"
end 3
EOS
(cd "$WORK" && "$MVDB" load MORVANDA <start.dump) || fail "mvdb load"

# First start of the day: the question (no configuration record yet), then the carry.
start_calendar '2026-11-20 08:00:00'
pass_colour_question
wait_for 'November 2026'
end_calendar
want="\"$(line '** call home')$(line "today's text")\""
note_of 20261120 | grep -qF -- "$want" || fail "not carried: $(note_of 20261120)"
note_of 20261119 | grep -qF -- "\"$(line '** call home')$(line 'buy milk')\"" \
  || fail "the earlier note changed"

# Again the same day: nothing more.
start_calendar '2026-11-20 18:00:00'
wait_for 'November 2026'
screen_text | grep -q 'Do you see YELLOW' && fail "asked again"
end_calendar
note_of 20261120 | grep -qF -- "$want" || fail "carried twice: $(note_of 20261120)"

# The next day the carried line travels on from the 20th, the most recent earlier note.
start_calendar '2026-11-21 08:00:00'
wait_for 'November 2026'
end_calendar
note_of 20261121 | grep -qF -- "\"$(line '** call home')\"" || fail "not carried on: $(note_of 20261121)"
(cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "mvdb check"
echo "ok"
