#!/usr/bin/env bash
# kvmenu -> kvlbldsn -> a label of size B with three fields and a text line -> save -> kvmenu ->
# the label edited again, in a real terminal under tmux, on a copy of the sample database.
# Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" lbl

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys M
wait_for 1 "M a i l   L a b e l   O p t i o n s" || fail "kvlbldsn started from the main menu"
keys C
wait_for 6 "Enter Label to create" || fail "letter dialog"
keys B Enter
wait_for 1 "L a b e l   D e f i n i t i o n" || fail "label definition screen"
keys -l "Customers"
keys F1
wait_for 1 "P r e - d e f i n e d   L a b e l   S i z e s" || fail "pre-defined sizes"
keys B
wait_for 6 "Label width (columns)                                  [10-78] : 35" || fail "size B"
keys F10
wait_for 25 "F10Save" || fail "layout editor legend"
wait_for 1 "╔───" || fail "label frame"
# COMPANY on row 1; CITY with its name on row 2; a text line on row 3; ZIP on row 4.
keys F1
wait_for 5 "COMPANY" || fail "field list"
keys Down Enter
keys Enter
keys F2
wait_for 8 "CITY" || fail "field list again"
keys Down Down Enter
keys Enter
keys -l "  Dear customer"
keys Enter
keys F1
wait_for 10 "ZIP" || fail "field list for ZIP"
keys Down Enter
wait_for 23 "Row :  4   Col : 11" || fail "cursor after ZIP"
capture
sed -n 2p "$tmp/screen" | grep -qF "║▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬     ║" || fail "COMPANY's bar"
sed -n 4p "$tmp/screen" | grep -qF "║  Dear customer" || fail "the text line"
keys F10
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after the save"

f="$tmp/CUSTOMER.LBB"
[ -f "$f" ] || fail "label file written"
printf 'Customers\r\n 3             35            5             1             2             1             1             0             1 \r\n 0 \r\n1,1,2,3,30,0\r\nN\r\nCOMPANY\r\n2,6,5,3,16,0\r\nN\r\nCITY\r\n4,1,7,3,10,0\r\nN\r\nZIP\r\n!\r\n!CITY:\r\n#Dear customer\r\n!\r\n!\r\n' > "$tmp/expected"
cmp -s "$f" "$tmp/expected" || { od -c "$f" | head -20; fail "label file bytes"; }
grep -q '"label_letter": *"B"' "$tmp/shared.json" || fail "label_letter B in the shared block"

# Edit it again: the same label on the screen.
keys M
wait_for 1 "M a i l   L a b e l   O p t i o n s" || fail "kvlbldsn again"
keys C
wait_for 4 "B..       Customers" || fail "label B listed"
keys B
wait_for 25 "F10Save" || fail "layout editor again"
wait_for 4 "║  Dear customer" || fail "the text line read back"
sed -n 3p "$tmp/screen" | grep -qF "║CITY:▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬▬" || fail "CITY read back"
sed -n 23p "$tmp/screen" | grep -qF "COMPANY" || fail "the item under the cursor named"
keys Escape
wait_for 25 "Are you sure you want to lose all changes" || fail "abandon question"
keys Y
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after abandoning"
cmp -s "$f" "$tmp/expected" || fail "the file unchanged after abandoning"
echo "kvlbldsn e2e: ok"
