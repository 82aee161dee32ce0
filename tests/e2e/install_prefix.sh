#!/usr/bin/env bash
# The Linux install: the build installed with `cmake --install` into a temporary prefix; the
# installed calendar, started in a directory of its own, finds the installed help file (F1).
source "$(dirname "$0")/calendar_common.bash"

build=$(cd "$MORVANDA_BIN/.." && pwd)
cmake --install "$build" --prefix "$WORK/prefix" >/dev/null 2>&1 || fail "cmake --install"
[ -f "$WORK/prefix/share/morvanda/MORVANDA.HLP" ] || fail "no installed help file"
MORVANDA=$WORK/prefix/bin/morvanda
start_calendar
pass_colour_question
T send-keys -t cal F1
wait_for 'MORVANDA shows one month at a time'
T send-keys -t cal Escape
wait_gone 'MORVANDA shows one month at a time'
end_calendar
echo ok
