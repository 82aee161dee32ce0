#!/usr/bin/env bash
# Checks that includes go downwards only: every `#include "dir/file.h"` of a source under
# the tree names a folder of a lower layer than the includer's (or its own folder). Prints
# each include that breaks the order and fails when there is one.
#
# Usage: include_layers.sh [source-dir]   (default: the checkout this script lives in)
#
# The layers, lowest first. Folders on one line share a layer and may include each other,
# except the programs of the top line, which stand each on its own beside the others.
#   platform
#   ringot                        the alarm program and the protocol the calendar speaks to it
#   db/cbt
#   db/isam
#   kit
#   calendar                      the core every feature builds on
#   editor transfer lists setup   the features
#   app cli install tools         the programs (app: the calendar's top; cli: the command
#                                 line beside the calendar's screens)
#   bench fuzz tests              may include anything
# One file more may include a folder beside its own: app/main.cpp, the program's entry, hands
# a command to cli/ (and cli/ never includes app/).
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}

declare -A rank=(
  [platform]=0 [ringot]=1 [db/cbt]=2 [db/isam]=3 [kit]=4 [calendar]=5
  [editor]=6 [transfer]=6 [lists]=6 [setup]=6
  [app]=7 [cli]=7 [install]=7 [tools]=7
  [bench]=8 [fuzz]=8 [tests]=8
)
shared_rank=6  # the one layer whose folders may include each other

# The folder a path from the top of the tree belongs to: "db/isam/isam.h" -> "db/isam".
folder_of() {
  local p=$1
  case $p in
    db/*/*) p=${p#db/}; echo "db/${p%%/*}" ;;
    */*) echo "${p%%/*}" ;;
    *) echo "" ;;
  esac
}

bad=0
cd "$src"
while IFS= read -r file; do
  from=$(folder_of "$file")
  [ -n "$from" ] || continue
  if [ -z "${rank[$from]+x}" ]; then
    echo "$file: folder '$from' has no layer in tests/include_layers.sh"
    bad=1
    continue
  fi
  while IFS= read -r line; do
    num=${line%%:*}
    inc=${line#*:}
    inc=${inc#*\"}
    inc=${inc%%\"*}
    to=$(folder_of "$inc")
    [ -n "$to" ] && [ "$to" != "$from" ] || continue
    if [ -z "${rank[$to]+x}" ]; then
      echo "$file:$num: includes \"$inc\" of folder '$to', which has no layer"
      bad=1
    elif ((rank[$to] > rank[$from])); then
      echo "$file:$num: includes \"$inc\": '$to' is a layer above '$from'"
      bad=1
    elif ((rank[$to] == rank[$from] && rank[$from] != shared_rank && rank[$from] != 8)); then
      [ "$file" = app/main.cpp ] && [ "$to" = cli ] && continue
      echo "$file:$num: includes \"$inc\": '$to' and '$from' stand beside each other"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$file" || true)
done < <(find . -path ./build -prune -o -path ./.git -prune -o \
           \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)

if ((bad)); then
  echo "includes must go downwards only (see the layers at the top of tests/include_layers.sh)"
  exit 1
fi
echo "every include goes downwards"
