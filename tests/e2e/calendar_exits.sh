#!/usr/bin/env bash
# Every way out of the calendar restores the terminal: Ctrl-C (Ctrl-Break), SIGTERM, SIGHUP,
# SIGINT and a crash signal; and output that is not a terminal is refused with one line.
source "$(dirname "$0")/calendar_common.bash"

# Not a terminal: one line on standard error, status 1.
set +e
out=$("$MORVANDA" 2>&1 >/dev/null </dev/null)
st=$?
set -e
[ "$st" = 1 ] || fail "status $st without a terminal"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "not one line: $out"
echo "$out" | grep -q 'not a terminal' || fail "unclear message: $out"

# The first start asks the colour question. (Looking for MORVANDA.DB after the start would race
# with the program creating it.)
first_start=1
run_and_end() {
  local how=$1 want=$2
  rm -f "$WORK/status" "$WORK/pid"
  start_calendar '2021-03-14 15:09:26'
  if ((first_start)); then
    pass_colour_question
    first_start=0
  fi
  wait_for 'March 2021' 30
  # The clock runs in the key wait: the program is in its main loop. (A slow start on a loaded
  # machine may pass a whole minute.)
  wait_for ' 3:[0-5][0-9]:[0-9]{2} PM' 30
  local pid
  pid=$(cat "$WORK/pid")
  case $how in
    ctrl-c) T send-keys -t cal C-c ;;
    *) kill -s "$how" "$pid" ;;
  esac
  local st
  st=$(wait_status)
  [ "$st" = "$want" ] || fail "$how: exit status $st, expected $want"
  check_terminal_restored
  T kill-session -t cal
}

run_and_end ctrl-c 1
run_and_end TERM 1
run_and_end HUP 1
run_and_end INT 1
# A crash signal ends with the signal, the terminal restored from the handler.
run_and_end SEGV 139
echo "ok"
