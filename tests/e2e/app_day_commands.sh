#!/usr/bin/env bash
# Delete and Go to date end to end: the D key asks and N keeps the note, Enter on the offered
# Y deletes it; Go to date goes to 07/04/0092 as July 1992 and asks again for 02/29/2023.
source "$(dirname "$0")/calendar_common.bash"

[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

start_calendar '2020-08-30 09:05:07'
pass_colour_question
wait_for 'August 2020'
save_note 'August 30, 2020' 'Keep or delete'
wait_for '♪'
T send-keys -t cal d
wait_for "Delete highlighted day's notes\? \(Y or N\) Y"
T send-keys -t cal n Enter
wait_gone 'Delete highlighted'
wait_for '♪'
T send-keys -t cal d
wait_for "Delete highlighted day's notes"
T send-keys -t cal Enter
wait_gone 'Delete highlighted'
wait_gone '♪'

T send-keys -t cal g
wait_for 'Format is mm/dd/yyyy'
T send-keys -t cal -l '02292023'
T send-keys -t cal Enter
sleep 0.3
screen_text | grep -Eq 'Enter New Date: +02/29/2023' || fail "an impossible date was taken"
T send-keys -t cal Home
T send-keys -t cal -l '07040092'
T send-keys -t cal Enter
wait_for 'July 1992'
wait_gone 'Format is'
end_calendar
[ -z "$(note_of 20200830)" ] || fail "the note was not deleted: $(note_of 20200830)"
echo "ok"
