#!/usr/bin/env bash
# kvmenu with an index in a real terminal under tmux at 80 x 25, on a copy of the sample: View
# moves in key order, F4 seeks a key, a change moves its record in the order, and kvindex checks
# the index clean while kvmenu still has it open.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
tmp="$(mktemp -d)"; sock="kv-index-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$tmp/screen" 2>/dev/null; exit 1; }

cp "$src/samples/CUSTOMER.DBF" "$src/samples/CUSTOMER.DBT" "$tmp/"
KV_DRIVE_C=/ "$bin/kvindex" --db "$tmp/CUSTOMER.DBF" --create company --key "UPPER(COMPANY)" >/dev/null ||
  fail "kvindex --create"
tmux -L "$sock" new-session -d -s kv -x 80 -y 25 \
  "env TERM=xterm-256color KV_DRIVE_C=/ $bin/kvmenu --shared $tmp/shared.json --db $tmp/CUSTOMER.DBF --index company.ndx; sleep 30"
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

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys w
wait_for 6 "View Records" || fail "records menu"
keys v
wait_for 23 "Record 1 of 36" || fail "view starts on the first key (record 1)"
keys PageDown
wait_for 23 "Record 27 of 36" || fail "PgDn goes to the next key, Apex Plumbing"
wait_for 25 "F4Seek" || fail "the seek key in the legend"
keys F4
wait_for 25 "Seek key :" || fail "the seek prompt"
keys -l "ZEP"
keys Enter
wait_for 23 "Record 26 of 36" || fail "the seek finds Zephyr Travel"
keys F4
keys -l "QQQ"
keys Enter
wait_for 24 "No find" || fail "no find"
wait_for 23 "Record 26 of 36" || fail "the record stays after no find"
keys Escape
wait_for 6 "View Records" || fail "back to the records menu"

# Change the first record's company to sort last; PgDn from it then finds no record after it.
keys c
wait_for 23 "Record 1 of 36" || fail "change on record 1"
keys Down
keys -l "Zzz Last Company"
keys Enter
keys PageDown
wait_for 24 "This is the last record" || fail "the changed record is last in key order"
keys F10
wait_for 6 "View Records" || fail "F10 back to the records menu"
KV_DRIVE_C=/ "$bin/kvindex" --db "$tmp/CUSTOMER.DBF" --check company > "$tmp/check" ||
  fail "the index is not true after the change: $(cat "$tmp/check")"
echo "kvmenu index e2e: ok"
