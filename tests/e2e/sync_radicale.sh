#!/usr/bin/env bash
# morvanda sync end to end with real peers: a Radicale server on 127.0.0.1 at a free port
# (htpasswd authentication with a bcrypt hash, storage in the test's directory) and vdirsyncer
# keeping two vdirs in step with it, the password handed over by a command from the test's
# environment and never written in a file. A note saved in the calendar reaches the server;
# an event put there by a client reaches the day's note; a change on both sides keeps both; a
# deletion on the server deletes an unchanged note; a wrong password is refused and changes
# nothing; the phone list goes there and back with --contacts; a pass stopped by SIGTERM at
# random moments leaves a database that checks clean and the next pass finishes the work
# (MORVANDA_DEEP=1 stops it more often). The server is stopped by its process id.
source "$(dirname "$0")/calendar_common.bash"

for tool in radicale vdirsyncer htpasswd curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps)" >&2; exit 1; }
done
[ -x "$MVDB" ] || { echo "no database tool at $MVDB" >&2; exit 1; }

RAD_PID=
stop_server() {
  if [ -n "$RAD_PID" ]; then
    kill "$RAD_PID" 2>/dev/null || true
    wait "$RAD_PID" 2>/dev/null || true
    RAD_PID=
  fi
}
trap 'stop_server; cleanup' EXIT

export HOME=$WORK LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
USER_NAME=alice
# The password lives in this process's environment alone: htpasswd reads it on its input,
# vdirsyncer runs printenv for it, curl reads it from a pipe.
MV_SYNC_PASSWORD="pw-$RANDOM-$RANDOM"
export MV_SYNC_PASSWORD
printf '%s\n' "$MV_SYNC_PASSWORD" | htpasswd -B -i -c "$WORK/users" "$USER_NAME" 2>/dev/null
grep -qF "$USER_NAME:\$2y\$" "$WORK/users" || fail "htpasswd wrote no bcrypt hash"
! grep -q "$MV_SYNC_PASSWORD" "$WORK/users" || fail "the password stands in the users file"

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
BASE=http://127.0.0.1:$PORT
cat >"$WORK/radicale.conf" <<EOF
[server]
hosts = 127.0.0.1:$PORT
[auth]
type = htpasswd
htpasswd_filename = $WORK/users
htpasswd_encryption = bcrypt
[rights]
type = owner_only
[storage]
filesystem_folder = $WORK/storage
[logging]
level = warning
EOF
radicale --config "$WORK/radicale.conf" >"$WORK/radicale.log" 2>&1 &
RAD_PID=$!
for ((i = 0; i < 200; i++)); do
  curl -s -o /dev/null "$BASE/" && break
  kill -0 "$RAD_PID" 2>/dev/null || { cat "$WORK/radicale.log" >&2; fail "radicale did not start"; }
  sleep 0.05
done

# dav METHOD PATH [curl args...]: a request as the user, the password handed to curl through a
# pipe (its config read from /dev/fd), the body on its standard input where one is sent.
dav() {
  local method=$1 path=$2
  shift 2
  curl -s -K <(printf 'user = "%s:%s"\n' "$USER_NAME" "$MV_SYNC_PASSWORD") -X "$method" "$@" \
    "$BASE/$USER_NAME/$path"
}
[ "$(dav MKCALENDAR cal/ -o /dev/null -w '%{http_code}')" = 201 ] || fail "no calendar made"
[ "$(dav MKCOL cards/ -o /dev/null -w '%{http_code}' -H 'Content-Type: application/xml' \
  --data '<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>')" = 201 ] \
  || fail "no address book made"

mkdir -p "$WORK/vdir/cal" "$WORK/vdir/cards"
cat >"$WORK/vdirsyncer.conf" <<EOF
[general]
status_path = "$WORK/vstatus/"

[pair cal]
a = "cal_local"
b = "cal_remote"
collections = null

[storage cal_local]
type = "filesystem"
path = "$WORK/vdir/cal/"
fileext = ".ics"

[storage cal_remote]
type = "caldav"
url = "$BASE/$USER_NAME/cal/"
username = "$USER_NAME"
password.fetch = ["command", "printenv", "MV_SYNC_PASSWORD"]

[pair cards]
a = "cards_local"
b = "cards_remote"
collections = null

[storage cards_local]
type = "filesystem"
path = "$WORK/vdir/cards/"
fileext = ".vcf"

[storage cards_remote]
type = "carddav"
url = "$BASE/$USER_NAME/cards/"
username = "$USER_NAME"
password.fetch = ["command", "printenv", "MV_SYNC_PASSWORD"]
EOF
! grep -q "$MV_SYNC_PASSWORD" "$WORK/vdirsyncer.conf" || fail "the password stands in the config"
vds() { vdirsyncer -c "$WORK/vdirsyncer.conf" "$@" >>"$WORK/vdirsyncer.log" 2>&1; }
vds discover || fail "vdirsyncer discover: $(tail -3 "$WORK/vdirsyncer.log")"
vsync() { vds sync || fail "vdirsyncer sync: $(tail -3 "$WORK/vdirsyncer.log")"; }
msync() {
  "$MORVANDA" --dir "$WORK" sync "$WORK/vdir/cal" --contacts "$WORK/vdir/cards" >>"$WORK/sync.log" 2>&1 \
    || fail "morvanda sync: status $? $(tail -3 "$WORK/sync.log")"
}
show() { "$MORVANDA" --dir "$WORK" show "$1" 2>&1 || true; }

# ---- A note saved in the calendar reaches the server. --------------------------------------
start_calendar '2026-12-22 10:00:00'
pass_colour_question
wait_for 'December 2026'
save_note 'December 22, 2026' 'Dentist at 9:30'
# Beside the open calendar the pass is refused (status 3) and writes nothing.
st=0
"$MORVANDA" --dir "$WORK" sync "$WORK/vdir/cal" >"$WORK/out" 2>&1 || st=$?
[ "$st" = 3 ] || fail "sync beside the calendar: status $st $(cat "$WORK/out")"
[ -z "$(ls -A "$WORK/vdir/cal")" ] || fail "sync beside the calendar wrote files"
end_calendar
msync
vsync
dav GET cal/morvanda-note-20261222.ics | grep -q 'SUMMARY:Dentist at 9:30' \
  || fail "the note is not on the server: $(dav GET cal/morvanda-note-20261222.ics)"
dav GET cal/morvanda-holiday-1225.ics | grep -q 'SUMMARY:Christmas' || fail "no holiday on the server"

# ---- An event put on the server reaches the day's note. ------------------------------------
event() {  # uid date summary description
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//curl//EN\r\nBEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20261201T000000Z\r\nDTSTART:%sT140000Z\r\nDTEND:%sT150000Z\r\nSUMMARY:%s\r\nDESCRIPTION:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' "$@"
}
[ "$(event phone-1 20261223 20261223 'Team call' 'about the plan' |
  dav PUT cal/phone-1.ics -o /dev/null -w '%{http_code}' -H 'Content-Type: text/calendar' --data-binary @-)" = 201 ] \
  || fail "PUT of an event refused"
vsync
msync
show 2026-12-23 | grep -q '14:00-15:00 Team call' || fail "the event is not in the note: $(show 2026-12-23)"
show 2026-12-23 | grep -q 'about the plan' || fail "the description is not in the note"
# The event's own file on the server is the client's: Morvanda never rewrote it.
dav GET cal/phone-1.ics | grep -q 'PRODID:-//curl//EN' || fail "the client's event was rewritten"

# ---- A change on both sides keeps both. ------------------------------------------------------
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:local-1\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261222\r\nSUMMARY:Bring the x-rays\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$WORK/add.ics"
"$MORVANDA" --dir "$WORK" import-ics "$WORK/add.ics" >/dev/null || fail "import-ics"
dav GET cal/morvanda-note-20261222.ics | sed 's/SUMMARY:Dentist at 9:30/SUMMARY:Dentist at 10:00/; s/DESCRIPTION:Dentist at 9:30/DESCRIPTION:Dentist at 10:00/' |
  dav PUT cal/morvanda-note-20261222.ics -o /dev/null -H 'Content-Type: text/calendar' --data-binary @-
vsync
msync
vsync
note=$(show 2026-12-22)
for want in 'Dentist at 9:30' 'Bring the x-rays' '-- changed elsewhere --' 'Dentist at 10:00'; do
  grep -qF -- "$want" <<<"$note" || fail "the merged note lacks '$want': $note"
done
# Unfolded, the server's copy holds both too.
server=$(dav GET cal/morvanda-note-20261222.ics | tr -d '\r' | sed -z 's/\n //g')
for want in 'Dentist at 9:30' 'changed elsewhere' 'Dentist at 10:00'; do
  grep -qF -- "$want" <<<"$server" || fail "the server's note lacks '$want': $server"
done

# ---- A deletion on the server deletes an unchanged note. ------------------------------------
dav DELETE cal/morvanda-note-20261222.ics -o /dev/null
vsync
msync
show 2026-12-22 | grep -q 'Dentist' && fail "the note deleted on the server is still here: $(show 2026-12-22)"
[ ! -e "$WORK/vdir/cal/morvanda-note-20261222.ics" ] || fail "the own file came back"

# ---- A wrong password is refused and changes nothing. ---------------------------------------
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:local-2\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:20261224\r\nSUMMARY:Bake\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$WORK/add2.ics"
"$MORVANDA" --dir "$WORK" import-ics "$WORK/add2.ics" >/dev/null || fail "import-ics"
msync
storage_sum() { find "$WORK/storage/collection-root" -path '*/.Radicale.cache' -prune -o -type f -name '*.ics' -print0 | sort -z | xargs -0 cat | md5sum; }
before=$(storage_sum)
[ "$(printf 'user = "%s:wrong"\n' "$USER_NAME" | curl -s -K - -o /dev/null -w '%{http_code}' "$BASE/$USER_NAME/cal/")" = 401 ] \
  || fail "the server took a wrong password"
real=$MV_SYNC_PASSWORD
MV_SYNC_PASSWORD=wrong vdirsyncer -c "$WORK/vdirsyncer.conf" sync >"$WORK/wrong.log" 2>&1 && fail "vdirsyncer synced with a wrong password"
MV_SYNC_PASSWORD=wrong vdirsyncer -c "$WORK/vdirsyncer.conf" discover >>"$WORK/wrong.log" 2>&1 || true
MV_SYNC_PASSWORD=wrong vdirsyncer -c "$WORK/vdirsyncer.conf" sync >>"$WORK/wrong.log" 2>&1 && fail "vdirsyncer synced with a wrong password"
grep -q '401' "$WORK/wrong.log" || fail "no refusal from the server: $(tail -3 "$WORK/wrong.log")"
[ "$(storage_sum)" = "$before" ] || fail "the server changed with a wrong password"
! grep -q "$real" "$WORK/wrong.log" "$WORK/vdirsyncer.log" "$WORK/sync.log" "$WORK/radicale.log" \
  || fail "the password stands in a log"
MV_SYNC_PASSWORD=$real
vds discover || fail "discover with the right password"
vsync
dav GET cal/morvanda-note-20261224.ics | grep -q 'SUMMARY:Bake' || fail "the note did not follow with the right password"

# ---- The phone list there and back with --contacts. -----------------------------------------
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Smith, John\r\nTEL:555-1234\r\nEND:VCARD\r\n' >"$WORK/john.vcf"
"$MORVANDA" --dir "$WORK" import-vcf "$WORK/john.vcf" >/dev/null || fail "import-vcf"
msync
vsync
dav PROPFIND cards/ -H 'Depth: 1' | grep -o 'morvanda-phone-[0-9a-f]*\.vcf' | head -1 >"$WORK/card"
[ -s "$WORK/card" ] || fail "the entry's card is not on the server"
dav GET "cards/$(cat "$WORK/card")" | grep -q 'TEL.*555-1234' || fail "the card lacks the number"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-card-1\r\nFN:Berg, Bo\r\nTEL;TYPE=CELL:555-7777\r\nEND:VCARD\r\n' |
  dav PUT cards/phone-card-1.vcf -o /dev/null -H 'Content-Type: text/vcard' --data-binary @-
vsync
msync
"$MORVANDA" --dir "$WORK" phone Berg | grep -q '555-7777' || fail "the card is not in the phone list"
# Changed on the server, the entry follows; deleted there, it goes.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-card-1\r\nFN:Berg, Bo\r\nTEL;TYPE=CELL:555-8888\r\nEND:VCARD\r\n' |
  dav PUT cards/phone-card-1.vcf -o /dev/null -H 'Content-Type: text/vcard' --data-binary @-
vsync
msync
"$MORVANDA" --dir "$WORK" phone Berg | grep -q '555-8888' || fail "the changed card did not follow"
dav DELETE cards/phone-card-1.vcf -o /dev/null
vsync
msync
"$MORVANDA" --dir "$WORK" phone Berg | grep -q 'Berg' && fail "the deleted card's entry stayed"
"$MORVANDA" --dir "$WORK" phone Smith | grep -q '555-1234' || fail "the own entry went"

# ---- Stopped at random moments, a pass loses nothing. ---------------------------------------
# 300 events in the vdir, 300 notes of the calendar not yet synced: the pass writes 300 notes
# and 300 files; SIGTERM (what kill sends) stops it somewhere each run.
stop_server
python3 - "$WORK" <<'EOF'
import os, sys
w = sys.argv[1]
os.makedirs(w + "/k/vdir")
with open(w + "/k/notes.ics", "w") as f:
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n")
    for i in range(300):
        f.write("BEGIN:VEVENT\r\nUID:n%d\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:2025%02d%02d\r\nSUMMARY:note %d\r\nEND:VEVENT\r\n" % (i, i // 28 + 1, i % 28 + 1, i))
    f.write("END:VCALENDAR\r\n")
for i in range(300):
    with open(w + "/k/vdir/f%d.ics" % i, "w") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:f%d\r\nDTSTAMP:20261201T000000Z\r\nDTSTART;VALUE=DATE:2024%02d%02d\r\nSUMMARY:event %d\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (i, i // 28 + 1, i % 28 + 1, i))
EOF
mkdir "$WORK/k/db"
cp "$WORK/MORVANDA.DB" "$WORK/MORVANDA.IDX" "$WORK/k/db/"
"$MORVANDA" --dir "$WORK/k/db" import-ics "$WORK/k/notes.ics" >/dev/null || fail "import of the kill fixture"
cp -r "$WORK/k/db" "$WORK/k/db0"
cp -r "$WORK/k/vdir" "$WORK/k/vdir0"
# The outcome of a pass never stopped.
"$MORVANDA" --dir "$WORK/k/db" sync "$WORK/k/vdir" >/dev/null || fail "the kill fixture's pass"
# What the calendar and the vdir hold, file times and stamps aside.
outcome() {
  "$MORVANDA" --dir "$WORK/k/db" export-ics - --no-holidays 2>/dev/null | tr -d '\r' | grep -v '^DTSTAMP' | md5sum
  (cd "$WORK/k/vdir" && ls | sort && cat f*.ics) | md5sum
}
want=$(outcome)
runs=6
[ "${MORVANDA_DEEP:-0}" = 1 ] && runs=100
killed=0
for ((run = 0; run < runs; run++)); do
  rm -rf "$WORK/k/db" "$WORK/k/vdir"
  cp -r "$WORK/k/db0" "$WORK/k/db"
  cp -r "$WORK/k/vdir0" "$WORK/k/vdir"
  "$MORVANDA" --dir "$WORK/k/db" sync "$WORK/k/vdir" >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  kill -TERM "$pid" 2>/dev/null || true
  st=0
  wait "$pid" || st=$?
  [ "$st" = 143 ] && killed=$((killed + 1))
  (cd "$WORK/k/db" && "$MVDB" check MORVANDA >"$WORK/check.out") || fail "run $run: the database does not check clean: $(cat "$WORK/check.out")"
  "$MORVANDA" --dir "$WORK/k/db" sync "$WORK/k/vdir" >"$WORK/out" 2>&1 || fail "run $run: the next pass failed: $(cat "$WORK/out")"
  [ "$(outcome)" = "$want" ] || fail "run $run (status $st): the outcome differs from a pass never stopped"
  [ -z "$(ls -A "$WORK/k/vdir" | grep '^\.morvanda-' || true)" ] || fail "run $run: a temporary stayed"
done
[ "$killed" -gt 0 ] || fail "no run was stopped in the middle"
echo "sync end to end: ok ($killed of $runs passes stopped by SIGTERM)"
