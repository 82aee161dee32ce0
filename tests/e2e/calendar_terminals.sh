#!/usr/bin/env bash
# The calendar on terminals of different kinds: 8 colours (screen, xterm), 256 colours
# (tmux-256color, xterm-256color) and none (vt100, shown as a monochrome adapter). Each one
# shows the month with its highlight, takes keys in its own forms and is left as it was found.
# A terminal the calendar cannot use, unknown or without cursor addressing (dumb), is refused
# with a message and status 1, the terminal left as it was.
source "$(dirname "$0")/calendar_common.bash"

for term in no-such-terminal dumb; do
  rm -f "$WORK/status"
  T kill-session -t cal 2>/dev/null || true
  # The terminal library keeps what it set up for an unknown terminal until the end; a
  # sanitized build's leak check would count it.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" CAL_TERM=$term \
    start_calendar '2024-02-29 23:59:50'
  st=$(wait_status)
  [ "$st" = 1 ] || fail "$term: exit status $st"
  wait_for '^morvanda: cannot use this terminal'
  if [ "$term" = dumb ]; then wait_for 'it cannot place the cursor'; fi
  screen_text | grep -q 'February 2024\|Do you see' && fail "$term: the calendar was drawn"
  [ ! -e "$WORK/MORVANDA.DB" ] || fail "$term: a database was made"
  check_terminal_restored
  echo "$term refused"
done

for term in screen xterm tmux-256color xterm-256color vt100; do
  infocmp "$term" >/dev/null 2>&1 || { echo "skip $term (no description)"; continue; }
  rm -f "$WORK/status" "$WORK/MORVANDA.DB" "$WORK/MORVANDA.IDX"
  T kill-session -t cal 2>/dev/null || true
  CAL_TERM=$term start_calendar '2024-02-29 23:59:50'
  pass_colour_question
  wait_for 'February 2024'
  wait_for '11:59:5[0-9] PM|12:00:0[0-9] AM'
  if [ "$term" = vt100 ]; then
    # Without colours the highlight is reversed video.
    T capture-pane -e -p -t cal | sed -n 24p | grep -q $'\e\\[7m *29 ' || fail "$term: no reversed highlight"
  else
    wait_highlight 29
  fi
  T send-keys -t cal Tab
  wait_for 'February 2025'
  T send-keys -t cal End Home
  wait_for 'February 2024'
  T send-keys -t cal M-x
  wait_for 'Exit to DOS'
  T send-keys -t cal Enter
  st=$(wait_status)
  [ "$st" = 0 ] || fail "$term: exit status $st"
  check_terminal_restored
  echo "$term ok"
done
echo "ok"
