#!/usr/bin/env bash
# kvmenu on the cp1251 fixture in a real terminal under tmux: --codepage 1251 shows its Cyrillic,
# a Cyrillic letter typed in Change is stored as its cp1251 byte, a letter cp1251 lacks beeps,
# and the next run without --codepage shows the letters still; python3-dbfread reads the change.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-cp-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }
cp "$src/tests/fixtures/dbf/INNAKLKVT20180904.dbf" "$src/tests/fixtures/dbf/INNAKLKVT20180904.dbt" "$tmp/"
runs=0
start() {
  # Each run on a server of its own: a new session on a server being killed can die with it.
  tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1)); sock="kv-cp-$$-$runs"
  tmux -L "$sock" -u new-session -d -s kv -x 80 -y 25 \
    "env LANG=C.UTF-8 TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared.json --log $tmp/log $tmp/INNAKLKVT20180904.dbf $*; sleep 30"
}
capture() { tmux -L "$sock" capture-pane -t kv -p > "$tmp/screen"; }
wait_for() {  # wait_for ROW TEXT
  for _ in $(seq 1 200); do
    capture
    sed -n "${1}p" "$tmp/screen" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}
keys() { tmux -L "$sock" send-keys -t kv "$@"; }

start --codepage 1251
wait_for 1 "M a i n   M e n u" || fail "main menu"
keys w
wait_for 6 "View Records" || fail "records menu"
keys c
wait_for 9 "VO         : Г.В.Гирич" || fail "VO in cp1251"
for _ in 1 2 3 4 5 6 7; do keys Tab; done
wait_for 24 "VO: text" || fail "on VO"
keys End
keys -l "Жé"
wait_for 9 "Г.В.ГиричЖ_" || fail "the Cyrillic letter typed"
for _ in $(seq 1 50); do grep -qx beep "$tmp/log" && break; sleep 0.1; done
grep -qx beep "$tmp/log" || fail "no beep for a letter cp1251 lacks"
keys F10
wait_for 6 "View Records" || fail "F10 back to the records menu"
keys Escape
out="$(/usr/bin/python3 -c "import dbfread; print(next(iter(dbfread.DBF('$tmp/INNAKLKVT20180904.dbf', encoding='cp1251')))['VO'])")"
[ "$out" = "Г.В.ГиричЖ" ] || fail "dbfread reads $out"

# The first run ends as a user ends it (Esc on the main menu) before the second starts.
wait_for 1 "M a i n   M e n u" || fail "back on the main menu"
keys Escape
for _ in $(seq 1 50); do capture; grep -qF "M a i n   M e n u" "$tmp/screen" || break; sleep 0.1; done
start
wait_for 1 "M a i n   M e n u" || fail "main menu again"
keys w
wait_for 6 "View Records" || fail "records menu again"
keys v
wait_for 9 "VO         : Г.В.ГиричЖ" || fail "the code page remembered"
echo "kvmenu code page e2e: ok"
