#!/usr/bin/env bash
# kvmenu with an index in a real terminal under tmux at 80 x 25, on a copy of the sample: View
# moves in key order, F4 seeks a key, a change moves its record in the order, and kvindex checks
# the index clean while kvmenu still has it open.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
prepare_session() {
  KV_DRIVE_C=/ "$bin/kvindex" --db "$tmp/CUSTOMER.DBF" --create company --key "UPPER(COMPANY)" >/dev/null ||
    fail "kvindex --create"
}
kvmenu_args="--index company.ndx"
. "$src/tests/e2e/kvmenu_session.bash" index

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
