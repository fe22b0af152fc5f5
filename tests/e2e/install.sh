#!/usr/bin/env bash
# Installed like a Linux program: the files an install puts down (and nothing else), man pages
# that format cleanly, and the shared block always in the user's own state directory.
set -u
bin="$1"
tmp="$(mktemp -d)"
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$tmp/prefix"
cmake --install "$bin" --prefix "$prefix" >/dev/null || fail "cmake --install"

# Only executables, the sample database and man pages.
(cd "$prefix" && find . -type f | sort) > "$tmp/files"
while read -r f; do
  case "$f" in
    ./bin/kvmenu|./bin/kvrptdsn|./bin/kvfrmdsn|./bin/kvltrdsn|./bin/kvlbldsn|./bin/kvdbmake|./bin/kvexpr|./bin/kvprint|./bin/kvindex|./bin/kvimport) ;;
    ./share/kv/samples/CUSTOMER.DBF|./share/kv/samples/CUSTOMER.DBT) ;;
    ./share/man/man[15]/*.[15].gz) ;;
    ./share/doc/kv/copyright|./share/doc/kv/changelog.gz) ;;
    *) fail "installed something else: $f" ;;
  esac
done < "$tmp/files"
for f in bin/kvmenu bin/kvrptdsn bin/kvdbmake bin/kvexpr share/kv/samples/CUSTOMER.DBF \
         share/man/man1/kvmenu.1.gz share/man/man1/kvexpr.1.gz share/man/man1/kvrptdsn.1.gz \
         share/doc/kv/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

# Every page formats without a warning, from any directory; each module has its own page.
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man*/*.gz; do
    out=$(cd / && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "$(basename "$page"): $out"
  done
  (cd / && MANWIDTH=80 man -l "$prefix/share/man/man1/kvrptdsn.1.gz" 2>/dev/null) | grep -q "the report designer" ||
    fail "kvrptdsn.1 does not show the modules' page"
  [ -e "$prefix/share/man/man1/kvdesign.1.gz" ] && fail "a page for kvdesign, which is no command"
else
  fail "man is not installed"
fi

# The installed programs run from anywhere; with their directory read-only the shared block
# goes to the user's state directory. Root may write anywhere, so root runs them as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --); fi
home="$tmp/home"
mkdir -p "$home" "$tmp/work"
cp "$prefix/share/kv/samples/CUSTOMER.DBF" "$prefix/share/kv/samples/CUSTOMER.DBT" "$tmp/work/"
printf '<Esc>' > "$tmp/esc.keys"
chmod -R a+rX "$tmp"
[ "$(id -u)" = 0 ] && chown -R nobody "$home" "$tmp/work"
# Whoever runs an installed program, root too, its state never goes beside the executables,
# even where it could write them.
mkdir -p "$tmp/own-home"
(cd "$tmp/work" && env -i PATH=/usr/bin:/bin HOME="$tmp/own-home" "$prefix/bin/kvmenu" \
   --keys "$tmp/esc.keys" CUSTOMER.DBF) > "$tmp/out" 2>&1 || fail "installed kvmenu (own user): $(cat "$tmp/out")"
[ -e "$prefix/bin/kvshared.json" ] || [ -e "$prefix/bin/last-database" ] &&
  fail "state written beside writable installed executables"
[ -f "$tmp/own-home/.local/state/kv/kvshared.json" ] || fail "no shared block in the own user's state directory"
chmod -R a-w "$prefix"
run_installed() {  # run_installed HOME ARGS...: the installed kvmenu, headless, in the work dir
  local h="$1"; shift
  (cd "$tmp/work" && env -i PATH=/usr/bin:/bin HOME="$h" "${as_user[@]}" "$prefix/bin/kvmenu" \
     --keys "$tmp/esc.keys" "$@")
}
run_installed "$home" CUSTOMER.DBF > "$tmp/out" 2>&1 || fail "installed kvmenu: $(cat "$tmp/out")"
[ -f "$home/.local/state/kv/kvshared.json" ] || fail "no shared block in ~/.local/state/kv"
[ -e "$prefix/bin/kvshared.json" ] && fail "shared block written beside the installed executables"
grep -q CUSTOMER.DBF "$home/.local/state/kv/last-database" 2>/dev/null || fail "last database not kept"
# A state directory that cannot be made: one line naming it, status 1.
touch "$tmp/plainfile"; chmod a+r "$tmp/plainfile"
run_installed "$tmp/plainfile" > "$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "state directory under a file: exit $rc"
[ "$(wc -l < "$tmp/out")" = 1 ] && grep -q "$tmp/plainfile" "$tmp/out" || fail "state directory message: $(cat "$tmp/out")"

# ./kv install puts down stripped programs and a list of its files; ./kv uninstall removes
# exactly those, and what the user added stays.
src="$2"
chmod -R u+w "$prefix"
kvprefix="$tmp/kvprefix"
mkdir -p "$kvprefix/bin"
echo mine > "$kvprefix/bin/kvmine"
KV_INSTALL_FROM="$bin" "$src/kv" install "$kvprefix" > "$tmp/out" 2>&1 || fail "./kv install: $(cat "$tmp/out")"
file "$kvprefix/bin/kvmenu" | grep -q ', stripped' || fail "kvmenu not stripped: $(file "$kvprefix/bin/kvmenu")"
[ -f "$kvprefix/share/kv/installed-files" ] || fail "no list of the installed files"
"$src/kv" uninstall "$kvprefix" > "$tmp/out" 2>&1 || fail "./kv uninstall: $(cat "$tmp/out")"
left="$(cd "$kvprefix" && find . | sort | tr '\n' ' ')"
[ "$left" = ". ./bin ./bin/kvmine " ] || fail "./kv uninstall left or took: $left"

[ "$failures" = 0 ] && echo "install e2e: ok"
[ "$failures" = 0 ]
