#!/usr/bin/env bash
# The Linux install: `cmake --install` of the build into a temporary prefix puts the three
# programs, their compressed manual pages, the user's guide, the copyright and the changelog
# (and the help file, when the build has one) in place, and the installed programs and pages
# tell the project's one version. With "deb" as the second argument it also builds the Debian
# package, checks its file list and dependencies, and runs lintian on it where lintian is
# installed: no error and no warning.
# Usage: linux_install_test.sh BUILD-DIR [deb]
set -euo pipefail
build=${1:?usage: linux_install_test.sh BUILD-DIR [deb]}
work=$(mktemp -d "${TMPDIR:-/tmp}/mv-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "cmake --install"; }
want=(bin/morvanda bin/ringot bin/mvdb share/man/man1/morvanda.1.gz share/man/man1/ringot.1.gz
      share/man/man1/mvdb.1.gz share/doc/morvanda/MORVANDA.DOC share/doc/morvanda/copyright
      share/doc/morvanda/changelog.gz)
[ -f "$build/bin/MORVANDA.HLP" ] && want+=(share/morvanda/MORVANDA.HLP)
for f in "${want[@]}"; do [ -f "$prefix/$f" ] || fail "not installed: $f"; done
for p in morvanda ringot mvdb; do [ -x "$prefix/bin/$p" ] || fail "$p is not executable"; done

version=$(sed -n 's/^project(morvanda VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ "$("$prefix/bin/morvanda" --version)" = "morvanda $version" ] || fail "morvanda --version"
[ "$("$prefix/bin/mvdb" --version)" = "mvdb $version" ] || fail "mvdb --version"
man=$prefix/share/man/man1
for p in morvanda ringot mvdb; do
  head=$(zcat "$man/$p.1.gz" | head -1)
  grep -q "\"Morvanda $version\"" <<<"$head" || fail "$p(1) does not say version $version: $head"
done
top=$(zcat "$prefix/share/doc/morvanda/changelog.gz" | head -1)
[ "$top" = "morvanda ($version) unstable; urgency=medium" ] || fail "the changelog's last entry: $top"
"$prefix/bin/morvanda" --help | grep -q '^usage: morvanda' || fail "morvanda --help"
"$prefix/bin/mvdb" --help | grep -q '^usage: mvdb check NAME' || fail "mvdb --help"
set +e
"$prefix/bin/morvanda" --bogus 2>"$work/err" </dev/null; st=$?
set -e
[ "$st" = 2 ] && grep -q '^morvanda: --bogus: unknown option' "$work/err" || fail "an unknown option: status $st"
# ringot's exit statuses are those its manual page states: 2 for a malformed time, 1 when no
# resident program takes the alarm (none runs under this private runtime directory).
mkdir -m 700 "$work/run"
set +e
XDG_RUNTIME_DIR=$work/run "$prefix/bin/ringot" 99:99x Tea 2>/dev/null; bad=$?
XDG_RUNTIME_DIR=$work/run "$prefix/bin/ringot" 09:30p Tea 2>/dev/null; alone=$?
set -e
[ "$bad" = 2 ] && [ "$alone" = 1 ] || fail "ringot statuses: malformed $bad, not resident $alone"
man_status=$(zcat "$man/ringot.1.gz" | sed -n '/^\.SH EXIT STATUS/,/^\.SH/p')
grep -q '1 when .*no resident program' <<<"$man_status" &&
  grep -q '2 for a malformed time' <<<"$man_status" || fail "ringot(1) EXIT STATUS: $man_status"
# The guide's mvdb commands, typed as it shows them, are commands mvdb knows (a wrong command
# line gets the usage); there is no database in the scratch directory, so each fails with the
# status 2 that mvdb(1) gives for a database that cannot be opened or no valid dump.
mkdir "$work/db"
grep -E '^  mvdb ' "$prefix/share/doc/morvanda/MORVANDA.DOC" | awk '{print $2, $3}' >"$work/cmds"
[ "$(wc -l <"$work/cmds")" = 3 ] || fail "the guide's mvdb commands: $(cat "$work/cmds")"
while read -r cmd name; do
  set +e
  (cd "$work/db" && "$prefix/bin/mvdb" "$cmd" "$name" </dev/null >/dev/null 2>"$work/err"); st=$?
  set -e
  ! grep -q '^usage:' "$work/err" || fail "the guide's command mvdb $cmd $name gets the usage"
  [ "$cmd" = check ] || [ "$st" = 2 ] || fail "mvdb $cmd without a database: status $st"
done <"$work/cmds"
man_status=$(zcat "$man/mvdb.1.gz" | sed -n '/^\.SH EXIT STATUS/,/^\.SH/p')
grep -q '^2 when the database cannot be opened' <<<"$man_status" || fail "mvdb(1) EXIT STATUS: $man_status"
# The manual pages format without a warning.
if command -v groff >/dev/null; then
  for p in morvanda ringot mvdb; do
    out=$(zcat "$man/$p.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$out" ] || fail "manual page of $p: $out"
  done
fi

if [ "${2:-}" = deb ]; then
  cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "cpack -G DEB"; }
  deb=$(ls "$work"/pkg/morvanda_"$version"_*.deb)
  files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
  expect=$(printf './usr/%s\n' "${want[@]}" | sort)
  [ "$files" = "$expect" ] || fail "package files:"$'\n'"$files"
  deps=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libstdc++6 libncursesw6; do
    grep -q "$lib" <<<"$deps" || fail "the package does not depend on $lib: $deps"
  done
  # The programs are hardened: position-independent, relocations read-only and bound at
  # start-up, the stack protector and the fortified C library calls in use.
  dpkg-deb -x "$deb" "$work/root"
  for p in morvanda ringot mvdb; do
    elf=$work/root/usr/bin/$p
    readelf -hW "$elf" | grep -q 'Type: *DYN' || fail "$p is not position-independent"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$p has no read-only relocations"
    readelf -dW "$elf" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$p is not bound at start-up"
    syms=$(readelf --dyn-syms -W "$elf")
    grep -q '__stack_chk_fail' <<<"$syms" || fail "$p is built without the stack protector"
    grep -Eq '__[a-z_]+_chk@' <<<"$syms" || fail "$p is built without _FORTIFY_SOURCE"
  done
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>"$work/lintian.err" ||
      { cat "$work/lintian" "$work/lintian.err"; fail "lintian finds errors or warnings"; }
  fi
fi
echo ok
