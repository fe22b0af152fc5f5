#!/usr/bin/env bash
# Installed like a Linux program: the files an install puts down (and nothing else), man pages
# that format cleanly, and the shared block in the user's own state directory when the
# directory of the executables cannot be written.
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
    ./bin/kvmenu|./bin/kvrptdsn|./bin/kvfrmdsn|./bin/kvltrdsn|./bin/kvlbldsn|./bin/kvdbmake|./bin/kvexpr|./bin/kvprint|./bin/kvimport) ;;
    ./share/kv/samples/CUSTOMER.DBF|./share/kv/samples/CUSTOMER.DBT) ;;
    ./share/man/man1/*.1) ;;
    *) fail "installed something else: $f" ;;
  esac
done < "$tmp/files"
for f in bin/kvmenu bin/kvrptdsn bin/kvdbmake bin/kvexpr share/kv/samples/CUSTOMER.DBF \
         share/man/man1/kvmenu.1 share/man/man1/kvdesign.1 share/man/man1/kvexpr.1 share/man/man1/kvrptdsn.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

# Every page formats without a warning; a module's stub leads to the modules' page.
if command -v man >/dev/null; then
  for page in "$prefix"/share/man/man1/*.1; do
    out=$(cd "$prefix/share/man" && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "$(basename "$page"): $out"
  done
  (cd "$prefix/share/man" && MANWIDTH=80 man -l man1/kvrptdsn.1 2>/dev/null) | grep -q "the report designer" ||
    fail "kvrptdsn.1 does not show the modules' page"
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

[ "$failures" = 0 ] && echo "install e2e: ok"
[ "$failures" = 0 ]
