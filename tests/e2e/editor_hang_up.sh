#!/usr/bin/env bash
# A hang-up while a changed note is open: closing the terminal (SIGHUP) or SIGTERM stores the
# note, as Esc would, before the program ends.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

first=1
for sig in HUP TERM; do
  rm -f "$WORK/status" "$WORK/pid"
  start_calendar '2026-12-22 10:00:00'
  if ((first)); then
    pass_colour_question
    first=0
  fi
  wait_for 'December 2026'
  T send-keys -t cal Enter
  wait_for 'Notes for December 22, 2026'
  T send-keys -t cal -l "Typed before $sig"
  wait_for "║Typed before $sig"
  kill -s "$sig" "$(cat "$WORK/pid")"
  st=$(wait_status)
  [ "$st" = 1 ] || fail "$sig: exit status $st"
  T kill-session -t cal 2>/dev/null || true
  note_of 20261222 | grep -qF -- "$(line "Typed before $sig")" || fail "$sig: not stored: $(note_of 20261222)"
  (cd "$WORK" && "$MVDB" check MORVANDA) >/dev/null || fail "$sig: mvdb check"
done
echo "ok"
