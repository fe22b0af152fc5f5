#!/usr/bin/env bash
# kvmenu in a real terminal under tmux: title, rule, a key changing the screen, the size notice.
set -u
bin="$1"; src="$2"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; base="kv-e2e-$$"; sock="$base"
cleanup() {
  for s in "$base" "$base-small" "$base-small-shell"; do tmux -L "$s" kill-server 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }

db=()
[ -f "$src/samples/CUSTOMER.DBF" ] && db=(--db "$src/samples/CUSTOMER.DBF")
start() {  # start COLS ROWS (a tmux server of its own on socket $sock)
  tmux -L "$sock" new-session -d -s kv -x "$1" -y "$2" \
    "env TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared.json ${db[*]}; sleep 5"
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

start 80 25
wait_for 1 "M a i n   M e n u" || fail "title on row 1"
rule="$(printf '─%.0s' $(seq 1 80))"
[ "$(sed -n 23p "$tmp/screen")" = "$rule" ] || fail "rule on row 23"
wait_for 24 "Design report formats" || fail "first description on row 24"
tmux -L "$sock" send-keys -t kv Down
wait_for 24 "Design screen forms" || fail "Down moves to the second item"
tmux -L "$sock" send-keys -t kv Escape
for _ in $(seq 1 200); do
  capture; grep -qF "M a i n" "$tmp/screen" || break; sleep 0.1
done
grep -qF "M a i n" "$tmp/screen" && fail "Esc leaves the main menu"
[ -s "$tmp/shared.json" ] || fail "shared block written"
tmux -L "$sock" kill-server 2>/dev/null
sock="$sock-small"  # a fresh server: the old one may still be shutting down

start 60 20 || fail "tmux session at 60 x 20"
for _ in $(seq 1 200); do
  capture; grep -qiE "80 *x *25" "$tmp/screen" && break; sleep 0.1
done
grep -qiE "80 *x *25" "$tmp/screen" || fail "size notice at 60 x 20"
tmux -L "$sock" resize-window -t kv -x 80 -y 25 2>/dev/null
wait_for 1 "M a i n   M e n u" || fail "menu after enlarging"
tmux -L "$sock" kill-server 2>/dev/null

# Started from a shell in a small terminal, enlarged, left: the shell's screen comes back
# without a row of the menu on it (the command line wraps in the small terminal).
sock="$sock-shell"
tmux -L "$sock" new-session -d -s kv -x 60 -y 20 "bash --norc --noprofile"
sleep 0.5
tmux -L "$sock" send-keys -t kv "env TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared.json ${db[*]}; echo LEFT" Enter
for _ in $(seq 1 200); do
  capture; grep -qiE "80 *x *25" "$tmp/screen" && break; sleep 0.1
done
tmux -L "$sock" resize-window -t kv -x 80 -y 25 2>/dev/null
wait_for 1 "M a i n   M e n u" || fail "menu after enlarging, from a shell"
tmux -L "$sock" send-keys -t kv q
for _ in $(seq 1 200); do
  capture; grep -qF "LEFT" "$tmp/screen" && break; sleep 0.1
done
grep -qF "LEFT" "$tmp/screen" || fail "Q leaves the enlarged menu"
grep -qE "Designer|Builder|M a i n" "$tmp/screen" && fail "menu rows left on the shell's screen"
echo "kvmenu e2e: ok"
