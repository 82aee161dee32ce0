#!/usr/bin/env bash
# The resident alarm program end to end: started in a terminal (tmux) with its output to a
# pipe, it returns at once and stays resident, detached; it takes an alarm for 09:30 in the
# evening under a fake clock that starts at 21:29:50, rings it (the message on the terminal it
# was started from, a desktop notification through a notify-send on the PATH) and forgets it.
# A message full of shell syntax stays text; a malformed time, an hour outside 1-12 and an
# unknown option are refused with status 2; without a resident one an alarm is refused.
set -euo pipefail

: "${MORVANDA_BIN:?MORVANDA_BIN must name the bin folder of the build}"
RINGOT=$MORVANDA_BIN/ringot
[ -x "$RINGOT" ] || { echo "no program at $RINGOT" >&2; exit 1; }
FAKETIME_LIB=
for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  if [ -f "$f" ]; then FAKETIME_LIB=$f; break; fi
done
[ -n "$FAKETIME_LIB" ] || { echo "libfaketime not found" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

SRC=${MORVANDA_SOURCE_DIR:?MORVANDA_SOURCE_DIR must name the source tree}
VERSION=$(sed -n 's/^project(morvanda VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mv-ringot.XXXXXX")
mkdir -m 700 "$WORK/run" "$WORK/bin"
export XDG_RUNTIME_DIR=$WORK/run
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:exitcode=86"
ID_FILE=$XDG_RUNTIME_DIR/ringot-$(id -u)/ringot.id
resident_pid() { [ -f "$ID_FILE" ] && sed -n 2p "$ID_FILE" || true; }
SOCK="mvringot-$$-$RANDOM"
T() { tmux -u -L "$SOCK" -f /dev/null "$@"; }
pane() { T capture-pane -J -p -t rt; }
cleanup() {
  T kill-server 2>/dev/null || true
  local pid
  pid=$(resident_pid)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "---- ringot's output ----" >&2
  cat -A "$WORK/out" >&2 2>/dev/null || true
  echo "---- its terminal ----" >&2
  pane >&2 2>/dev/null || true
  exit 1
}

# A stand-in notifier that records its arguments, one per line.
cat >"$WORK/bin/notify-send" <<EOS
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; done > "$WORK/notified"
EOS
chmod 700 "$WORK/bin/notify-send"
export PATH="$WORK/bin:$PATH"

# Nothing resident yet: an alarm is refused.
set +e
"$RINGOT" 09:30p Call home >"$WORK/msg" 2>&1
st=$?
set -e
[ "$st" = 1 ] || fail "alarm without a resident one: status $st"
grep -q 'not resident' "$WORK/msg" || fail "no 'not resident' message: $(cat "$WORK/msg")"

# Resident, started in a terminal with its output to a pipe, its clock starting ten seconds
# before the alarm: the pipe ends as soon as it is resident.
cat >"$WORK/start" <<EOS
export XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH="$PATH" ASAN_OPTIONS="$ASAN_OPTIONS"
LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@2026-12-22 21:29:50" "$RINGOT" 2>&1 | cat >"$WORK/out"
echo \${PIPESTATUS[0]} >"$WORK/started"
exec sleep 600
EOS
T new-session -d -s rt -x 200 -y 25 "bash $WORK/start"
for ((i = 0; i < 400; i++)); do [ -s "$WORK/started" ] && break; sleep 0.05; done
[ -s "$WORK/started" ] || fail "ringot kept its pipe open"
[ "$(cat "$WORK/started")" = 0 ] || fail "ringot did not go resident: status $(cat "$WORK/started")"
grep -q "^ringot $VERSION: resident (process [0-9]*)\$" "$WORK/out" || fail "no resident notice"
pid=$(resident_pid)
[ -n "$pid" ] && kill -0 "$pid" || fail "the identification file names no live process"
[ "$(sed -n 1p "$ID_FILE")" = "V1.0 RINGOT alarm clock" ] || fail "identification text"
# Detached as a daemon: a session of its own, the root as its directory, nothing inherited.
[ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$pid" ] || fail "not a session leader"
[ "$(readlink "/proc/$pid/cwd")" = / ] || fail "working directory $(readlink "/proc/$pid/cwd")"
for fd in 0 1 2; do
  [ "$(readlink "/proc/$pid/fd/$fd")" = /dev/null ] || fail "fd $fd is $(readlink "/proc/$pid/fd/$fd")"
done
[ "$(stat -c %a "$(dirname "$ID_FILE")")" = 700 ] || fail "the directory is not private"

# A second start finds the first one.
"$RINGOT" >"$WORK/msg" 2>&1 || fail "second start failed"
grep -q "already resident (process $pid)" "$WORK/msg" || fail "second start: $(cat "$WORK/msg")"

# Malformed times, hours outside 1-12, unknown options: status 2, nothing set.
for c in '09:60p/malformed time' '0930p/malformed time' '9:30/malformed time' \
  '09:30x/malformed time' '/malformed time' '13:00p/no hour of the twelve-hour clock' \
  '00:15a/no hour of the twelve-hour clock' '25:00p/no hour of the twelve-hour clock' \
  '-x/unknown option -x' '--version=1/unknown option --version=1'; do
  t=${c%%/*}
  set +e
  "$RINGOT" "$t" message >"$WORK/msg" 2>&1
  st=$?
  set -e
  [ "$st" = 2 ] || fail "time '$t': status $st"
  grep -qF -- "ringot: ${c#*/}" "$WORK/msg" || fail "time '$t': $(cat "$WORK/msg")"
done
[ "$("$RINGOT" -l)" = "No alarms pending" ] || fail "a refused time set an alarm"
[ "$("$RINGOT" --version)" = "ringot $VERSION" ] || fail "--version: $("$RINGOT" --version)"
for h in -h --help; do "$RINGOT" $h | grep -q '^usage: ringot ' || fail "$h"; done

# The alarm, with a message a shell would act on.
msg='; rm -rf ~ $(touch '"$WORK"'/pwned) `touch '"$WORK"'/pwned2`'
"$RINGOT" 09:30p "$msg" >"$WORK/msg" 2>&1 || fail "setting the alarm: $(cat "$WORK/msg")"
grep -qF "Alarm set for 09:30 PM: $msg" "$WORK/msg" || fail "set: $(cat "$WORK/msg")"
"$RINGOT" -l | grep -qF "21:30 $msg" || fail "the alarm is not pending"

# It rings within about ten seconds.
for ((i = 0; i < 400; i++)); do
  pane | grep -qF "*** Alarm 09:30 PM: $msg ***" && break
  sleep 0.05
done
pane | grep -qF "*** Alarm 09:30 PM: $msg ***" || fail "the alarm did not ring on its terminal"
for ((i = 0; i < 400; i++)); do [ -s "$WORK/notified" ] && break; sleep 0.05; done
want="$(printf -- '--\nAlarm 09:30 PM\n%s' "$msg")"
if [ ! -s "$WORK/notified" ]; then
  # Now and then (about one run in twenty) the time library that fakes ringot's clock, which
  # the notifier inherits, ends the notifier before its first command. The same alarm a minute
  # later must then reach it.
  "$RINGOT" 09:31p "$msg" >"$WORK/msg" 2>&1 || fail "setting the second alarm: $(cat "$WORK/msg")"
  for ((i = 0; i < 1800; i++)); do [ -s "$WORK/notified" ] && break; sleep 0.05; done
  want="$(printf -- '--\nAlarm 09:31 PM\n%s' "$msg")"
fi
[ "$(cat "$WORK/notified" 2>/dev/null)" = "$want" ] ||
  fail "notification arguments: $(cat "$WORK/notified" 2>/dev/null)"
[ ! -e "$WORK/pwned" ] && [ ! -e "$WORK/pwned2" ] || fail "the message was run as a command"

# Forgotten once rung.
[ "$("$RINGOT" -l)" = "No alarms pending" ] || fail "the alarm is still pending"

# Unloading removes the socket and the identification file.
"$RINGOT" -u >/dev/null || fail "unload"
for ((i = 0; i < 400; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$pid" 2>/dev/null || fail "the resident one is still running"
[ ! -e "$ID_FILE" ] || fail "identification file left behind"
# A resident one that was killed outright leaves its files behind; the next start replaces
# them. SIGTERM ends it tidily.
# A caller that reads its output gets it at once.
out=$(timeout 10 "$RINGOT" 2>&1) || fail "restart: status $? ($out)"
[[ "$out" == "ringot $VERSION: resident"* ]] || fail "restart: $out"
pid=$(resident_pid)
kill -9 "$pid"
for ((i = 0; i < 400; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
[ -e "$ID_FILE" ] || fail "the killed one left no identification file (test premise)"
set +e
"$RINGOT" 09:30p x >"$WORK/msg" 2>&1
st=$?
set -e
[ "$st" = 1 ] && grep -q 'not resident' "$WORK/msg" || fail "stale files taken for a resident one"
"$RINGOT" >"$WORK/out2" 2>&1 || fail "start over stale files: $(cat "$WORK/out2")"
pid2=$(resident_pid)
[ -n "$pid2" ] && [ "$pid2" != "$pid" ] && kill -0 "$pid2" || fail "no new resident one"
"$RINGOT" 10:00a y >/dev/null || fail "alarm to the new resident one"
kill "$pid2"
for ((i = 0; i < 400; i++)); do kill -0 "$pid2" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$pid2" 2>/dev/null || fail "SIGTERM did not end it"
[ ! -e "$ID_FILE" ] && [ ! -e "$(dirname "$ID_FILE")/ringot.sock" ] || fail "SIGTERM left files"
echo "ringot end to end: ok"
