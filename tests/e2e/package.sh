#!/usr/bin/env bash
# The Debian package: what it holds, what it depends on (run-time libraries, never a build
# package), lintian's verdict, and programs that run from its unpacked files alone.
set -u
bin="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing"; exit 77; }

(cd "$tmp" && cpack -G DEB --config "$bin/CPackConfig.cmake" -B "$tmp/out" > "$tmp/cpack.log" 2>&1) ||
  { fail "cpack: $(tail -5 "$tmp/cpack.log")"; exit 1; }
deb=$(ls "$tmp"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no .deb made"; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' > "$tmp/contents"
while read -r f; do
  case "$f" in
    ./usr/bin/kv*|./usr/share/kv/samples/CUSTOMER.DB[FT]|./usr/share/man/man[15]/kv*.[15].gz) ;;
    ./usr/share/doc/kv/copyright|./usr/share/doc/kv/changelog.gz) ;;
    *) fail "packaged something else: $f" ;;
  esac
done < "$tmp/contents"
grep -qx './usr/bin/kvmenu' "$tmp/contents" || fail "kvmenu not packaged"
grep -qx './usr/share/man/man1/kvmenu.1.gz' "$tmp/contents" || fail "kvmenu.1 not packaged"
grep -q 'kvdesign' "$tmp/contents" && fail "a man page of a command that does not exist"

# Debian's own checker finds neither an error nor a warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" > "$tmp/lintian" 2>&1 || fail "lintian: $(grep -v 'root privileges' "$tmp/lintian")"
else
  echo "lintian missing: not checked"
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libncursesw6' || fail "Depends lacks ncursesw: $depends"
echo "$depends" | grep -Eq -- '-dev\b|cmake|g\+\+|gtest|benchmark' && fail "Depends names a build package: $depends"
if [ -x "$bin/kvprint" ]; then
  echo "$depends" | grep -q 'fonts-dejavu-core' || fail "Depends lacks the font: $depends"
  echo "$depends" | grep -q 'zlib1g' || fail "Depends lacks zlib: $depends"
fi

# Unpacked anywhere, the programs need nothing from the build tree.
dpkg-deb -x "$deb" "$tmp/root"
for exe in "$tmp"/root/usr/bin/*; do
  "$exe" --version > "$tmp/v" 2>&1 || fail "$(basename "$exe") --version: $(cat "$tmp/v")"
done
cp "$tmp/root/usr/share/kv/samples/CUSTOMER.DBF" "$tmp/root/usr/share/kv/samples/CUSTOMER.DBT" "$tmp/"
printf '<Esc>' > "$tmp/esc.keys"
KV_SHARED="$tmp/s.json" "$tmp/root/usr/bin/kvmenu" --keys "$tmp/esc.keys" --dump "$tmp/screen" "$tmp/CUSTOMER.DBF" ||
  fail "unpacked kvmenu did not run"
grep -q "CUSTOMER" "$tmp/screen" 2>/dev/null || fail "unpacked kvmenu did not open the sample"

[ "$failures" = 0 ] && echo "package e2e: ok"
[ "$failures" = 0 ]
