#!/usr/bin/env bash
# Frames and answers of the built dialogs as a user sees them: the colour question and the
# Exit question in double lines (border type 1) with the cursor shown on the answer, the
# colour question's answer echoed as a word, and the variable holiday dialog's menus in single
# lines (border type 0) around their items.
source "$(dirname "$0")/calendar_common.bash"
export LC_ALL=C.UTF-8

# The character at screen row, column (0-based) of the captured screen.
char_at() {
  local line
  line=$(screen_text | sed -n "$(($1 + 1))p")
  printf '%s' "${line:$2:1}"
}
expect_char() {
  local got
  got=$(char_at "$1" "$2")
  [ "$got" = "$3" ] || fail "row $1 column $2 shows '$got', not '$3' ($4)"
}
# The cursor as "shown column row"; expect_cursor takes a glob pattern of it.
cursor() { T display-message -p -t cal '#{cursor_flag} #{cursor_x} #{cursor_y}'; }
expect_cursor() {
  local i
  for ((i = 0; i < 100; i++)); do [[ "$(cursor)" == $1 ]] && return 0; sleep 0.05; done
  fail "cursor is '$(cursor)', not '$1' ($2)"
}

start_calendar '2024-05-06 10:00:00'
wait_for 'BLUE background\? \(Y or N\) Y'
expect_char 10 24 '╔' "colour question"
expect_char 15 57 '╝' "colour question"
expect_char 12 24 '║' "colour question"
expect_cursor "1 52 13" "on the offered Y of the colour question"
T send-keys -t cal Enter
# The answer stays on the screen a moment before the window closes.
for ((i = 0; i < 200; i++)); do
  screen_text | grep -q 'BLUE background? (Y or N) Yes' && break
  sleep 0.01
done
[ "$i" -lt 200 ] || fail "Enter was not echoed as Yes"
wait_gone 'Do you see YELLOW'
wait_for 'May 2024'
expect_cursor "0 *" "hidden in the calendar"

# Exit: double frame, the cursor on the Y; N stays.
T send-keys -t cal M-x
wait_for 'Exit to DOS\? \(Y or N\) Y'
expect_char 11 27 '╔' "Exit question"
expect_char 13 53 '╝' "Exit question"
expect_cursor "1 51 12" "on the Y of the Exit question"
T send-keys -t cal n Enter
wait_gone 'Exit to DOS'
expect_cursor "0 *" "hidden again after the Exit question"

# The variable holiday dialog: its menu in a single frame, the phrase window in a double one;
# the weekday menu single-framed with its items inside.
T send-keys -t cal v
wait_for ' Day of week'
expect_char 10 32 '┌' "holiday menu"
expect_char 16 47 '┘' "holiday menu"
expect_char 11 32 '│' "holiday menu"
expect_char 18 22 '╔' "phrase window"
T send-keys -t cal Enter
wait_for 'Sun  Mon  Tue  Wed  tHu  Fri  sAt'
expect_char 6 23 '┌' "weekday menu"
expect_char 8 57 '┘' "weekday menu"
line=$(screen_text | sed -n 8p)
[ "${line:24:3}" = "Sun" ] || fail "Sun is not one column inside the frame: '${line:20:10}'"
T send-keys -t cal Escape
wait_gone ' Day of week'

end_calendar
echo "frames and answers: ok"
