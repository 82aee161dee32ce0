#!/usr/bin/env bash
# The include check itself: it passes a tree whose includes go downwards and fails, naming the
# line, a tree with an include upwards, between two programs, or from an unknown folder.
set -euo pipefail
check=$(dirname "$0")/include_layers.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-inc.XXXXXX")
trap 'rm -rf "$work"' EXIT

# tree name file:include... : a fresh tree where each file includes the given header.
tree() {
  local t=$work/$1
  shift
  rm -rf "$t"
  for pair in "$@"; do
    local f=${pair%%:*} inc=${pair#*:}
    mkdir -p "$t/$(dirname "$f")"
    echo "#include \"$inc\"" >>"$t/$f"
  done
  echo "$t"
}

t=$(tree good app/main.cpp:editor/edit_note.h editor/a.cpp:setup/alarm_link.h \
  calendar/b.h:db/isam/isam.h db/isam/c.cpp:db/cbt/cbt.h tools/d.cpp:db/isam/isam.h \
  setup/e.cpp:ringot/rendezvous.h kit/f.h:kit/g.h app/main.cpp:cli/run.h cli/h.cpp:transfer/x.h)
out=$(bash "$check" "$t") || { echo "a downward tree was refused: $out"; exit 1; }

expect_refused() {
  local name=$1 want=$2
  shift 2
  local t out
  t=$(tree "$name" "$@")
  if out=$(bash "$check" "$t"); then
    echo "$name: an include against the layers was accepted"
    exit 1
  fi
  grep -qF -- "$want" <<<"$out" || { echo "$name: no '$want' in: $out"; exit 1; }
}
expect_refused up "editor/edit_note.cpp:1: includes \"app/key_table.h\"" \
  editor/edit_note.cpp:app/key_table.h
expect_refused core "calendar/month_data.cpp:1: includes \"lists/holiday_dialog.h\"" \
  calendar/month_data.cpp:lists/holiday_dialog.h
expect_refused db "db/cbt/x.cpp:1: includes \"db/isam/isam.h\"" db/cbt/x.cpp:db/isam/isam.h
expect_refused programs "'app' and 'tools' stand beside each other" tools/x.cpp:app/main_loop.h
expect_refused cli_up "'app' and 'cli' stand beside each other" cli/x.cpp:app/startup.h
expect_refused screen_cli "'cli' and 'app' stand beside each other" app/main_loop.cpp:cli/run.h
expect_refused unknown "folder 'stray' has no layer" stray/x.cpp:kit/window.h
echo "the include check accepts and refuses as it should"
