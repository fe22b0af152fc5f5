#!/usr/bin/env bash
# kvmenu -> kvrptdsn -> quick setup -> save -> kvmenu, in a real terminal under tmux, on a copy
# of the sample database. Arguments: the build directory and the source directory.
set -u
bin="$1"; src="$2"
. "$src/tests/e2e/kvmenu_session.bash" rpt

wait_for 1 "M a i n   M e n u" || fail "main menu"
keys Enter
wait_for 1 "R e p o r t   O p t i o n s" || fail "kvrptdsn started from the main menu"
keys C
wait_for 6 "Enter Report to create" || fail "letter dialog"
keys B Enter
wait_for 1 "R e p o r t   T y p e" || fail "report type menu"
keys Q
wait_for 1 "R e p o r t    P a r a m e t e r s" || fail "report parameters"
keys F10
wait_for 1 "F i e l d   S e l e c t i o n" || fail "field selection"
keys -l "company"
keys Down
keys -l "balance"
keys F10
wait_for 25 "Save" || fail "layout editor legend"
keys F10
wait_for 1 "M a i n   M e n u" || fail "back in the main menu after the save"

f="$tmp/CUSTOMER.RPB"
[ -f "$f" ] || fail "report file written"
grep -qa "COMPANY" "$f" || fail "the report names COMPANY"
# The titles line of the quick setup: COMPANY at column 1, BALANCE after 30 + 3 columns.
grep -qa "^COMPANY                          BALANCE" "$f" || fail "titles line"
head -c 2 "$f" | od -An -tx1 | grep -q "0d 0a" || fail "empty description line"
tail -c 2 "$f" | od -An -tx1 | grep -q "0d 0a" || fail "last line ends in CR LF"
grep -q '"report_letter": *"B"' "$tmp/shared.json" || fail "report_letter B in the shared block"
echo "kvrptdsn e2e: ok"
