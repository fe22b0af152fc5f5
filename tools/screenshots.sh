#!/usr/bin/env bash
# Makes the README's pictures of the screens again: each program runs headless on a copy of
# the sample database with a key script that ends on the screen to show; the dump becomes a PNG.
# usage: tools/screenshots.sh [BUILD_DIR]   (writes docs/screens/*.png)
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(cd "${1:-$src/build}" && pwd)"
out="$src/docs/screens"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$src/tests/print/fixtures/CUSTOMER.RPA" \
   "$src/tests/print/fixtures/CUSTOMER.LBA" "$tmp/"
export KV_TODAY=2026-12-01 KV_DRIVE_C=/ KV_DRIVE_D="$tmp"

# shot NAME PROGRAM KEYS [ARGS...]: the screen PROGRAM shows once KEYS are used up.
shot() {
  local name="$1" program="$2" keys="$3"; shift 3
  if [ ! -x "$bin/$program" ]; then echo "skipped $name: $program is not built"; return; fi
  printf '%s' "$keys" > "$tmp/keys"
  local rc=0
  "$bin/$program" --shared "$tmp/shared.json" --keys "$tmp/keys" \
    --dump "$tmp/$name.txt" --dump-attrs "$tmp/$name.hex" "$@" || rc=$?
  [ "$rc" = 3 ] || { echo "$name: $program ended with $rc before its keys were used up" >&2; exit 1; }
  "$src/tools/screen2png.py" "$tmp/$name.txt" "$tmp/$name.hex" "$out/$name.png"
  echo "made docs/screens/$name.png"
}

shot main-menu kvmenu "" "$tmp/CUSTOMER.DBF"
shot report-layout kvrptdsn 'CB<Enter>Q<F10>company<Down>contact<Down>balance<F10>'
shot database-builder kvdbmake 'R'
shot record-form kvmenu 'WV' "$tmp/CUSTOMER.DBF"
shot print-preview kvmenu 'PRA<F10>S' "$tmp/CUSTOMER.DBF"
shot label-preview kvmenu 'PLA<F10>S<Enter>' "$tmp/CUSTOMER.DBF"
