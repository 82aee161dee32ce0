# Helpers of the calendar's end-to-end tests (sourced). Each test gets its own directory, its
# own tmux server on a private socket and removes both when it ends.
set -euo pipefail

: "${MORVANDA_BIN:?MORVANDA_BIN must name the bin folder of the build}"
MORVANDA=$MORVANDA_BIN/morvanda
[ -x "$MORVANDA" ] || { echo "no program at $MORVANDA" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
command -v faketime >/dev/null || { echo "faketime is not installed" >&2; exit 1; }

# The time library itself, so that the program keeps its process id and its exit status (the
# faketime wrapper forks and reports a signal as status 1).
FAKETIME_LIB=
for f in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  if [ -f "$f" ]; then FAKETIME_LIB=$f; break; fi
done
[ -n "$FAKETIME_LIB" ] || { echo "libfaketime not found" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/mv-e2e.XXXXXX")
SOCK="mvcal-$$-$RANDOM"
T() { tmux -u -L "$SOCK" -f /dev/null "$@"; }
cleanup() {
  T kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  T capture-pane -p -t cal >&2 2>/dev/null || true
  exit 1
}

# start_calendar [time]: the program in an 80x25 tmux window at that fake time, in $WORK
# (drive C mounted there too), the clock starting at that time and running. Its process id lands in $WORK/pid, its exit status in
# $WORK/status; the window stays after the end so that the terminal can be inspected.
# CAL_TERM, when set, is the terminal description the program is given; CAL_SHELL, when set,
# the user's shell ($SHELL); CAL_PATH, when set, its PATH; CAL_BEFORE, when set, a command run in
# the same terminal just before the program; the printer is the file $WORK/printer.out unless
# CAL_PRINTER names another MORVANDA_PRINTER value.
start_calendar() {
  local when=${1:-2020-08-30 09:05:07}
  cat >"$WORK/run" <<EOS
cd "$WORK"
export MORVANDA_DRIVE_C="$WORK" HOME="$WORK" LANG=C.UTF-8 LC_ALL=C.UTF-8
export MORVANDA_PRINTER="${CAL_PRINTER:-$WORK/printer.out}"
${CAL_TERM:+export TERM=$CAL_TERM}
${CAL_SHELL:+export SHELL=$CAL_SHELL}
${CAL_PATH:+export PATH=$CAL_PATH}
# A sanitized build runs with the time library preloaded in front of its runtime; a sanitizer
# report ends the program with status 86, which no test expects.
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0:exitcode=86"
export UBSAN_OPTIONS="\${UBSAN_OPTIONS:+\$UBSAN_OPTIONS:}exitcode=86"
${CAL_BEFORE:-}
sh -c 'echo \$\$ > "$WORK/pid"; exec env LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$when" "$MORVANDA"'
echo \$? > "$WORK/status"
exec sleep 600
EOS
  T new-session -d -s cal -x 80 -y 25 "bash $WORK/run"
  T set-option -t cal status off >/dev/null
}

screen_text() { T capture-pane -p -t cal; }

# wait_for pattern [seconds]: until the screen shows the extended regular expression.
wait_for() {
  local pat=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if screen_text | grep -Eq -- "$pat"; then return 0; fi
    sleep 0.05
  done
  fail "the screen never showed: $pat"
}

# wait_gone pattern [seconds]
wait_gone() {
  local pat=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if ! screen_text | grep -Eq -- "$pat"; then return 0; fi
    sleep 0.05
  done
  fail "the screen still shows: $pat"
}

# wait_status [seconds]: until the program ended; prints its exit status.
wait_status() {
  local secs=${1:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if [ -s "$WORK/status" ]; then
      [ "$(cat "$WORK/status")" != 86 ] || fail "the sanitizers reported a fault"
      cat "$WORK/status"
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not end"
}

# The terminal as the program left it: normal screen, no mouse reporting, cursor shown. The
# program's last output may still wait in the pane unread by tmux when its exit status is
# there, so the state is read until it matches or [seconds] pass.
check_terminal_restored() {
  local secs=${1:-5} f i
  for ((i = 0; i < secs * 20; i++)); do
    f=$(T display-message -p -t cal '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag} #{cursor_flag}')
    [ "$f" != "0 0 0 1" ] || return 0
    sleep 0.05
  done
  fail "terminal not restored (alternate mouse sgr cursor: $f)"
}

# Answers the first-run colour question with Enter (colour palette).
pass_colour_question() {
  wait_for 'Do you see YELLOW letters on a'
  T send-keys -t cal Enter
  wait_gone 'Do you see YELLOW'
}

# Sends a left click (press and release, SGR report) at screen row, column (0-based).
click() {
  local row=$1 col=$2
  T send-keys -t cal -l $'\e'"[<0;$((col + 1));$((row + 1))M"
  T send-keys -t cal -l $'\e'"[<0;$((col + 1));$((row + 1))m"
}

# The third line of the highlighted cell (the only cells drawn on a light grey background),
# blanks squeezed: "30", or "31 | 24" for a shared cell.
highlighted_day() {
  T capture-pane -e -p -t cal | grep -o $'47m[^\e]*' | sed -n 3p | sed 's/^47m//; s/  */ /g; s/^ //; s/ $//'
}

# wait_highlight text [seconds]
wait_highlight() {
  local want=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if [ "$(highlighted_day)" = "$want" ]; then return 0; fi
    sleep 0.05
  done
  fail "highlighted day is '$(highlighted_day)', not '$want'"
}

# save_note title text: Enter on the highlighted day until its editor shows "Notes for title"
# ("December 22, 2026"), the text typed on the first line until the editor shows it there (text
# is read as an extended regular expression), then Esc until the editor has gone.
save_note() {
  T send-keys -t cal Enter
  wait_for "Notes for $1"
  T send-keys -t cal -l "$2"
  wait_for "║$2"
  T send-keys -t cal Escape
  wait_gone "Notes for ${1%% *}"
}

# wait_file path [seconds]: until the file is there and not empty, or the time has passed (what
# the file holds is for the caller to check).
wait_file() {
  local f=$1 secs=${2:-5} i
  for ((i = 0; i < secs * 20; i++)); do
    if [ -s "$f" ]; then return 0; fi
    sleep 0.05
  done
}

# The database tool of the build, run in the test's directory.
MVDB=$MORVANDA_BIN/mvdb
# The dump line of the record with Date $1, or nothing.
note_of() { (cd "$WORK" && "$MVDB" dump MORVANDA) | grep "^record \"$1\"" || true; }
# $1 padded to one whole note line of 74 characters.
line() { printf '%-74s' "$1"; }

# Leaves the calendar with Alt+X and Enter, expects status 0, and clears the way for the next
# start_calendar.
end_calendar() {
  T send-keys -t cal M-x
  wait_for 'Exit to DOS\? \(Y or N\) Y'
  T send-keys -t cal Enter
  local st
  st=$(wait_status)
  [ "$st" = 0 ] || fail "exit status $st"
  T kill-server 2>/dev/null || true
  rm -f "$WORK/status" "$WORK/pid"
}

# use_ringot: the build's alarm program as $RINGOT, meeting its callers in a private runtime
# directory of the test's own (exported, so that the calendar finds it there); a resident one
# left running is ended with the test.
use_ringot() {
  RINGOT=$MORVANDA_BIN/ringot
  [ -x "$RINGOT" ] || { echo "no program at $RINGOT" >&2; exit 1; }
  mkdir -m 700 "$WORK/xdg"
  export XDG_RUNTIME_DIR=$WORK/xdg
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:exitcode=86"
  trap 'stop_resident; cleanup' EXIT
}
stop_resident() {
  local id=$XDG_RUNTIME_DIR/ringot-$(id -u)/ringot.id pid
  pid=$([ -f "$id" ] && sed -n 2p "$id" || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
}
