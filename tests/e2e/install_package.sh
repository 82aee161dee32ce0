#!/usr/bin/env bash
# The package installed end to end: the distribution laid out as the dist target does (the
# builder making INSTALL.EXE from INSTALL.SCR), drives A:, C: and D: mounted on temporary
# directories, INSTALL.EXE started from A: with the argument B (a built installer runs its
# script). Menu choices 1 (directory D:\CAL), 2 (source A:\) and 3 (path and alarm: Y, Y),
# then 4: the five files are copied with their times, C:\AUTOEXEC.BAT gets the path and the
# alarm line and its backup, and the installed calendar starts and shows its help. With the
# installed RINGOT.COM resident, the calendar's Alarm command (A) hands it an alarm, which the
# resident program then lists: the calendar finds the alarm program beside itself under the
# package's name, with no ringot on its PATH.
source "$(dirname "$0")/calendar_common.bash"

SRC=${MORVANDA_SOURCE_DIR:?}
mkdir -p "$WORK/C" "$WORK/D"
help=()
[ -f "$MORVANDA_BIN/MORVANDA.HLP" ] && help=(-DHELP="$MORVANDA_BIN/MORVANDA.HLP")
cmake -DKITWEAVE="$MORVANDA_BIN/KITWEAVE.EXE" -DSCRIPT="$SRC/install/package/INSTALL.SCR" \
  -DRINGOT="$MORVANDA_BIN/ringot" -DMORVANDA="$MORVANDA" -DDOC="$SRC/install/package/MORVANDA.DOC" \
  "${help[@]}" -DOUT="$WORK/A" -P "$SRC/install/make_dist.cmake" >/dev/null 2>&1 ||
  fail "the distribution could not be laid out"
for f in INSTALL.EXE RINGOT.COM MORVANDA.EXE MORVANDA.HLP MORVANDA.DOC; do
  [ -f "$WORK/A/$f" ] || fail "no $f in the distribution"
done
touch -d '2001-02-03 04:05:06' "$WORK"/A/*
printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' >"$WORK/C/AUTOEXEC.BAT"

cat >"$WORK/run-install" <<EOS
cd "$WORK/A"
export MORVANDA_DRIVE_A="$WORK/A" MORVANDA_DRIVE_C="$WORK/C" MORVANDA_DRIVE_D="$WORK/D"
export HOME="$WORK" LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}exitcode=86"
export UBSAN_OPTIONS="\${UBSAN_OPTIONS:+\$UBSAN_OPTIONS:}exitcode=86"
./INSTALL.EXE B
echo \$? > "$WORK/status"
exec sleep 600
EOS
T new-session -d -s cal -x 80 -y 25 "bash $WORK/run-install"
T set-option -t cal status off >/dev/null
keys() { T send-keys -t cal "$@"; }

wait_for 'proceed\.  Press the ENTER key\.\.\.'
wait_for 'Press ENTER to continue the installation or ESC to abort the installation'
keys Enter
wait_for 'Press ENTER to continue or ESC to abort\.\.\.'
keys Enter
wait_for 'Directory to receive the calendar - C:\\MORVANDA '

# 1: the directory that receives the calendar: what is typed replaces the default.
keys Home Enter
wait_for 'Enter the new output directory and press ENTER'
wait_for 'edits it instead\.  Ctrl-Y clears the field\.'
keys -l 'd:\cal'
keys Enter
wait_for 'Directory to receive the calendar - D:\\CAL '
# 2: the location of the distribution files.
keys Home Down Enter
wait_for 'Enter the new source directory and press ENTER'
keys C-y
keys -l 'a:\'
keys Enter
wait_for 'Location of distribution files    - A:\\ '
# 3: the DOS path and the alarm program at boot; a wrong answer is asked again.
keys S
wait_for 'Do you want to add D:\\CAL to the DOS path in'
wait_for 'Type Y or N and press ENTER'
keys x Enter
wait_for 'Do you want to add D:\\CAL to the DOS path in'
keys y Enter
wait_for 'Do you want RINGOT\.COM to start automatically when the'
keys y Enter
wait_for 'Add D:\\CAL to AUTOEXEC\.BAT   - Y'
wait_for 'Start RINGOT\.COM at system boot   - Y'
# 4: proceed; boot disk C (offered).
keys End Enter
wait_for 'What disk do you boot from\? \(A or C\)'
keys Enter
wait_for 'The installation is complete\.'
keys Enter
st=$(wait_status)
[ "$st" = 0 ] || fail "the installer ended with status $st"

for f in INSTALL.EXE RINGOT.COM MORVANDA.EXE MORVANDA.HLP MORVANDA.DOC; do
  [ -f "$WORK/D/CAL/$f" ] || fail "$f was not installed"
  cmp -s "$WORK/A/$f" "$WORK/D/CAL/$f" || fail "$f differs from its source"
  [ "$(stat -c %Y "$WORK/D/CAL/$f")" = "$(stat -c %Y "$WORK/A/$f")" ] || fail "$f lost its time"
done
[ "$(cat "$WORK/C/AUTOEXEC.BAT")" = "$(printf '@ECHO OFF\r\nPATH C:\\DOS;D:\\CAL;\r\nD:\\CAL\\RINGOT\r')" ] ||
  fail "AUTOEXEC.BAT: $(cat -A "$WORK/C/AUTOEXEC.BAT")"
[ "$(cat "$WORK/C/autoexec.bak")" = "$(printf '@ECHO OFF\r\nPATH C:\\DOS\r')" ] || fail "no backup"
[ ! -e "$WORK/C/autoexec.T\$P" ] || fail "the temporary file stayed"

# The installed alarm program, resident in a terminal of its own.
T kill-server 2>/dev/null || true
rm -f "$WORK/status" "$WORK/pid"
mkdir -m 700 "$WORK/xdg"
export XDG_RUNTIME_DIR=$WORK/xdg
RINGOT_COM=$WORK/D/CAL/RINGOT.COM
stop_resident() { "$RINGOT_COM" -u >/dev/null 2>&1 || true; }
trap 'stop_resident; cleanup' EXIT
T new-session -d -s rt -x 80 -y 25 "'$RINGOT_COM' >'$WORK/rt.out' 2>&1; exec sleep 600"
for ((i = 0; i < 100; i++)); do "$RINGOT_COM" -l >/dev/null 2>&1 && break; sleep 0.05; done
[ "$("$RINGOT_COM" -l 2>&1)" = "No alarms pending" ] || fail "RINGOT.COM is not resident: $(cat "$WORK/rt.out")"

# The installed calendar starts, finds its help file beside it, hands an alarm to the
# installed alarm program, and ends.
MORVANDA=$WORK/D/CAL/MORVANDA.EXE
CAL_PATH=/usr/bin:/bin start_calendar '2026-12-22 10:00:00'
pass_colour_question
T send-keys -t cal F1
wait_for 'MORVANDA shows one month at a time'
T send-keys -t cal Escape
wait_gone 'MORVANDA shows one month at a time'
T send-keys -t cal A
wait_for 'Enter time, AM or PM, message'
T send-keys -t cal 0930p Enter Tea Enter
wait_gone 'Enter time, AM or PM'
! screen_text | grep -q 'Sorry' || fail "the alarm was not set"
"$RINGOT_COM" -l | grep -qx '21:30 Tea' || fail "the alarm is not listed: $("$RINGOT_COM" -l 2>&1)"
end_calendar
echo "ok"
