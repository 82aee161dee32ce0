#!/usr/bin/env bash
# The installer's endings on a real terminal: a script error is printed on the plain terminal
# after the installer's screen is gone; Esc at a hello ends the installation; both with status
# 0 and the terminal as it was found. The builder runs INSTALL.SCR, with the argument T and
# without an argument.
source "$(dirname "$0")/calendar_common.bash"

# run_script text [argument]: INSTALL.SCR with that text, run by KITWEAVE.EXE in a tmux window.
run_script() {
  T kill-server 2>/dev/null || true
  rm -f "$WORK/status"
  printf '%s' "$1" >"$WORK/INSTALL.SCR"
  cp "$MORVANDA_BIN/KITWEAVE.EXE" "$WORK/KITWEAVE.EXE"
  cat >"$WORK/run-install" <<EOS
cd "$WORK"
export MORVANDA_DRIVE_C="$WORK" HOME="$WORK" LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="\${UBSAN_OPTIONS:+\$UBSAN_OPTIONS:}exitcode=86"
./KITWEAVE.EXE ${2:-}
echo \$? > "$WORK/status"
exec sleep 600
EOS
  T new-session -d -s cal -x 80 -y 25 "bash $WORK/run-install"
  T set-option -t cal status off >/dev/null
}

run_script $'banner " Trying "\nhello "Press ENTER"\nfrobnicate now\nend\n' T
wait_for 'Press ENTER to continue the installation or ESC to abort the installation'
wait_for 'Press ENTER'
T send-keys -t cal Enter
st=$(wait_status)
[ "$st" = 0 ] || fail "status $st after a script error"
wait_for '^Undefined command:$'
wait_for '^     frobnicate now$'
wait_gone 'Press ENTER to continue the installation'
check_terminal_restored

run_script $'hello "Press ENTER"\n%outdir = "C:\\X"\ncopy A.TXT\n'
wait_for 'Press ENTER'
T send-keys -t cal Escape
st=$(wait_status)
[ "$st" = 0 ] || fail "status $st after Esc"
wait_gone 'Press ENTER'
check_terminal_restored
[ ! -e "$WORK/X" ] || fail "the installation went on after Esc"
echo ok
